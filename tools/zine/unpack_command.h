// `zine unpack`: an issue back to the source that `zine build` compiles.
#pragma once

#include <string>

#include "command.h"

namespace lector::zine {

struct UnpackOptions {
  std::string folder;
  std::string output;  // empty: standard output
};

Command AddUnpackCommand(CLI::App& zine);

// Returns the exit status: 0 written from a sound issue, 1 the issue has errors (what could be
// read is written, and standard error says what was not) or the output failed.
int RunUnpack(const UnpackOptions& options);

}  // namespace lector::zine
