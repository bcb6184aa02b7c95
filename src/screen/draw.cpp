/*
 * Draws by moving the console's cursor, setting its colours and writing code page 437 bytes; no
 * record of the screen is kept. A bar or highlight write through WriteAt ends in normal colours,
 * whatever was in force before. Code that draws several pieces in one scheme therefore passes
 * kInForce, as DrawBox does, or sets the scheme again, as PaintScreen does before its blanks.
 */
#include "screen/draw.h"

#include <string>

#include "screen/adapter.h"

namespace lector {
namespace {

constexpr std::string_view kHorizontal = "\xCD";   // ═
constexpr std::string_view kVertical = "\xBA";     // ║
constexpr std::string_view kTopLeft = "\xC9";      // ╔
constexpr std::string_view kTopRight = "\xBB";     // ╗
constexpr std::string_view kBottomLeft = "\xC8";   // ╚
constexpr std::string_view kBottomRight = "\xBC";  // ╝

}  // namespace

void WriteBlanks(Console& console, int count) {
  static const std::string kRow(80, ' ');
  console.WriteText(std::string_view(kRow).substr(0, static_cast<std::size_t>(count)));
}

namespace {

int16_t CentredColumn(std::string_view text) {
  // 60 characters start at column 10 and end at 69; PaintScreen cuts its texts to 60 first, so the
  // result stays within the row.
  return static_cast<int16_t>(40 - text.size() / 2);
}

}  // namespace

void Beep(Console& console) {
  console.WriteText("\a");
}

void WriteAt(Console& console, int16_t x, int16_t y, std::string_view text, TextStyle style) {
  if (style == TextStyle::kBar) SetBarColours(console);
  if (style == TextStyle::kHighlight) SetHighlightColours(console);
  console.MoveCursor(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  console.WriteText(text.substr(0, 80));
  if (style == TextStyle::kBar || style == TextStyle::kHighlight) SetNormalColours(console);
}

void DrawBox(Console& console, int16_t left, int16_t top, int16_t right, int16_t bottom,
             bool barColours) {
  if (barColours) SetBarColours(console);
  for (int16_t i = left; i <= right; ++i) {
    WriteAt(console, i, top, kHorizontal, TextStyle::kInForce);
    WriteAt(console, i, bottom, kHorizontal, TextStyle::kInForce);
  }
  for (int16_t j = top; j <= bottom; ++j) {
    WriteAt(console, left, j, kVertical, TextStyle::kInForce);
    WriteAt(console, right, j, kVertical, TextStyle::kInForce);
  }
  // Corners go last, since both loops above have written plain edges into those four cells.
  WriteAt(console, left, top, kTopLeft, TextStyle::kInForce);
  WriteAt(console, right, top, kTopRight, TextStyle::kInForce);
  WriteAt(console, left, bottom, kBottomLeft, TextStyle::kInForce);
  WriteAt(console, right, bottom, kBottomRight, TextStyle::kInForce);
  if (barColours) SetHighlightColours(console);
}

void PaintScreen(Console& console, std::string_view title, std::string_view footer) {
  title = title.substr(0, 60);
  footer = footer.substr(0, 60);
  SetHighlightColours(console);
  console.ClearWindow();
  // Writing the bottom-right cell scrolls the screen while the bar colours are in force, which
  // is what gives that cell its bar colour.
  WriteAt(console, 80, 25, " ", TextStyle::kBar);
  SetBarColours(console);
  console.MoveCursor(1, 25);
  // One short of the row: a blank in column 80 would scroll the screen again.
  WriteBlanks(console, 79);
  WriteAt(console, CentredColumn(footer), 25, footer, TextStyle::kBar);
  SetBarColours(console);
  console.MoveCursor(1, 1);
  WriteBlanks(console, 80);
  WriteAt(console, CentredColumn(title), 1, title, TextStyle::kBar);
  // The scroll carried the bar-coloured blank up from row 25 to row 24; this puts that cell back
  // in highlight colours.
  WriteAt(console, 80, 24, " ", TextStyle::kHighlight);
  SetHighlightColours(console);
}

}  // namespace lector
