// An issue as UTF-8 plain text for archives and search: its name, its contents, then every page
// under a header line, in the glyphs the screen shows.
#pragma once

#include <ostream>
#include <string>

#include "data/issue_check.h"

namespace lector {

// What the issue's files hold that the reader shows, written to out a page at a time; a missing
// file gives nothing. A page that can no longer be read throws IssueReadError.
void ExportText(const ReadableIssue& issue, std::ostream& out);
// The same over bytes in memory.
std::string ExportText(const IssueBytes& files);

}  // namespace lector
