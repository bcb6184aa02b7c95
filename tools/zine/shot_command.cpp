#include "shot_command.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "cli_text.h"
#include "files.h"
#include "output_check.h"
#include "platform/key_names.h"
#include "render/renderer.h"
#include "shot_formats.h"
#include "shot_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<KeyPress> KeysFor(const ShotOptions& options, const IssueCopy& issue) {
  if (options.keys) {
    std::vector<KeyPress> keys;
    for (const std::string& name : Words(*options.keys)) keys.push_back(*KeyNamed(name));
    return keys;
  }
  if (options.page) {
    if (*options.page < 1 || *options.page > issue.PageCount()) {
      throw ShotError(options.folder + ": no page " + std::to_string(*options.page) +
                      "; the issue has " + std::to_string(issue.PageCount()));
    }
    return issue.KeysToPage(*options.page);
  }
  if (options.contents) return issue.KeysToContents();
  if (options.helpPanel) return issue.KeysToHelpPanel();
  return issue.KeysToOpening();
}

std::string TodayAsSauceDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  return date;
}

std::string PictureBytes(ShotFormat format, const Frame& frame, const ShotOptions& options,
                         const IssueCopy& issue) {
  switch (format) {
    case ShotFormat::kPng:
      return PngBytes(render::RenderFrame(frame, {.monochrome = options.mono}), options.scale);
    case ShotFormat::kAnsi:
      return AnsiArt(frame, options.mono, {issue.IssueName(), TodayAsSauceDate()});
    case ShotFormat::kText:
      return FrameText(frame);
  }
  return {};
}

}  // namespace

std::string CheckKeyNames(const std::string& names) {
  for (const std::string& name : Words(names)) {
    if (!KeyNamed(name)) return "no key is named " + name;
  }
  return {};
}

int RunShot(const ShotOptions& options) {
  const fs::path output = options.output;
  const std::string extension = output.has_extension() ? output.extension().string().substr(1) : "";
  const std::optional<ShotFormat> format =
      FormatNamed(options.format.empty() ? extension : options.format);
  if (!format) {
    std::cerr << "zine shot: cannot tell the format of " << options.output
              << "; name it .png, .ans or .txt, or give --format\n";
    return 2;
  }
  if (const std::string wrong = CheckKeyNames(options.keys.value_or("")); !wrong.empty()) {
    std::cerr << "zine shot: " << wrong << "\n";
    return 2;
  }
  try {
    if (const std::string clash = IssueFileClash(options.output, options.folder); !clash.empty()) {
      throw ShotError(clash);
    }
    const IssueCopy issue(options.folder);
    ScriptedDevice device(KeysFor(options, issue), options.mono ? kMonochromeMode : kColourMode);
    issue.Run(device);
    // "-" is standard output.
    const std::string error =
        WriteWholeFile(options.output, PictureBytes(*format, device.LastFrame(), options, issue));
    if (!error.empty()) throw ShotError("cannot write " + error);
  } catch (const std::exception& error) {
    std::cerr << "zine shot: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lector::zine
