// `zine export text`: an issue out to UTF-8 plain text.
#pragma once

#include <string>

#include "command.h"

namespace lector::zine {

struct ExportTextOptions {
  std::string folder;
  std::string output;  // empty: standard output
};

Command AddExportTextCommand(CLI::App& exportCommand);

// Returns the exit status: 0 written from a sound issue, 1 the issue has errors (what could be
// read is written, and standard error says what was not) or the output failed.
int RunExportText(const ExportTextOptions& options);

}  // namespace lector::zine
