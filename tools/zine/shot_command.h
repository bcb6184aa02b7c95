// `zine shot`: a picture of one screen of an issue, as the reader shows it.
#pragma once

#include <optional>
#include <string>

#include "command.h"
#include "shot_formats.h"
#include "shot_run.h"

namespace lector::zine {

struct ShotOptions {
  std::string folder;
  std::string output;
  // Which screen: the keys typed from the start, or one of the named screens.
  std::optional<std::string> keys;
  std::optional<int> page;
  bool contents = false;
  bool helpPanel = false;
  bool opening = false;
  // The fatal message of an issue the reader refuses; without it, a refusal fails the shot.
  bool fatalMessage = false;
  std::string format;  // png, ans or txt; empty: from the output's extension
  int scale = 1;
  bool mono = false;
};

Command AddShotCommand(CLI::App& zine);

// Empty when every name is a key; otherwise what is wrong. For the command line's check.
std::string CheckKeyNames(const std::string& names);

// The screen the options name, of the issue opened for them, at the last wait. Throws ShotError.
Frame ShotFrame(const ShotOptions& options, const IssueCopy& issue);

// The picture of the screen the options name, of the issue opened for them, as RunShot writes
// it. Throws ShotError.
std::string ShotBytes(ShotFormat format, const ShotOptions& options, const IssueCopy& issue);

// Returns the exit status: 0 written, 1 failed (nothing written), 2 the format or a key name is
// unknown.
int RunShot(const ShotOptions& options);

}  // namespace lector::zine
