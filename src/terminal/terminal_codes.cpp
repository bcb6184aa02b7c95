#include "terminal/terminal_codes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "console/cp437.h"
#include "console/vga_palette.h"

namespace lector {

namespace {

// An SGR colour as its parameters: one for a palette colour, five for an exact one.
struct Colour {
  std::array<int, 5> parameters{};
  int count = 0;  // none on a monochrome display
  bool operator==(const Colour&) const = default;
};

Colour Rgb(int prefix, uint32_t rgb) {
  return {{prefix, 2, static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
           static_cast<int>(rgb & 0xFF)},
          5};
}

// The terminal's rendition of one attribute byte.
struct Pen {
  Colour foreground;
  Colour background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

Pen PenFor(uint8_t attribute, ColourDepth colours) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0;
  switch (colours) {
    case ColourDepth::kMonochrome:
      // A monochrome display shows intensity and, for a light grey background, reverse video.
      pen.bold = (foreground & 0x08) != 0;
      pen.reverse = background == 7;
      break;
    case ColourDepth::kAnsi8Bold:
      pen.foreground = {{30 + kAnsiColour[foreground & 0x07]}, 1};
      pen.background = {{40 + kAnsiColour[background]}, 1};
      pen.bold = (foreground & 0x08) != 0;
      break;
    case ColourDepth::kAnsi16:
      pen.foreground = {
          {foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8]}, 1};
      pen.background = {{40 + kAnsiColour[background]}, 1};
      break;
    case ColourDepth::kTrueColour:
      pen.foreground = Rgb(38, kVgaPalette[foreground]);
      pen.background = Rgb(48, kVgaPalette[background]);
      break;
  }
  return pen;
}

// Sequences are spelt into a buffer on the stack: the painter prices many it never writes.
class Spelling {
 public:
  std::string_view View() const { return {bytes_.data(), size_}; }
  void Add(std::string_view text) {
    for (const char c : text) bytes_[size_++] = c;
  }
  void AddNumber(int n) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) bytes_[size_++] = digits[--count];
  }
  // One more SGR parameter after the escape and bracket.
  void AddParameter(std::string_view parameter) {
    if (size_ > 2) Add(";");
    Add(parameter);
  }
  void AddParameter(const Colour& colour) {
    for (int k = 0; k < colour.count; ++k) {
      if (size_ > 2) Add(";");
      AddNumber(colour.parameters[static_cast<std::size_t>(k)]);
    }
  }

 private:
  std::array<char, 64> bytes_{};  // the longest, exact colours from an unknown pen, takes 45
  std::size_t size_ = 0;
};

Spelling SpellSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours) {
  const Pen next = PenFor(to, colours);
  Spelling sgr;
  sgr.Add("\x1b[");
  if (!from) {
    sgr.Add("0");
    sgr.AddParameter(next.foreground);
    sgr.AddParameter(next.background);
    if (next.bold) sgr.AddParameter("1");
    if (next.blink) sgr.AddParameter("5");
    if (next.reverse) sgr.AddParameter("7");
  } else {
    const Pen last = PenFor(*from, colours);
    if (!(next.foreground == last.foreground)) sgr.AddParameter(next.foreground);
    if (!(next.background == last.background)) sgr.AddParameter(next.background);
    if (next.bold != last.bold) sgr.AddParameter(next.bold ? "1" : "22");
    if (next.blink != last.blink) sgr.AddParameter(next.blink ? "5" : "25");
    if (next.reverse != last.reverse) sgr.AddParameter(next.reverse ? "7" : "27");
  }
  if (sgr.View().size() == 2) return {};
  sgr.Add("m");
  return sgr;
}

void AppendNumber(std::string& out, int n) {
  Spelling digits;
  digits.AddNumber(n);
  out += digits.View();
}

}  // namespace

void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// A line feed from a row above cannot scroll: that row is not the terminal's last.
void AppendDown(std::string& out, int rows) {
  if (static_cast<std::size_t>(rows) < CsiBytes(rows)) {
    out.append(static_cast<std::size_t>(rows), '\n');
  } else {
    AppendCsi(out, rows, 'B');
  }
}

std::string CursorStyle(int style) {
  std::string sequence = "\x1b[";
  AppendNumber(sequence, style);
  return sequence + " q";
}

void AppendGlyph(std::string& out, uint8_t character) {
  const char32_t glyph = kCp437Glyphs[character];
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else {
    AppendUtf8(out, glyph);
  }
}

std::string AttributeSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours) {
  return std::string(SpellSgr(from, to, colours).View());
}

void AppendAttributeSgr(std::string& out, std::optional<uint8_t> from, uint8_t to,
                        ColourDepth colours) {
  out += SpellSgr(from, to, colours).View();
}

std::size_t AttributeSgrBytes(std::optional<uint8_t> from, uint8_t to, ColourDepth colours) {
  return SpellSgr(from, to, colours).View().size();
}

