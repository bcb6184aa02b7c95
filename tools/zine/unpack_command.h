// `zine unpack` and `zine export text`: an issue back to its source, or out to plain text.
#pragma once

#include <string>

namespace lector::zine {

struct UnpackOptions {
  std::string folder;
  std::string output;  // empty: standard output
};

// Both return the exit status: 0 written from a sound issue, 1 the issue has errors (what
// could be read is written, and standard error says what was not) or the output failed.
int RunUnpack(const UnpackOptions& options);
int RunExportText(const UnpackOptions& options);

}  // namespace lector::zine
