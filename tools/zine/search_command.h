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
  bool count = false;
  bool json = false;
};

Command AddSearchCommand(CLI::App& zine);

// Returns the exit status, as grep's: 0 something matched, 1 nothing did, 2 an issue could not
// be searched whole (or the pattern is not UTF-8), whatever matched.
int RunSearch(const SearchCommandOptions& options);

}  // namespace lector::zine
