// zine: the toolbox for making and keeping issues.
#include <CLI/CLI.hpp>
#include <iostream>

#include "build_command.h"
#include "export_web_command.h"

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

// "export web" for a sub-subcommand.
std::string CommandPath(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  if (parent == nullptr || parent->get_parent() == nullptr) return command.get_name();
  return CommandPath(*parent) + " " + command.get_name();
}

// What stands before a command's name in its usage line: "zine", or "zine export".
std::string UsagePrefix(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  if (parent == nullptr || parent->get_parent() == nullptr) return "zine";
  return "zine " + CommandPath(*parent);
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

  CLI::App* exportCommand =
      app.add_subcommand("export", "Write the issue in another form: web (the browser reader)");
  exportCommand->require_subcommand(1);
  lector::zine::ExportWebOptions exportWeb;
  exportWeb.reader = LECTOR_WEB_SITE;
  CLI::App* exportWebCommand = exportCommand->add_subcommand(
      "web",
      "Write the browser reader and the issue in DIR into OUTDIR (created if missing), ready "
      "for any static web host: OUTDIR/index.html opens the issue.");
  exportWebCommand->add_option("DIR", exportWeb.issue, "the folder with the issue")->required();
  exportWebCommand->add_option("OUTDIR", exportWeb.folder, "the folder for the site")->required();
  exportWebCommand->add_option("--reader", exportWeb.reader, "the built browser reader")
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version go to stdout with status 0, usage errors to stderr with 2.
    if (error.get_exit_code() == 0) return app.exit(error);
    const CLI::App* command = buildCommand->parsed()       ? buildCommand
                              : exportWebCommand->parsed() ? exportWebCommand
                              : exportCommand->parsed()    ? exportCommand
                                                           : &app;
    std::cerr << (command == &app ? "zine" : "zine " + CommandPath(*command)) << ": "
              << UsageError(*command, error) << "\n\n"
              << (command == &app ? app.help() : command->help(UsagePrefix(*command)));
    return 2;
  }
  if (buildCommand->parsed()) return lector::zine::RunBuild(build);
  if (exportWebCommand->parsed()) return lector::zine::RunExportWeb(exportWeb);
  return 2;
}
