// An issue written out whole to a file or to standard output, as unpack and export text do.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "data/issue_check.h"

namespace lector::zine {

// DIR [-o FILE], as such a command takes them.
struct IssueOutputOptions {
  std::string folder;
  std::string output;  // empty: standard output
};

// The whole of such a command: refuses an output that would land on one of the issue's own
// files, reports the issue's errors on standard error, then streams what `write` makes of the
// issue into the output, or says which page could not be read or why the output failed.
// Returns the exit status: 0 written from a sound issue, 1 the issue has errors (what could be
// read is written) or the output failed.
int WriteIssueOut(const std::string& command, const IssueOutputOptions& options,
                  const std::function<void(const ReadableIssue&, std::ostream&)>& write);

}  // namespace lector::zine
