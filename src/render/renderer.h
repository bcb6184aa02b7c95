// A frame of the PC text screen to pixels, as a VGA card shows text mode: cells of 9 x 16 dots,
// 720 x 400 in all. Knows frames of cells only; no terminal, no file.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console_device.h"

namespace lector::render {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kImageWidth = kScreenColumns * kCellWidth;
inline constexpr int kImageHeight = kScreenRows * kCellHeight;

// How a display shows one attribute byte, as colour numbers of the palette.
struct CellLook {
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool underline = false;
  bool blink = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Colour: the foreground is the low nibble, the background bits 4-6; bit 7 blinks the
// foreground and never brightens the background. Monochrome: normal, bright, reverse,
// underline or nothing, in light grey and white on black.
CellLook LookOf(uint8_t attribute, bool monochrome);

struct RenderOptions {
  bool monochrome = false;
  // Blinking text blinks as in the terminal: its foreground shows, or in this phase is hidden.
  bool blinkHidden = false;
};

// Pixels in rows from the top, four bytes each: red, green, blue, alpha (always 255).
struct Image {
  int width = kImageWidth;
  int height = kImageHeight;
  std::vector<uint8_t> rgba;
  // 0xRRGGBB
  uint32_t PixelAt(int x, int y) const;
};

Image RenderFrame(const Frame& frame, const RenderOptions& options = {});

// The pieces of RenderFrame, for a picture kept from frame to frame and drawn again only where
// the frame changed: one cell, and the cursor over its cell (where it shows).
void DrawCell(Image& image, int column, int row, const Cell& cell, const RenderOptions& options);
void DrawCursor(Image& image, const Frame& frame, const RenderOptions& options);
bool CursorOnScreen(const Frame& frame);

}  // namespace lector::render
