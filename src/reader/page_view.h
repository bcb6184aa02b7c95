// The reading screen: its frame, and one page of the issue with its header line.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

// The reading screen's bars and key line, without a page.
void DrawReadingFrame(Console& console);
void ShowPage(Console& console, ReaderState& state, int16_t page);
// The title of the contents entry whose range of pages holds the page, or a single blank.
Str74 FindSection(const ReaderState& state, int16_t page);

}  // namespace lector
