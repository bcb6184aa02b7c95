// `zine new`: a starter source to write an issue from.
#pragma once

#include <string>
#include <string_view>

#include "command.h"

namespace lector::zine {

struct NewOptions {
  std::string source;
};

Command AddNewCommand(CLI::App& zine);

// Returns the exit status: 0 written, 1 not (a file of that name stands, or the writing failed).
int RunNew(const NewOptions& options);

// examples/new/starter.txt, built in.
extern const std::string_view kStarterSource;

}  // namespace lector::zine
