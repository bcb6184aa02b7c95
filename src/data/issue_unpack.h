// An issue's three files back into the source that `zine build` compiles into the same bytes.
// Ordinary fields and lines come out as ordinary text; only bytes that no text line can give
// (a length byte that does not fit the text, bytes past it, the bytes 0, 7, 8, 10 and 13,
// blanks at the ends of a field, an out-of-order start page) come out as escapes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/issue_check.h"

namespace lector {

struct UnpackedIssue {
  std::string source;             // UTF-8
  std::vector<std::string> lost;  // what the source does not carry over, one line each
};

// Writes the source to out as it reads the pages, one at a time, and returns what the source
// does not carry over. A page that can no longer be read throws IssueReadError.
std::vector<std::string> UnpackIssue(const ReadableIssue& issue, std::ostream& out);
// The same over bytes in memory.
UnpackedIssue UnpackIssue(const IssueBytes& files);

}  // namespace lector
