// The terminal's vocabulary of moves, erases and repeats: how each is spelt, what it costs and
// what it leaves on the screen, written once for the painter (frame_painter.cpp), the spelling
// (terminal_codes.cpp) and the bound beneath the painter (bench/lower_bound.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/console_device.h"
#include "console/cp437.h"
#include "terminal/terminal_profile.h"

namespace lector {

// Sequences with a count.
enum class Op : uint8_t {
  kUp,               // CSI n A
  kDown,             // CSI n B; from a row above the last, LF n times does the same
  kRight,            // CSI n C
  kLeft,             // CSI n D; BS n times does the same
  kColumn,           // CSI n G: to column n of the row
  kRepeat,           // CSI n b: the glyph just written, n times more (terminfo's rep)
  kEraseCharacters,  // CSI n X: n cells from the cursor, which stays (ech, with bce)
  kLineFeed,         // LF, which keeps the column: output is raw
  kBackspace,        // BS
  kReturn,           // CR
};

struct OpSpelling {
  char byte;  // the CSI's final byte, or the control byte
  bool csi;   // CSI n byte, the count left out where it is 1; otherwise the byte n times
};

inline constexpr std::array<OpSpelling, 10> kSpellings = {{
    {'A', true},
    {'B', true},
    {'C', true},
    {'D', true},
    {'G', true},
    {'b', true},
    {'X', true},
    {'\n', false},
    {'\b', false},
    {'\r', false},
}};

constexpr const OpSpelling& SpellingOf(Op op) {
  return kSpellings[static_cast<std::size_t>(op)];
}

constexpr std::size_t Digits(int n) {
  return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
}

// CSI n final, the count left out where it is 1.
constexpr std::size_t CsiBytes(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

constexpr std::size_t Cost(Op op, int n) {
  return SpellingOf(op).csi ? CsiBytes(n) : static_cast<std::size_t>(n);
}

// CSI K: the row from the cursor on, in the pen's background (bce).
inline constexpr std::string_view kEraseToEnd = "\x1b[K";

// CSI row ; column H, the column left out where it is 1, both where both are.
constexpr std::size_t AbsoluteBytes(int column, int row) {
  if (row == 1 && column == 1) return 3;
  return 3 + Digits(row) + (column != 1 ? 1 + Digits(column) : 0);
}

// Down a number of rows, keeping the column: line feeds or CSI n B, the shorter.
constexpr Op DownOp(int rows) {
  return static_cast<std::size_t>(rows) < CsiBytes(rows) ? Op::kLineFeed : Op::kDown;
}
constexpr std::size_t DownBytes(int rows) {
  return Cost(DownOp(rows), rows);
}

// The shortest move from a known terminal position (1-based; column 0: past the last column,
// where a wrap may be pending, so the column is unknown) or from anywhere (nullopt): a CR
// first or not, up or down, then across; or where none is shorter, CSI row ; column H.
struct Move {
  std::size_t bytes = 0;
  bool absolute = true;
  bool returnFirst = false;
  Op vertical = Op::kDown;
  int rows = 0;  // 0: no vertical step
  Op across = Op::kRight;
  int columns = 0;  // 0: no step across
};

constexpr Move CheapestMove(std::optional<std::pair<int, int>> from, int column, int row) {
  Move best;
  best.bytes = AbsoluteBytes(column, row);
  if (!from) return best;
  const auto [fromColumn, fromRow] = *from;
  const int rows = row > fromRow ? row - fromRow : fromRow - row;
  const Op vertical = row > fromRow ? DownOp(rows) : Op::kUp;
  const std::size_t up = rows == 0 ? 0 : Cost(vertical, rows);
  if (up >= best.bytes) return best;
  // The ways across, the earlier taken where two are as short.
  std::size_t across = SIZE_MAX;
  Op op = Op::kRight;
  int columns = 0;
  bool returnFirst = false;
  const auto consider = [&](std::size_t bytes, bool first, Op way, int count) {
    if (bytes >= across) return;
    across = bytes;
    returnFirst = first;
    op = way;
    columns = count;
  };
  if (column == fromColumn) {
    consider(0, false, Op::kRight, 0);
  } else if (fromColumn > 0) {
    const int step = column > fromColumn ? column - fromColumn : fromColumn - column;
    consider(CsiBytes(step), false, column > fromColumn ? Op::kRight : Op::kLeft, step);
    if (column < fromColumn) consider(Cost(Op::kBackspace, step), false, Op::kBackspace, step);
  }
  consider(CsiBytes(column), false, Op::kColumn, column);
  consider(column == 1 ? 1 : 1 + CsiBytes(column - 1), true, Op::kRight, column - 1);
  if (up + across >= best.bytes) return best;
  return {up + across, false, returnFirst, vertical, rows, op, columns};
}

// What an erased cell or a blank shows of its attribute: the background, or on a monochrome
// display whether it is reversed.
constexpr int BlankKey(uint8_t attribute, ColourDepth colours) {
  const int background = (attribute >> 4) & 7;
  return colours == ColourDepth::kMonochrome ? (background == 7 ? 1 : 0) : background;
}

// The PC shows 0x00 and the space as blanks, and no other byte: one test of the bits, which a
// loop over the cells can do many at a time.
constexpr bool IsBlank(uint8_t character) {
  return (character | 0x20) == 0x20;
}

static_assert([] {
  for (std::size_t k = 0; k < kCp437Glyphs.size(); ++k) {
    if (IsBlank(static_cast<uint8_t>(k)) != (kCp437Glyphs[k] == U' ')) return false;
  }
  return true;
}());

// Each glyph's UTF-8, spelt once: the painter writes and prices a glyph for every cell.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  uint8_t size = 0;
};

inline constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    const char32_t c = kCp437Glyphs[k];
    Utf8Glyph& glyph = glyphs[k];
    if (c < 0x80) {
      glyph.bytes = {static_cast<char>(c)};
      glyph.size = 1;
    } else if (c < 0x800) {
      glyph.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      glyph.size = 2;
    } else {
      glyph.bytes = {static_cast<char>(0xE0 | (c >> 12)),
                     static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
      glyph.size = 3;
    }
  }
  return glyphs;
}();

// Erased cells take the pen's background and nothing else: never a reversed blank.
constexpr bool Erasable(const Cell& cell, ColourDepth colours) {
  return IsBlank(cell.character) &&
         (colours != ColourDepth::kMonochrome || BlankKey(cell.attribute, colours) == 0);
}

// The pen that erases to a blank: any with its background will do, so as much of the current
// one is kept as can be.
constexpr uint8_t ErasePen(std::optional<uint8_t> pen, uint8_t blank, ColourDepth colours) {
  if (!pen) return blank;
  return BlankKey(*pen, colours) == BlankKey(blank, colours)
             ? *pen
             : static_cast<uint8_t>((*pen & 0x8F) | (blank & 0x70));
}

// tmux repeats only an ASCII character, and ignores the sequence after any other.
constexpr bool RepeatsGlyph(Repeat repeat, std::size_t glyphBytes) {
  return repeat == Repeat::kAnyGlyph || (repeat == Repeat::kAscii && glyphBytes == 1);
}

}  // namespace lector
