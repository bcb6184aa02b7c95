#include "terminal/terminal_codes.h"

#include <algorithm>
#include <array>
#include <iterator>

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

// A number's digits, spelt backwards from the end of a buffer; where the first is.
char* SpellNumber(char* end, int n) {
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return end;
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
    char* const end = std::end(digits);
    for (const char* digit = SpellNumber(end, n); digit != end; ++digit) bytes_[size_++] = *digit;
  }
  // CSI n final, or the control byte n times: a move takes that only where it is the shorter,
  // so a few times, and a whole move fits.
  void AddOp(Op op, int n) {
    const OpSpelling& spelling = SpellingOf(op);
    if (spelling.csi) {
      Add("\x1b[");
      if (n != 1) AddNumber(n);
    } else {
      for (int k = 1; k < n; ++k) bytes_[size_++] = spelling.byte;
    }
    bytes_[size_++] = spelling.byte;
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
  char digits[12];
  char* const end = std::end(digits);
  out.append(SpellNumber(end, n), end);
}

}  // namespace

void Append(std::string& out, Op op, int n) {
  const OpSpelling& spelling = SpellingOf(op);
  if (!spelling.csi) {
    out.append(static_cast<std::size_t>(n), spelling.byte);
    return;
  }
  Spelling spelt;
  spelt.AddOp(op, n);
  out += spelt.View();
}

// A line feed from a row above cannot scroll: that row is not the terminal's last.
void AppendDown(std::string& out, int rows) {
  Append(out, DownOp(rows), rows);
}

std::string CursorStyle(int style) {
  std::string sequence = "\x1b[";
  AppendNumber(sequence, style);
  return sequence + " q";
}

void AppendGlyph(std::string& out, uint8_t character) {
  const Utf8Glyph& glyph = kUtf8Glyphs[character];
  out.append(glyph.bytes.data(), glyph.size);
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

std::size_t GlyphBytes(uint8_t character) {
  return kUtf8Glyphs[character].size;
}

std::size_t CursorMoveBytes(std::optional<std::pair<int, int>> from, int column, int row) {
  return CheapestMove(from, column, row).bytes;
}

void AppendMove(std::string& out, const Move& move, int column, int row) {
  // Spelt whole, then appended once: a move goes out between most runs of a frame.
  Spelling spelt;
  if (move.absolute) {
    spelt.Add("\x1b[");
    if (row != 1 || column != 1) {
      spelt.AddNumber(row);
      if (column != 1) {
        spelt.Add(";");
        spelt.AddNumber(column);
      }
    }
    spelt.Add("H");
  } else {
    if (move.returnFirst) spelt.Add("\r");
    if (move.rows != 0) spelt.AddOp(move.vertical, move.rows);
    if (move.columns != 0) spelt.AddOp(move.across, move.columns);
  }
  out += spelt.View();
}

void AppendCursorMove(std::string& out, std::optional<std::pair<int, int>> from, int column,
                      int row) {
  AppendMove(out, CheapestMove(from, column, row), column, row);
}

}  // namespace lector
