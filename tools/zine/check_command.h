// `zine check`: whether issues are sound, before anyone reads them.
#pragma once

#include "command.h"

namespace lector::zine {

Command AddCheckCommand(CLI::App& zine);

}  // namespace lector::zine