namespace {

std::size_t Digits(int n) {
  return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
}

// SGR parameters, counted only.
struct Parameters {
  std::size_t count = 0;
  std::size_t digits = 0;
  void Add(int parameter) {
    ++count;
    digits += Digits(parameter);
  }
  void Add(const Colour& colour) {
    for (int k = 0; k < colour.count; ++k) Add(colour.parameters[static_cast<std::size_t>(k)]);
  }
};

}  // namespace

std::size_t LeastSgrBytes(std::optional<uint8_t> from, uint8_t to, ColourDepth colours) {
  const Pen next = PenFor(to, colours);
  // After a reset the colours are the terminal's defaults, not any of the palette's.
  Parameters reset;
  reset.Add(next.foreground);
  reset.Add(next.background);
  if (next.bold) reset.Add(1);
  if (next.blink) reset.Add(5);
  if (next.reverse) reset.Add(7);
  std::size_t best = 3 + reset.digits + reset.count;  // ESC [ ; p ; p m, or ESC [ m
  if (!from) return best;
  const Pen last = PenFor(*from, colours);
  Parameters change;
  if (!(next.foreground == last.foreground)) change.Add(next.foreground);
  if (!(next.background == last.background)) change.Add(next.background);
  if (next.bold != last.bold) change.Add(next.bold ? 1 : 22);
  if (next.blink != last.blink) change.Add(next.blink ? 5 : 25);
  if (next.reverse != last.reverse) change.Add(next.reverse ? 7 : 27);
  if (change.count == 0) return 0;
  return std::min(best, 2 + change.digits + change.count);  // ESC [ p ; p m
}

namespace {

// The ways across a row, the earlier first where two are as short.
enum class Across { kStay, kRelative, kBackspaces, kAbsolute, kReturn };

// The bytes of a move: `down` rows (up where negative), then across from one column to the
// other in the chosen way.
void AppendSpelt(std::string& move, Across way, int down, int fromColumn, int column) {
  // CR first, as in CR LF.
  if (way == Across::kReturn) move.push_back('\r');
  if (down > 0) {
    AppendDown(move, down);
  } else if (down < 0) {
    AppendCsi(move, -down, 'A');
  }
  switch (way) {
    case Across::kStay:
      break;
    case Across::kRelative:
      AppendCsi(move, std::abs(column - fromColumn), column > fromColumn ? 'C' : 'D');
      break;
    case Across::kBackspaces:
      move.append(static_cast<std::size_t>(fromColumn - column), '\b');
      break;
    case Across::kAbsolute:
      AppendCsi(move, column, 'G');
      break;
    case Across::kReturn:
      if (column > 1) AppendCsi(move, column - 1, 'C');
      break;
  }
}

}  // namespace

std::size_t CsiBytes(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

std::size_t GlyphBytes(uint8_t character) {
  const char32_t glyph = kCp437Glyphs[character];
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

namespace {

// The shortest move, priced before it is spelt: no way means the absolute one.
struct MoveChoice {
  std::size_t bytes;
  std::optional<Across> way;
};

std::size_t AbsoluteBytes(int column, int row) {
  if (row == 1 && column == 1) return 3;
  return 3 + Digits(row) + (column != 1 ? 1 + Digits(column) : 0);
}

MoveChoice ChooseMove(std::optional<std::pair<int, int>> from, int column, int row) {
  MoveChoice choice{AbsoluteBytes(column, row), std::nullopt};
  if (!from) return choice;
  const auto [fromColumn, fromRow] = *from;
  const int down = row - fromRow;
  const std::size_t vertical = down == 0  ? 0
                               : down > 0 ? std::min(static_cast<std::size_t>(down), CsiBytes(down))
                                          : CsiBytes(-down);
  auto consider = [&](Across across, std::size_t bytes) {
    if (vertical + bytes < choice.bytes) choice = {vertical + bytes, across};
  };
  if (column == fromColumn) {
    consider(Across::kStay, 0);
  } else if (fromColumn > 0) {
    consider(Across::kRelative, CsiBytes(std::abs(column - fromColumn)));
    if (column < fromColumn)
      consider(Across::kBackspaces, static_cast<std::size_t>(fromColumn - column));
  }
  consider(Across::kAbsolute, CsiBytes(column));
  consider(Across::kReturn, column == 1 ? 1 : 1 + CsiBytes(column - 1));
  return choice;
}

}  // namespace

std::size_t CursorMoveBytes(std::optional<std::pair<int, int>> from, int column, int row) {
  return ChooseMove(from, column, row).bytes;
}

void AppendCursorMove(std::string& move, std::optional<std::pair<int, int>> from, int column,
                      int row) {
  const MoveChoice choice = ChooseMove(from, column, row);
  if (choice.way) {
    AppendSpelt(move, *choice.way, row - from->second, from->first, column);
    return;
  }
  move += "\x1b[";
  if (row != 1 || column != 1) {
    AppendNumber(move, row);
    if (column != 1) {
      move += ';';
      AppendNumber(move, column);
    }
  }
  move += 'H';
}

std::size_t DownBytes(int rows) {
  return std::min(static_cast<std::size_t>(rows), CsiBytes(rows));
}

}  // namespace lector
