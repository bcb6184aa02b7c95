// zine: the toolbox for making and keeping issues.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "build_command.h"
#include "check_command.h"
#include "cli_text.h"
#include "export_web_command.h"
#include "picture_commands.h"
#include "unpack_command.h"

namespace {

constexpr const char* kVersion = "zine " LECTOR_VERSION;

// CLI11's help with the descriptions wrapped to the terminal, beside a name column that
// narrows on a narrow terminal.
class WrappingFormatter : public CLI::Formatter {
 public:
  explicit WrappingFormatter(int width) : width_(width) {
    column_width(static_cast<std::size_t>(std::min(30, width * 3 / 8)));
  }

  std::string make_description(const CLI::App* app) const override {
    return lector::zine::Wrapped(CLI::Formatter::make_description(app), width_ - indent_);
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Beside(CLI::Formatter::make_option_desc(option));
  }
  // An option group is shown indented by two.
  std::string make_expanded(const CLI::App* command) const override {
    indent_ += 2;
    std::string text = CLI::Formatter::make_expanded(command);
    indent_ -= 2;
    return text;
  }
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             Beside(command->get_description()), get_column_width());
    return out.str();
  }

 private:
  // Text for the column right of the names.
  std::string Beside(const std::string& text) const {
    return lector::zine::Wrapped(text, width_ - indent_ - static_cast<int>(get_column_width()));
  }

  int width_;
  mutable int indent_ = 0;
};

// The innermost command that the arguments reached.
const CLI::App* Innermost(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) return Innermost(*command);
  return &app;
}

// "zine export text".
std::string CommandName(const CLI::App& command) {
  if (command.get_parent() == nullptr) return "zine";
  return CommandName(*command.get_parent()) + " " + command.get_name();
}

// CLI11 says "not expected" both of an unknown option and of one argument too many.
std::string UsageError(const CLI::App& command, const CLI::ParseError& error) {
  const std::vector<std::string> extras = command.remaining();
  for (const std::string& extra : extras) {
    if (extra.size() > 1 && extra.front() == '-') return "unknown option " + extra;
  }
  if (extras.empty()) return error.what();
  if (command.get_require_subcommand_min() > 0) return "unknown command " + extras.front();
  return "too many arguments";
}

// DIR [-o FILE], as unpack and export text take them.
void AddFolderAndOutput(CLI::App& command, lector::zine::UnpackOptions& options,
                        const std::string& output) {
  command.add_option("DIR", options.folder, "the folder of the issue")->required();
  command.add_option("-o,--output", options.output, output + " (default, or -: standard output)");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zine: the toolbox for making and keeping issues of the magazine", "zine"};
  app.set_version_flag("-V,--version", kVersion);
  app.formatter(std::make_shared<WrappingFormatter>(lector::zine::TerminalColumns()));
  app.require_subcommand(1);
  std::vector<lector::zine::Command> commands;

  lector::zine::BuildOptions build;
  CLI::App* buildCommand = app.add_subcommand(
      "build",
      "Compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT and "
      "VARIAS.DAT in OUTDIR, which is created if missing. An issue already in OUTDIR is left "
      "alone unless --force is given.");
  buildCommand->add_option("SOURCE", build.source, "the issue source; - for standard input")
      ->required();
  buildCommand->add_option("OUTDIR", build.folder, "the folder for the issue")->required();
  buildCommand->add_flag("--force", build.force, "replace an issue already in OUTDIR");
  buildCommand->add_flag("--strict", build.strict,
                         "treat warnings (what the reader will garble) as errors");

  lector::zine::CheckOptions check;
  CLI::App* checkCommand = app.add_subcommand(
      "check",
      "Check the issue in each folder against what the reader does with its files: one line "
      "per finding, then a summary line per folder. Exit status 1 when any folder has an "
      "error.");
  checkCommand->add_option("DIR", check.folders, "the folders of the issues")->required();
  checkCommand->add_flag("--json", check.json, "print the findings as one JSON document");

  lector::zine::UnpackOptions unpack;
  CLI::App* unpackCommand = app.add_subcommand(
      "unpack",
      "Write the source that `zine build` compiles back into the issue's files, byte for "
      "byte.");
  AddFolderAndOutput(*unpackCommand, unpack, "the source file");

  CLI::App* exportCommand =
      app.add_subcommand("export", "Write an issue out in another form.")->require_subcommand(1);
  lector::zine::UnpackOptions exportText;
  CLI::App* textCommand = exportCommand->add_subcommand(
      "text", "The whole issue as UTF-8 plain text: name, contents, then every page.");
  AddFolderAndOutput(*textCommand, exportText, "the text file");
#ifdef LECTOR_ZINE_PICTURES
  commands = lector::zine::AddPictureCommands(app, *exportCommand);
#endif
  lector::zine::ExportWebOptions exportWeb;
  exportWeb.reader = lector::zine::DefaultReader();
  CLI::App* webCommand = exportCommand->add_subcommand(
      "web",
      "The browser reader and the issue in DIR, written into OUTDIR (created if missing) ready "
      "for any static web host: OUTDIR/index.html opens the issue.");
  webCommand->add_option("DIR", exportWeb.issue, "the folder of the issue")->required();
  webCommand->add_option("OUTDIR", exportWeb.folder, "the folder for the site")->required();
  webCommand->add_option("--reader", exportWeb.reader, "the built browser reader")
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version go to stdout with status 0, usage errors to stderr with 2.
    if (error.get_exit_code() == 0) return app.exit(error);
    const CLI::App* command = Innermost(app);
    const std::string name = CommandName(*command);
    std::cerr << name << ": " << UsageError(*command, error) << "\n\n"
              << command->help(command == &app ? "" : name.substr(0, name.rfind(' ')));
    return 2;
  }
  commands.push_back({buildCommand, [&] { return lector::zine::RunBuild(build); }});
  commands.push_back({checkCommand, [&] { return lector::zine::RunCheck(check); }});
  commands.push_back({unpackCommand, [&] { return lector::zine::RunUnpack(unpack); }});
  commands.push_back({textCommand, [&] { return lector::zine::RunExportText(exportText); }});
  commands.push_back({webCommand, [&] { return lector::zine::RunExportWeb(exportWeb); }});
  for (const lector::zine::Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return 2;
}
