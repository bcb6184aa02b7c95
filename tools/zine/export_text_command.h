// `zine export text`: an issue out to UTF-8 plain text.
#pragma once

#include "command.h"

namespace lector::zine {

Command AddExportTextCommand(CLI::App& exportCommand);

}  // namespace lector::zine
