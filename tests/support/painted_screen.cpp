/*
 * Works out the cell a terminal ought to hold for a frame's attribute at a colour depth, and sets
 * it against the cell shown. The judge for a VtScreen first turns down a screen that met sequences
 * it could not read, then passes its cells on as a function to the judge for any terminal. That
 * one goes row by row and stops at the first difference.
 */
#include "support/painted_screen.h"

#include <array>

#include "console/cp437.h"

namespace lector::testing {
namespace {

// From the PC's colour order to ANSI's: the red and blue bits trade places, so 1 becomes 4 and 6
// becomes 3, while 0, 2, 5 and 7 stay.
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 16> kRgbPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The cell a terminal should hold for an attribute at a colour depth.
VtCell Expected(const Cell& cell, ColourDepth colours) {
  const int foreground = cell.attribute & 15;
  const int background = (cell.attribute >> 4) & 7;
  VtCell expected;
  expected.glyph = kCp437Glyphs[cell.character];
  expected.blink = (cell.attribute & 0x80) != 0;
  // Attribute 0x1E, foreground 14 on background 1, comes out as bold alone in monochrome, 3 bold
  // on 4 with eight colours, 11 on 4 with sixteen, and 0xFFFF55 on 0x0000AA in true colour. What a
  // case leaves unset keeps VtCell's default.
  switch (colours) {
    case ColourDepth::kMonochrome:
      expected.bold = (foreground & 8) != 0;
      expected.reverse = background == 7;
      break;
    case ColourDepth::kAnsi8Bold:
      expected.foreground = kAnsi[foreground & 7];
      expected.bold = (foreground & 8) != 0;
      expected.background = kAnsi[background];
      break;
    case ColourDepth::kAnsi16:
      expected.foreground = (foreground & 8) | kAnsi[foreground & 7];
      expected.background = kAnsi[background];
      break;
    case ColourDepth::kTrueColour:
      expected.foreground = kRgb | kRgbPalette[foreground];
      expected.background = kRgb | kRgbPalette[background];
      break;
  }
  return expected;
}

std::string Describe(const VtCell& cell) {
  std::string text = "'";
  AppendUtf8(text, cell.glyph);
  return text + "' fg " + std::to_string(cell.foreground) + " bg " +
         std::to_string(cell.background) + (cell.bold ? " bold" : "") +
         (cell.blink ? " blink" : "") + (cell.reverse ? " reverse" : "");
}

}  // namespace

std::string ScreenDifference(const VtScreen& screen, const Frame& frame,
                             const TerminalProfile& profile, int originColumn, int originRow) {
  if (!screen.Unknown().empty()) return "sequence not understood: " + screen.Unknown().front();
  return ScreenDifference([&](int column, int row) { return screen.At(column, row); }, frame,
                          profile, originColumn, originRow);
}

std::string ScreenDifference(const ShownCell& shownAt, const Frame& frame,
                             const TerminalProfile& profile, int originColumn, int originRow) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const VtCell want = Expected(frame.At(column, row), profile.colours);
      // An origin of 5,3 puts the frame's cell 1,1 at the terminal's 5,3; the message below still
      // names the frame's own 1,1.
      const VtCell shown = shownAt(originColumn + column - 1, originRow + row - 1);
      const bool blankByBackground = profile.backColourErase && want.glyph == U' ';
      // Reverse still counts for such a blank: in monochrome it alone tells a 0x70 blank from a
      // 0x07 one.
      const bool same = blankByBackground
                            ? shown.glyph == U' ' && shown.background == want.background &&
                                  shown.reverse == want.reverse
                            : shown.glyph == want.glyph && shown.foreground == want.foreground &&
                                  shown.background == want.background && shown.bold == want.bold &&
                                  shown.blink == want.blink && shown.reverse == want.reverse;
      if (!same) {
        return "at " + std::to_string(column) + "," + std::to_string(row) + ": shows " +
               Describe(shown) + ", wanted " + Describe(want);
      }
    }
  }
  return "";
}

Frame BlankFrame(uint8_t attribute) {
  Frame frame;
  for (Cell& cell : frame.cells) cell = Cell{' ', attribute};
  frame.cursorShape = CursorShape{14, 0};
  return frame;
}

Cell& CellOf(Frame& frame, int column, int row) {
  // Column and row count from 1 and must lie within the frame: column 1 of row 2 is index
  // kScreenColumns.
  return frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
}

}  // namespace lector::testing
