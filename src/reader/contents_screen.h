// The general summary: the contents entries four at a time, and the choice of a page.
#pragma once

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

// Returns with currentPage chosen and the reading screen's frame drawn; Esc ends the program.
void ShowContents(Console& console, ReaderState& state);

}  // namespace lector
