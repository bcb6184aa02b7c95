// `zine shelf`: the issues on a shelf, in the order a person sorts their names, and whether each
// is sound.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "data/shelf.h"

namespace lector::zine {

Command AddShelfCommand(CLI::App& zine);

// The issues a folder given on the command line stands for: itself where it holds an issue's
// files, else the issues of the shelf it is. Empty, with the reason in `problem`, where it is
// neither or cannot be read.
std::vector<ShelfIssue> GivenIssues(const std::string& given, std::string& problem);

}  // namespace lector::zine
