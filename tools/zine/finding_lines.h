// The findings of a check as every command prints them, one line a finding, and the folder as
// the user gave it.
#pragma once

#include <string>

#include "data/issue_check.h"
#include "files/shown_name.h"

namespace lector::zine {

// "error" or "warning", as the lines and the JSON name a severity.
const char* SeverityName(Severity severity);
// "DIR/titulos.DAT: entry 7: warning: ...", as check, unpack and export print a finding; the
// folder as given, shown through Shown.
std::string FindingLine(const std::string& folder, const Finding& finding);
// The lines for the findings of a report, the kinds counted but not listed included.
std::string FindingLines(const std::string& folder, const CheckReport& report,
                         bool errorsOnly = false);
// The folder as the user gave it, without trailing slashes.
std::string FolderShown(std::string folder);

}  // namespace lector::zine
