// The bracketed field in which a page number is typed.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "reader/startup.h"

namespace lector {

// Reads a number of up to width digits at (x, y); value is -1 for Enter on the untouched field
// and 0 for an empty one. Always true: Esc ends the program inside it.
bool ReadPageNumber(Console& console, ReaderState& state, int16_t x, int16_t y, int16_t width,
                    int16_t& value);

}  // namespace lector
