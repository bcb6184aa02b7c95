// `zine search`: a plain string in every issue's name, contents and pages, as grep finds it in
// files.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace lector::zine {

struct SearchCommandOptions {
  std::string pattern;  // UTF-8
  std::vector<std::string> folders;
  bool ignoreCase = false;
  bool exact = false;
  bool wholeWords = false;
  bool count = false;
  bool listIssues = false;  // -l: the folders of the issues with a match
  bool json = false;
  int context = 0, before = -1, after = -1;  // -C, -B and -A; -1 where not given
  std::string color = "auto";                // auto, always or never
  unsigned threads = 0;                      // 0: as many as the machine has cores
};

Command AddSearchCommand(CLI::App& zine);

// Returns the exit status, as grep's: 0 something matched, 1 nothing did, 2 an issue could not
// be searched whole (or the pattern is not UTF-8), whatever matched.
int RunSearch(const SearchCommandOptions& options);

}  // namespace lector::zine
