/*
 * Declares the two picture commands and pairs each with the function that runs it. Parsing fills
 * the option structs through references, and the run functions read them afterwards, so they are
 * to be called only once the parse has succeeded. Values that can be judged alone are checked
 * during the parse, so a bad one is a usage error before any work starts.
 */
#include "picture_commands.h"

#include <memory>
#include <string>

#include "data/issue_check.h"
#include "export_html.h"
#include "shot_command.h"

namespace lector::zine {

std::vector<Command> AddPictureCommands(CLI::App& zine, CLI::App& exportCommand) {
  // The options live as long as the commands that run with them.
  auto html = std::make_shared<ExportHtmlOptions>();
  CLI::App* htmlCommand = exportCommand.add_subcommand(
      "html",
      "Write the issue in DIR to OUTDIR as a static web site that needs no server: index.html "
      "with the contents, and each page's reading screen as text in the VGA font and colours. "
      "An earlier export in OUTDIR is replaced, its pages that the issue no longer has removed; "
      "an OUTDIR holding other files is left alone unless --force is given.");
  htmlCommand->add_option("DIR", html->folder, "the issue's folder")->required();
  htmlCommand->add_option("OUTDIR", html->outFolder, "the folder for the site")->required();
  htmlCommand->add_flag("--force", html->force,
                        "write beside files that no export wrote: a file under a name the site "
                        "uses is replaced, no other is removed");

  auto shot = std::make_shared<ShotOptions>();
  CLI::App* shotCommand = zine.add_subcommand(
      "shot",
      "Picture one screen of the issue in DIR as the reader shows it, at the last wait once the "
      "keys run out: the opening without any option. The issue's files are never written.");
  shotCommand->add_option("DIR", shot->folder, "the issue's folder")->required();
  shotCommand
      ->add_option("-o,--output", shot->output, "the picture to write; - for standard output")
      ->required()
      ->type_name("FILE");
  CLI::Option_group* screen = shotCommand->add_option_group("screen", "which screen");
  // CLI11 takes a non-empty string from a check as the error message and an empty one as approval,
  // so CheckKeyNames' result goes straight through.
  screen
      ->add_option("--keys", shot->keys,
                   "keys typed from the start, separated by blanks: characters (x n 1 2) and "
                   "names (Enter Esc Space BSpace Tab Up Down Left Right Home End PgUp PgDn "
                   "Insert Delete F1-F12, S-F1 C-F1 M-F1 for Shift, Ctrl, Alt, C-x, M-x)")
      ->check([](const std::string& names) { return CheckKeyNames(names); });
  screen->add_option("--page", shot->page, "the reading screen at page N")
      ->check(CLI::Range(1, kMaxPageCount));
  screen->add_flag("--contents", shot->contents, "the contents screen");
  screen->add_flag("--help-panel", shot->helpPanel, "the help panel, over the first page");
  screen->add_flag("--opening", shot->opening, "the opening title");
  // The group's options exclude one another: `--page 3 --contents` is refused, while none at all
  // is accepted.
  screen->require_option(0, 1);
  // A check accepts or refuses but does not rewrite, so `PNG` passes and reaches the options as
  // typed.
  shotCommand->add_option("--format", shot->format, "png, ans or txt; else FILE's extension")
      ->check(CLI::IsMember({"png", "ans", "txt"}, CLI::ignore_case));
  // The default in the help is only text; without the option, the field keeps the value
  // ShotOptions starts with.
  shotCommand->add_option("--scale", shot->scale, "PNG pixels a screen dot, 1 to 8 (default 1)")
      ->check(CLI::Range(1, 8));
  shotCommand->add_flag("--mono", shot->mono, "a monochrome display");

  // Once this returns, the lambdas alone own the options, while CLI11 holds plain references to
  // the fields; the returned commands must therefore be kept until the parse is over.
  return {{htmlCommand, [html] { return RunExportHtml(*html); }},
          {shotCommand, [shot] { return RunShot(*shot); }}};
}

}  // namespace lector::zine
