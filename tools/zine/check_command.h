// `zine check`: whether issues are sound, before anyone reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "data/issue_check.h"

namespace lector::zine {

Command AddCheckCommand(CLI::App& zine);

// The text as a terminal shows it without taking orders from it: control characters (C0, DEL,
// C1) and bytes that are not UTF-8 as \xHH, the rest as it is.
std::string Shown(std::string_view text);
// "DIR/titulos.DAT: entry 7: warning: ...", as check, unpack and export print a finding; the
// folder as given, shown through Shown.
std::string FindingLine(const std::string& folder, const Finding& finding);
// The lines for the findings of a report, the kinds counted but not listed included.
std::string FindingLines(const std::string& folder, const CheckReport& report,
                         bool errorsOnly = false);
// The folder as the user gave it, without trailing slashes.
std::string FolderShown(std::string folder);

}  // namespace lector::zine
