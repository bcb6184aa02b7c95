// The VGA text-mode font: 256 glyphs of 8 x 16 dots, indexed by code page 437 byte. The table
// is generated at build time from the fonts-pc package (tools/fontgen).
#pragma once

#include <array>
#include <cstdint>

namespace lector::render {

// One byte a scan line, top first; bit 7 is the leftmost dot.
using GlyphRows = std::array<uint8_t, 16>;

extern const std::array<GlyphRows, 256> kVgaFont;

}  // namespace lector::render
