/*
 * Turns the options of one command line into the bytes of one screen picture and writes them out.
 * The options choose a list of keys, a scripted device feeds those keys to a reader run over the
 * opened issue, and the last frame the device holds is encoded in the chosen format. RunShot
 * settles the format and the key names before it opens the issue, so mistakes there end with
 * status 2, while later failures travel as exceptions and end with status 1. The picture is
 * complete in memory before writing starts.
 */
#include "shot_command.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "cli_text.h"
#include "data/issue_check.h"
#include "files.h"
#include "files/shown_name.h"
#include "output_check.h"
#include "render/renderer.h"
#include "shot_formats.h"
#include "shot_run.h"
#include "terminal/key_names.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The first option set wins, in the order tested here. The command line lets at most one through,
// so the order matters only to callers that fill ShotOptions themselves. `opening` is not tested,
// as it asks for the same screen as no option.
std::vector<KeyPress> KeysFor(const ShotOptions& options, const IssueCopy& issue) {
  if (options.keys) {
    std::vector<KeyPress> keys;
    // Each name must be known already, since the result is dereferenced without a test: run
    // CheckKeyNames over the keys first, as RunShot does.
    for (const std::string& name : Words(*options.keys)) keys.push_back(*KeyNamed(name));
    return keys;
  }
  if (options.page) {
    // The command line can check only the general limit, kMaxPageCount; the issue's own count is
    // known once it is open. Page 12 of a 10-page issue passes there and fails here.
    if (*options.page < 1 || *options.page > issue.PageCount()) {
      throw ShotError(options.folder + ": no page " + std::to_string(*options.page) +
                      "; the issue has " + std::to_string(issue.PageCount()));
    }
    return issue.KeysToPage(*options.page);
  }
  if (options.fatalMessage) return issue.KeysToFatalMessage();
  if (options.contents) return issue.KeysToContents();
  if (options.helpPanel) return issue.KeysToHelpPanel();
  return issue.KeysToOpening();
}

// The day is taken in UTC, so near midnight it can differ from the local one.
std::string TodayAsSauceDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  return date;
}

// Only the PNG uses the scale, and plain text ignores `mono` because it carries no colours.
std::string PictureBytes(ShotFormat format, const Frame& frame, const ShotOptions& options,
                         const IssueCopy& issue) {
  switch (format) {
    case ShotFormat::kPng:
      return PngBytes(render::RenderFrame(frame, {.monochrome = options.mono}), options.scale);
    case ShotFormat::kAnsi:
      return AnsiArt(frame, options.mono, {issue.IssueName(), TodayAsSauceDate()});
    case ShotFormat::kTerminal:
      return TerminalArt(frame, options.mono);
    case ShotFormat::kText:
      return FrameText(frame);
  }
  return {};
}

}  // namespace

// CLI11 fills the fields of `shot` when the command line is parsed, after this function has
// returned, so that object must outlive the call.
Command AddShotCommand(CLI::App& zine) {
  auto [shotCommand, shot] = NewCommand<ShotOptions>(
      zine, "shot",
      "Picture one screen of the issue in DIR as the reader shows it, at the last wait once the "
      "keys run out: the opening without any option. The issue's files are never written.");
  shotCommand->add_option("DIR", shot->folder, "the issue's folder")->required();
  shotCommand
      ->add_option("-o,--output", shot->output, "the picture to write; - for standard output")
      ->required()
      ->type_name("FILE");
  CLI::Option_group* screen = shotCommand->add_option_group("screen", "which screen");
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
  screen->add_flag("--fatal-message", shot->fatalMessage,
                   "the reader's fatal message, for an issue it refuses (without this option, "
                   "a refused issue is a failure)");
  // None or one of the group: --page 3 with --contents is turned down by the parser.
  screen->require_option(0, 1);
  shotCommand
      ->add_option("--format", shot->format,
                   "png, ans (code page 437 ANSI art), ansi (UTF-8 and colours for a terminal: -o "
                   "- to cat it) or txt; else FILE's extension")
      ->check(CLI::IsMember({"png", "ans", "ansi", "txt"}, CLI::ignore_case));
  // The lower bound matters, because ScaledRgb divides by the scale. At 8 the picture holds 64
  // times the pixels it has at 1.
  shotCommand->add_option("--scale", shot->scale, "PNG pixels a screen dot, 1 to 8 (default 1)")
      ->check(CLI::Range(1, 8));
  shotCommand->add_flag("--mono", shot->mono, "a monochrome display");
  return Runs(shotCommand, shot, RunShot);
}

// Stops at the first unknown name. Text that is empty or all blanks holds no names and passes; as
// --keys it types nothing and so pictures the opening.
std::string CheckKeyNames(const std::string& names) {
  for (const std::string& name : Words(names)) {
    if (!KeyNamed(name)) return "no key is named " + name;
  }
  return {};
}

// Run presents the console once more when the keys run out, so the last frame is the screen as the
// reader left it at that wait.
Frame ShotFrame(const ShotOptions& options, const IssueCopy& issue) {
  ScriptedDevice device(KeysFor(options, issue), options.mono ? kMonochromeMode : kColourMode);
  issue.Run(device);
  return device.LastFrame();
}

std::string ShotBytes(ShotFormat format, const ShotOptions& options, const IssueCopy& issue) {
  return PictureBytes(format, ShotFrame(options, issue), options, issue);
}

int RunShot(const ShotOptions& options) {
  const fs::path output = options.output;
  // The dot is dropped: "a.png" gives "png". Standard output, "-", has no extension, so it needs
  // --format.
  const std::string extension = output.has_extension() ? output.extension().string().substr(1) : "";
  const std::optional<ShotFormat> format =
      FormatNamed(options.format.empty() ? extension : options.format);
  if (!format) {
    std::cerr << "zine shot: cannot tell the format of " << Shown(options.output)
              << "; name it .png, .ans or .txt, or give --format\n";
    return 2;
  }
  // Checked here as well as by the parser, for callers that fill ShotOptions directly. Without
  // --keys the empty text passes.
  if (const std::string wrong = CheckKeyNames(options.keys.value_or("")); !wrong.empty()) {
    std::cerr << "zine shot: " << Shown(wrong) << "\n";
    return 2;
  }
  try {
    if (const std::string clash = IssueFileClash(options.output, options.folder); !clash.empty()) {
      throw ShotError(clash);
    }
    const IssueCopy issue(options.folder, options.fatalMessage ? IssueCopy::Refusal::kExpected
                                                               : IssueCopy::Refusal::kFails);
    // An issue that opens well would otherwise yield its opening title, because both screens are
    // reached with no keys at all.
    if (options.fatalMessage && issue.Refused().empty()) {
      throw ShotError(options.folder + ": the reader opens the issue; it shows no fatal message");
    }
    // "-" is standard output.
    const std::string error = WriteWholeFile(options.output, ShotBytes(*format, options, issue));
    if (!error.empty()) throw ShotError("cannot write " + error);
  } catch (const std::exception& error) {
    // Catches more than ShotError: PngBytes throws a plain runtime_error, and std::filesystem
    // throws errors of its own.
    std::cerr << "zine shot: " << Shown(error.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lector::zine
