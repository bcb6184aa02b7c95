// The bracketed field in which a page number is typed.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

// Reads a number of up to width digits at (x, y): -1 for Enter on the untouched field and 0 for
// an empty one. Esc ends the program inside it.
int16_t ReadPageNumber(Console& console, ReaderState& state, int16_t x, int16_t y, int16_t width);

}  // namespace lector
