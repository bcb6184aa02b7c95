// `zine build`: an issue's source text to its three data files.
#pragma once

#include <string>

#include "command.h"

namespace lector::zine {

struct BuildOptions {
  std::string source;
  std::string folder;
  bool force = false;
  bool strict = false;  // warnings fail the build
};

Command AddBuildCommand(CLI::App& zine);

// Returns the exit status: 0 done (warnings allowed), 1 failed (nothing written).
int RunBuild(const BuildOptions& options);

}  // namespace lector::zine
