// `zine unpack`: an issue back to the source that `zine build` compiles.
#pragma once

#include "command.h"

namespace lector::zine {

Command AddUnpackCommand(CLI::App& zine);

}  // namespace lector::zine
