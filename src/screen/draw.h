// The drawing primitives every screen is built on. Positions are (column, row) in the window.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace lector {

enum class TextStyle : int16_t {
  kInForce = 0,    // the colours in force, left unchanged
  kBar = 1,        // bar colours, then normal colours
  kHighlight = 2,  // highlight colours, then normal colours
  kAsIs = 3,       // as kInForce
};

// A beep is character 7 written to the console.
void Beep(Console& console);
// Writes at most 80 characters; a position outside the window writes where the cursor stands.
void WriteAt(Console& console, int16_t x, int16_t y, std::string_view text, TextStyle style);
// Blanks from the cursor, at most a row of them.
void WriteBlanks(Console& console, int count);
// A double-line frame; only its edges are drawn. With bar colours, highlight colours follow.
void DrawBox(Console& console, int16_t left, int16_t top, int16_t right, int16_t bottom,
             bool barColours);
// The whole screen cleared, with the title bar on row 1 and the footer bar on row 25, each
// text (60 characters at most) centred; highlight colours follow.
void PaintScreen(Console& console, std::string_view title, std::string_view footer);

}  // namespace lector
