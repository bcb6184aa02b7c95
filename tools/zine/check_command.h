// `zine check`: whether issues are sound, before anyone reads them.
#pragma once

#include <string>
#include <vector>

#include "data/issue_check.h"

namespace lector::zine {

struct CheckOptions {
  std::vector<std::string> folders;
  bool json = false;
};

// Returns the exit status: 0 no folder has an error, 1 some folder has.
int RunCheck(const CheckOptions& options);

// "DIR/titulos.DAT: entry 7: warning: ...", as check, unpack and export print a finding.
std::string FindingLine(const std::string& folder, const Finding& finding);
// The lines for the findings of a report, the kinds counted but not listed included.
std::string FindingLines(const std::string& folder, const CheckReport& report,
                         bool errorsOnly = false);
// The folder as the user gave it, without trailing slashes.
std::string FolderShown(std::string folder);

}  // namespace lector::zine
