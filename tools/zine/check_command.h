// `zine check`: whether issues are sound, before anyone reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "data/issue_check.h"
#include "files/shown_name.h"

namespace lector::zine {

Command AddCheckCommand(CLI::App& zine);

// "DIR/titulos.DAT: entry 7: warning: ...", as check, unpack and export print a finding; the
// folder as given, shown through Shown.
std::string FindingLine(const std::string& folder, const Finding& finding);
// The lines for the findings of a report, the kinds counted but not listed included.
std::string FindingLines(const std::string& folder, const CheckReport& report,
                         bool errorsOnly = false);
// The folder as the user gave it, without trailing slashes.
std::string FolderShown(std::string folder);

}  // namespace lector::zine
