// zine: the toolbox for making and keeping issues.
#include <CLI/CLI.hpp>
#include <iostream>

#include "build_command.h"

namespace {

constexpr const char* kVersion = "zine 0.2.0";

// CLI11 says "not expected" both of an unknown option and of one argument too many.
std::string UsageError(const CLI::App& command, const CLI::ParseError& error) {
  const std::vector<std::string> extras = command.remaining();
  for (const std::string& extra : extras) {
    if (extra.size() > 1 && extra.front() == '-') return "unknown option " + extra;
  }
  if (extras.empty()) return error.what();
  if (command.get_parent() == nullptr) return "unknown command " + extras.front();
  return "too many arguments";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zine: the toolbox for making and keeping issues of the magazine", "zine"};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);

  lector::zine::BuildOptions build;
  CLI::App* buildCommand = app.add_subcommand(
      "build",
      "Compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT and "
      "VARIAS.DAT in OUTDIR, which is created if missing. An issue already in OUTDIR is left "
      "alone unless --force is given.");
  buildCommand->add_option("SOURCE", build.source, "the issue source")->required();
  buildCommand->add_option("OUTDIR", build.folder, "the folder for the issue")->required();
  buildCommand->add_flag("--force", build.force, "replace an issue already in OUTDIR");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version go to stdout with status 0, usage errors to stderr with 2.
    if (error.get_exit_code() == 0) return app.exit(error);
    const CLI::App* command = buildCommand->parsed() ? buildCommand : &app;
    std::cerr << (command == &app ? "zine" : "zine " + command->get_name()) << ": "
              << UsageError(*command, error) << "\n\n"
              << (command == &app ? app.help() : command->help("zine"));
    return 2;
  }
  if (buildCommand->parsed()) return lector::zine::RunBuild(build);
  return 2;
}
