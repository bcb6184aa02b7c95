// An issue as UTF-8 plain text for archives and search: its name, its contents, then every page
// under a header line, in the glyphs the screen shows.
#pragma once

#include <string>

#include "data/issue_check.h"

namespace lector {

// What the issue's files hold that the reader shows; a missing file gives nothing.
std::string ExportText(const IssueBytes& files);

}  // namespace lector
