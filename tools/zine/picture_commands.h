// zine's commands that make pictures, `shot` and `export html`: on the command line only where
// the build has libpng, FreeType and the VGA font.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace lector::zine {

// A command on the command line, and what runs it once the arguments reached it.
struct Command {
  const CLI::App* app;
  std::function<int()> run;
};

// Adds `html` under the export command and `shot` under zine.
std::vector<Command> AddPictureCommands(CLI::App& zine, CLI::App& exportCommand);

}  // namespace lector::zine
