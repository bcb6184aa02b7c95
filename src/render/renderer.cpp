#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "console/vga_palette.h"
#include "render/vga_font.h"

namespace lector::render {
namespace {

// A monochrome display underlines on the cell's last scan line.
constexpr int kUnderlineLine = kCellHeight - 1;

// The line-drawing bytes, whose eighth column the VGA repeats into the ninth so that lines join.
bool RepeatsEighthColumn(uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

struct CursorLines {
  int first;
  int last;
};

// The VGA BIOS takes a shape given for the 8-line cell of a colour card (both lines below 8)
// and stretches it to the 16-line cell: 6-7 becomes 14-15. Other shapes are used as given.
CursorLines CursorScanLines(CursorShape shape) {
  int first = shape.startLine;
  int last = shape.endLine;
  if (first <= last && last < 8) {
    first =
        last == first + 1 ? (last + 1) * kCellHeight / 8 - 2 : (first + 1) * kCellHeight / 8 - 1;
    last = (last + 1) * kCellHeight / 8 - 1;
  }
  return {first, std::min(last, kCellHeight - 1)};
}

// One pixel's four bytes in memory order (red, green, blue, alpha 255), as one word, so that a
// cell is written a whole pixel at a time.
uint32_t PixelWord(uint8_t colour) {
  const uint32_t rgb = kVgaPalette[colour];
  const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(rgb >> 16),
                                        static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                                        255};
  uint32_t word;
  std::memcpy(&word, bytes.data(), 4);
  return word;
}

uint8_t* PixelOf(Image& image, int x, int y) {
  return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// The cell's nine dots on one scan line, the leftmost in bit 8.
unsigned CellDots(uint8_t character, int line) {
  const unsigned dots = kVgaFont[character][line];
  return (dots << 1) | (RepeatsEighthColumn(character) ? dots & 1 : 0);
}

CellLook MonochromeLook(uint8_t attribute) {
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  const uint8_t intensity = (attribute & 0x08) != 0 ? 15 : 7;
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  look.background = 0;
  if (background == 7) {
    // Reverse video: black on light grey, whatever the foreground.
    look.foreground = 0;
    look.background = 7;
  } else if (foreground == 0) {
    look.foreground = 0;  // not shown
  } else {
    look.foreground = intensity;
    look.underline = foreground == 1;
  }
  return look;
}

}  // namespace

CellLook LookOf(uint8_t attribute, bool monochrome) {
  if (monochrome) return MonochromeLook(attribute);
  CellLook look;
  look.foreground = attribute & 0x0F;
  look.background = (attribute >> 4) & 0x07;
  look.blink = (attribute & 0x80) != 0;
  return look;
}

uint32_t Image::PixelAt(int x, int y) const {
  const uint8_t* pixel = &rgba.at((static_cast<std::size_t>(y) * width + x) * 4);
  return (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
}

void DrawCell(Image& image, int column, int row, const Cell& cell, const RenderOptions& options) {
  const CellLook look = LookOf(cell.attribute, options.monochrome);
  const bool hidden = look.blink && options.blinkHidden;
  const uint32_t foreground = PixelWord(look.foreground);
  const uint32_t background = PixelWord(look.background);
  const int left = (column - 1) * kCellWidth;
  const int top = (row - 1) * kCellHeight;
  for (int line = 0; line < kCellHeight; ++line) {
    unsigned dots = CellDots(cell.character, line);
    if (look.underline && line == kUnderlineLine) dots = 0x1FF;
    if (hidden) dots = 0;
    std::array<uint32_t, kCellWidth> pixels;
    for (int x = 0; x < kCellWidth; ++x) {
      pixels[x] = (dots & (0x100u >> x)) != 0 ? foreground : background;
    }
    std::memcpy(PixelOf(image, left, top + line), pixels.data(), sizeof(pixels));
  }
}

// The cursor takes the foreground colour of the cell beneath it.
void DrawCursor(Image& image, const Frame& frame, const RenderOptions& options) {
  if (!CursorOnScreen(frame)) return;
  const CellLook look =
      LookOf(frame.At(frame.cursorColumn, frame.cursorRow).attribute, options.monochrome);
  const uint32_t colour = PixelWord(look.foreground);
  const CursorLines lines = CursorScanLines(frame.cursorShape);
  const int left = (frame.cursorColumn - 1) * kCellWidth;
  const int top = (frame.cursorRow - 1) * kCellHeight;
  for (int line = lines.first; line <= lines.last; ++line) {
    std::array<uint32_t, kCellWidth> pixels;
    pixels.fill(colour);
    std::memcpy(PixelOf(image, left, top + line), pixels.data(), sizeof(pixels));
  }
}

bool CursorOnScreen(const Frame& frame) {
  return frame.cursorShape.Visible() && frame.cursorColumn >= 1 &&
         frame.cursorColumn <= kScreenColumns && frame.cursorRow >= 1 &&
         frame.cursorRow <= kScreenRows;
}

Image RenderFrame(const Frame& frame, const RenderOptions& options) {
  Image image;
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      DrawCell(image, column, row, frame.At(column, row), options);
    }
  }
  DrawCursor(image, frame, options);
  return image;
}

}  // namespace lector::render
