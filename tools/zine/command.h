// What each zine command offers its command line: a function that adds its subcommand under a
// parent and hands back what runs it once the arguments reach it.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace lector::zine {

struct Command {
  const CLI::App* app;
  std::function<int()> run;  // the exit status
};

// Adds a command under zine or under `zine export`; its options live as long as `run`.
using AddCommand = Command (*)(CLI::App& parent);

// DIR [-o FILE], as unpack and export text take them.
inline void AddFolderAndOutput(CLI::App& command, std::string& folder, std::string& output,
                               const std::string& what) {
  command.add_option("DIR", folder, "the folder of the issue")->required();
  command.add_option("-o,--output", output, what + " (default, or -: standard output)");
}

}  // namespace lector::zine
