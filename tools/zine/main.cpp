// zine: the toolbox for making and keeping issues.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "build_command.h"
#include "check_command.h"
#include "cli_text.h"
#include "export_html.h"
#include "export_web_command.h"
#include "shot_command.h"
#include "unpack_command.h"

namespace {

constexpr const char* kVersion = "zine 0.2.0";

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
  lector::zine::ExportHtmlOptions exportHtml;
  CLI::App* htmlCommand = exportCommand->add_subcommand(
      "html",
      "Write the issue in DIR to OUTDIR as a static web site that needs no server: index.html "
      "with the contents, and each page's reading screen as text in the VGA font and colours. "
      "An earlier export in OUTDIR is replaced, its pages that the issue no longer has removed; "
      "an OUTDIR holding other files is left alone unless --force is given.");
  htmlCommand->add_option("DIR", exportHtml.folder, "the issue's folder")->required();
  htmlCommand->add_option("OUTDIR", exportHtml.outFolder, "the folder for the site")->required();
  htmlCommand->add_flag("--force", exportHtml.force,
                        "write beside files that no export wrote: a file under a name the site "
                        "uses is replaced, no other is removed");
  lector::zine::ExportWebOptions exportWeb;
  exportWeb.reader = LECTOR_WEB_SITE;
  CLI::App* webCommand = exportCommand->add_subcommand(
      "web",
      "The browser reader and the issue in DIR, written into OUTDIR (created if missing) ready "
      "for any static web host: OUTDIR/index.html opens the issue.");
  webCommand->add_option("DIR", exportWeb.issue, "the folder of the issue")->required();
  webCommand->add_option("OUTDIR", exportWeb.folder, "the folder for the site")->required();
  webCommand->add_option("--reader", exportWeb.reader, "the built browser reader")
      ->capture_default_str();

  lector::zine::ShotOptions shot;
  CLI::App* shotCommand = app.add_subcommand(
      "shot",
      "Picture one screen of the issue in DIR as the reader shows it, at the last wait once the "
      "keys run out: the opening without any option. The issue's files are never written.");
  shotCommand->add_option("DIR", shot.folder, "the issue's folder")->required();
  shotCommand->add_option("-o,--output", shot.output, "the picture to write; - for standard output")
      ->required()
      ->type_name("FILE");
  CLI::Option_group* screen = shotCommand->add_option_group("screen", "which screen");
  screen
      ->add_option("--keys", shot.keys,
                   "keys typed from the start, separated by blanks: characters (x n 1 2) and "
                   "names (Enter Esc Space BSpace Tab Up Down Left Right Home End PgUp PgDn "
                   "Insert Delete F1-F12, S-F1 C-F1 M-F1 for Shift, Ctrl, Alt, C-x, M-x)")
      ->check([](const std::string& names) { return lector::zine::CheckKeyNames(names); });
  screen->add_option("--page", shot.page, "the reading screen at page N")
      ->check(CLI::Range(1, 32767));
  screen->add_flag("--contents", shot.contents, "the contents screen");
  screen->add_flag("--help-panel", shot.helpPanel, "the help panel, over the first page");
  screen->add_flag("--opening", shot.opening, "the opening title");
  screen->require_option(0, 1);
  shotCommand->add_option("--format", shot.format, "png, ans or txt; else FILE's extension")
      ->check(CLI::IsMember({"png", "ans", "txt"}, CLI::ignore_case));
  shotCommand->add_option("--scale", shot.scale, "PNG pixels a screen dot, 1 to 8 (default 1)")
      ->check(CLI::Range(1, 8));
  shotCommand->add_flag("--mono", shot.mono, "a monochrome display");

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
  if (buildCommand->parsed()) return lector::zine::RunBuild(build);
  if (checkCommand->parsed()) return lector::zine::RunCheck(check);
  if (unpackCommand->parsed()) return lector::zine::RunUnpack(unpack);
  if (textCommand->parsed()) return lector::zine::RunExportText(exportText);
  if (htmlCommand->parsed()) return lector::zine::RunExportHtml(exportHtml);
  if (webCommand->parsed()) return lector::zine::RunExportWeb(exportWeb);
  if (shotCommand->parsed()) return lector::zine::RunShot(shot);
  return 2;
}
