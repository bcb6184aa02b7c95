// The key help, framed over the page until a key is pressed.
#pragma once

#include "console/console.h"

namespace lector {

void ShowHelp(Console& console);

}  // namespace lector
