/*
 * Paint compares each cell of a frame with the copy kept from the last one and appends the bytes
 * for the cells that differ. Such a cell goes through MoveTo, then AttributeSgr if its attribute
 * is not the pen's, then AppendGlyph. at_ and pen_ record where those bytes leave the terminal's
 * cursor and colours, so the output must reach the terminal whole and in order. Forget, a new
 * origin or a size notice clears known_, and the next Paint then starts from a cleared screen.
 */
#include "platform/frame_painter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace lector {

/* ===== Output encoding ===== */

namespace {

// PC colour number to ANSI colour number: the PC counts blue, green, red; ANSI red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Prefix 38 sets the foreground, 48 the background: 38 with 0xAA5500 gives "38;2;170;85;0".
std::string RgbParameters(int prefix, uint32_t rgb) {
  return std::to_string(prefix) + ";2;" + std::to_string((rgb >> 16) & 0xFF) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

// The terminal's rendition of one attribute byte.
struct Pen {
  std::string foreground;  // SGR parameters; empty on a monochrome display
  std::string background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// Attribute 0x1E is foreground 14 on background 1: "93" and "44" with sixteen colours, "33" and
// "44" plus bold with kAnsi8Bold.
Pen PenFor(uint8_t attribute, ColourDepth colours) {
  const int foreground = attribute & 0x0F;
  // Three bits only, since the top bit is blink; the index into kAnsiColour stays below 8.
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
      pen.foreground = std::to_string(30 + kAnsiColour[foreground & 0x07]);
      pen.background = std::to_string(40 + kAnsiColour[background]);
      pen.bold = (foreground & 0x08) != 0;
      break;
    case ColourDepth::kAnsi16:
      pen.foreground = std::to_string(foreground < 8 ? 30 + kAnsiColour[foreground]
                                                     : 90 + kAnsiColour[foreground - 8]);
      pen.background = std::to_string(40 + kAnsiColour[background]);
      break;
    case ColourDepth::kTrueColour:
      pen.foreground = RgbParameters(38, kVgaPalette[foreground]);
      pen.background = RgbParameters(48, kVgaPalette[background]);
      break;
  }
  return pen;
}

void AddParameter(std::string& sgr, std::string_view parameter) {
  if (!sgr.empty()) sgr += ';';
  sgr += parameter;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

std::string Csi(int n, char final) {
  std::string sequence = "\x1b[";
  // A missing count means 1 to the terminal, so one step right is just ESC [ C.
  if (n != 1) AppendNumber(sequence, n);
  sequence += final;
  return sequence;
}

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";

}  // namespace

TerminalProfile TerminalProfile::FromEnvironment(const char* term, const char* colorTerm,
                                                 const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colourName = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  const bool dumb = termName.empty() || termName == "dumb";
  // NO_COLOR counts only when not empty, and it wins over COLORTERM, which in turn wins over a
  // "linux" TERM.
  if (dumb || (noColor != nullptr && noColor[0] != '\0')) {
    profile.colours = ColourDepth::kMonochrome;
  } else if (colourName == "truecolor" || colourName == "24bit") {
    profile.colours = ColourDepth::kTrueColour;
  } else if (termName.starts_with("linux")) {
    profile.colours = ColourDepth::kAnsi8Bold;
  }
  // The Linux console takes another sequence for its cursor shape.
  profile.cursorShapes = !dumb && !termName.starts_with("linux");
  return profile;
}

TerminalProfile TerminalProfile::FromEnvironment() {
  return FromEnvironment(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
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
  const Pen next = PenFor(to, colours);
  std::string sgr;
  // The leading 0 switches everything off, so only what the new pen has on needs to follow.
  if (!from) {
    sgr = "0";
    // SGR reads an empty parameter as 0, a reset, so a monochrome pen's empty colours must be left
    // out.
    if (!next.foreground.empty()) AddParameter(sgr, next.foreground);
    if (!next.background.empty()) AddParameter(sgr, next.background);
    if (next.bold) AddParameter(sgr, "1");
    if (next.blink) AddParameter(sgr, "5");
    if (next.reverse) AddParameter(sgr, "7");
  } else {
    // Only differences are sent: 0x07 to 0x0F with kAnsi8Bold keeps colour 37 and sends just "1".
    // 22, 25 and 27 end bold, blink and reverse without touching the rest.
    const Pen last = PenFor(*from, colours);
    if (next.foreground != last.foreground) AddParameter(sgr, next.foreground);
    if (next.background != last.background) AddParameter(sgr, next.background);
    if (next.bold != last.bold) AddParameter(sgr, next.bold ? "1" : "22");
    if (next.blink != last.blink) AddParameter(sgr, next.blink ? "5" : "25");
    if (next.reverse != last.reverse) AddParameter(sgr, next.reverse ? "7" : "27");
  }
  // ESC [ m with no parameters would reset the pen instead of leaving it alone.
  if (sgr.empty()) return sgr;
  return "\x1b[" + sgr + "m";
}

std::string CursorMove(std::optional<std::pair<int, int>> from, int column, int row) {
  // The absolute move works from anywhere and is the one to beat. Coordinates of 1 are dropped
  // where they can be: row 5, column 1 is ESC [ 5 H, but row 1, column 5 still needs its row.
  std::string best = "\x1b[";
  if (row != 1 || column != 1) {
    AppendNumber(best, row);
    if (column != 1) {
      best += ';';
      AppendNumber(best, column);
    }
  }
  best += 'H';
  if (!from) return best;
  const auto [fromColumn, fromRow] = *from;
  std::vector<std::string> candidates;
  // From column 10 to 12 in row 5, ESC [ 2 C takes four bytes, ESC [ 12 G five and the absolute
  // move seven, so the step right wins.
  if (row == fromRow) {
    if (column > fromColumn) candidates.push_back(Csi(column - fromColumn, 'C'));
    if (column < fromColumn) candidates.push_back(Csi(fromColumn - column, 'D'));
    candidates.push_back(Csi(column, 'G'));
    if (column == 1) candidates.push_back("\r");
  } else if (column == fromColumn) {
    candidates.push_back(row > fromRow ? Csi(row - fromRow, 'B') : Csi(fromRow - row, 'A'));
  }
  // A line feed from the row above cannot scroll: that row is not the terminal's last.
  if (column == 1 && row == fromRow + 1) candidates.push_back("\r\n");
  for (const std::string& candidate : candidates) {
    if (candidate.size() < best.size()) best = candidate;
  }
  return best;
}

/* ===== Frame painter ===== */

void FramePainter::SetOrigin(int column, int row) {
  // shown_ is indexed by frame cell, so after a shift it no longer tells what stands at each
  // terminal position.
  if (column != originColumn_ || row != originRow_) known_ = false;
  originColumn_ = column;
  originRow_ = row;
}

// An empty optional differs from every value, so the next Paint sends pen, position and cursor
// state anew. shapeChanged_ stays, because a shape already sent must still be undone on leaving.
void FramePainter::Forget() {
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_.reset();
  cursorStyle_.reset();
}

void FramePainter::MoveTo(int column, int row, std::string& out) {
  if (at_ && at_->first == column && at_->second == row) return;
  out += CursorMove(at_, column, row);
  at_ = {column, row};
}

void FramePainter::Paint(const Frame& frame, std::string& out) {
  if (!known_) {
    // The reset comes before the erase so that a terminal which erases in the current background
    // uses its default one. Erasing does not move the cursor home, so its position stays unknown.
    out += kResetAndClear;
    pen_.reset();
    at_.reset();
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto index = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      const Cell& cell = frame.cells[index];
      // known_ is tested first because shown_ is stale without it; then every cell is written,
      // blanks included.
      if (known_ && shown_[index] == cell) continue;
      MoveTo(originColumn_ + column - 1, originRow_ + row - 1, out);
      if (pen_ != cell.attribute) {
        out += AttributeSgr(pen_, cell.attribute, profile_.colours);
        pen_ = cell.attribute;
      }
      AppendGlyph(out, cell.character);
      // After the last column a terminal as wide as the screen holds a pending wrap.
      if (column == kScreenColumns) {
        at_.reset();
      } else {
        // The glyph moved the cursor one cell right, so a changed neighbour needs no move: with
        // origin 1, column 5 leaves it at 6.
        at_ = {originColumn_ + column, originRow_ + row - 1};
      }
    }
  }
  shown_ = frame.cells;
  known_ = true;

  // The cursor is placed last, since writing cells drags it along.
  if (frame.cursorShape.Visible()) {
    MoveTo(originColumn_ + frame.cursorColumn - 1, originRow_ + frame.cursorRow - 1, out);
    // DECSCUSR 1 is a blinking block, 3 a blinking underline, as the PC's cursor blinks.
    const int lines = frame.cursorShape.endLine - frame.cursorShape.startLine + 1;
    const int style = lines >= 4 ? 1 : 3;
    if (profile_.cursorShapes && cursorStyle_ != style) {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
      cursorStyle_ = style;
      shapeChanged_ = true;
    }
    if (cursorVisible_ != true) out += kShowCursor;
    cursorVisible_ = true;
  } else {
    if (cursorVisible_ != false) out += kHideCursor;
    cursorVisible_ = false;
  }
}

void FramePainter::PaintSizeNotice(int columns, int rows, std::string& out) {
  static constexpr std::string_view kLines[] = {"Ventana demasiado pequeña",
                                                "Necesito al menos 80 x 25"};
  out += kResetAndClear;
  out += kHideCursor;
  // Ten rows put the lines on 5 and 6; with one row top is 1 and the loop stops after the first
  // line.
  const int top = std::max(1, (rows - 2) / 2 + 1);
  for (int i = 0; i < 2 && top + i <= rows; ++i) {
    // Cut to the width by characters, not bytes.
    std::string line;
    int width = 0;
    for (std::size_t pos = 0; pos < kLines[i].size();) {
      const std::size_t start = pos;
      DecodeUtf8(kLines[i], pos);
      // Tested before appending, so the character that would not fit is dropped whole; "ñ" is two
      // bytes but adds one to width.
      if (width == columns) break;
      line.append(kLines[i].substr(start, pos - start));
      ++width;
    }
    // In 40 columns the 25 characters of the second line start at column 8.
    out += CursorMove(std::nullopt, std::max(1, (columns - width) / 2 + 1), top + i);
    out += line;
  }
  // The notice has overwritten the frame, so the next Paint must repaint in full; the cursor is
  // recorded as hidden so that Paint shows it again if wanted.
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_ = false;
}

}  // namespace lector
