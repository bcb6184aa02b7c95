// What each zine command offers its command line: a function that adds its subcommand under a
// parent and hands back what runs it once the arguments reach it.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lector::zine {

struct Command {
  const CLI::App* app;
  std::function<int()> run;  // the exit status
  // A usage error in two lines, the error and where help is, as grep gives it; else the error
  // and the whole usage.
  bool briefUsageErrors = false;
};

// Adds a command under zine or under `zine export`; its options live as long as `run`.
using AddCommand = Command (*)(CLI::App& parent);

// A subcommand under the parent and the options its arguments fill.
template <typename Options>
std::pair<CLI::App*, std::shared_ptr<Options>> NewCommand(CLI::App& parent, std::string name,
                                                          std::string description) {
  return {parent.add_subcommand(std::move(name), std::move(description)),
          std::make_shared<Options>()};
}

// What runs the command: `run` on its options, which it keeps alive.
template <typename Options>
Command Runs(const CLI::App* app, std::shared_ptr<Options> options, int (*run)(const Options&)) {
  return {app, [options, run] { return run(*options); }};
}

// DIR... [--json], as check and shelf take them.
struct FoldersOptions {
  std::vector<std::string> folders;
  bool json = false;
};

// DIR [-o FILE], as unpack and export text take them.
inline void AddFolderAndOutput(CLI::App& command, std::string& folder, std::string& output,
                               const std::string& what) {
  command.add_option("DIR", folder, "the folder of the issue")->required();
  command.add_option("-o,--output", output, what + " (default, or -: standard output)");
}

}  // namespace lector::zine
