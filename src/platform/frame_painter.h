// The frame painter: the previous frame and the next one to the bytes that turn a terminal
// from one into the other. Pure: it knows no descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/console_device.h"

namespace lector {

// kAnsi8Bold: eight colours, the bright foregrounds through bold, as the Linux console takes
// them.
enum class ColourDepth { kMonochrome, kAnsi8Bold, kAnsi16, kTrueColour };

// What the terminal can show, as its environment declares it.
struct TerminalProfile {
  ColourDepth colours = ColourDepth::kAnsi16;
  bool cursorShapes = true;      // understands DECSCUSR (CSI n SP q)
  bool backColourErase = false;  // erasing fills with the pen's background (terminfo's bce)
  bool repeat = false;           // repeats the last character with CSI n b (terminfo's rep)

  // From TERM, COLORTERM and NO_COLOR; a null pointer is an unset variable.
  static TerminalProfile FromEnvironment(const char* term, const char* colorTerm,
                                         const char* noColor);
  // And erase and repeat from the terminfo entry of TERM.
  static TerminalProfile FromEnvironment();
};

// The UTF-8 a cell's CP437 byte shows as.
void AppendGlyph(std::string& out, uint8_t character);

// The SGR sequence that changes the terminal's pen from one attribute byte to another; from
// nullopt (pen unknown) it sets everything. Empty when nothing visible changes.
std::string AttributeSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours);

// The shortest cursor move from a known terminal position (1-based), or from anywhere. A known
// position with column 0 is a row whose last column was just written: the column is unknown
// (a wrap may be pending). Output is raw, so a line feed keeps the column; a backspace is the
// shortest step left.
std::string CursorMove(std::optional<std::pair<int, int>> from, int column, int row);

// What the terminal shows and the bytes that turn it into the next frame. Changed cells, and
// between them whichever is shorter: a move, or rewriting the unchanged cells. Where the
// terminal has back-colour erase, blanks are alike by their background, a row's blank end is
// erased with CSI K and a repaint clears to the commonest blank; where it repeats, runs of one
// character go out as CSI n b.
class FramePainter {
 public:
  explicit FramePainter(TerminalProfile profile) : profile_(profile) {}

  // Centres the frame on a terminal of this size, at least the frame's. Erasing fills up to
  // the terminal's edge, so rows are erased only where the frame reaches the right edge, and a
  // repaint clears in colour only where it covers the terminal: margins keep the terminal's
  // own background.
  void FitTo(int columns, int rows);
  // The terminal's contents are unknown (new, resized, resumed): the next Paint clears and
  // writes every cell that the clear did not leave right.
  void Forget();
  void Paint(const Frame& frame, std::string& out);
  // A short notice in place of the screen, for a terminal smaller than 80 x 25.
  void PaintSizeNotice(int columns, int rows, std::string& out);
  // Whether a cursor shape was set, so that leaving must restore the user's.
  bool ShapeChanged() const { return shapeChanged_; }

 private:
  class Writer;
  using Row = const Cell*;  // a row of the next frame, 0-based by column

  void MoveTo(int column, int row, std::string& out);
  bool LooksSame(const Cell& shown, const Cell& wanted) const;
  Cell ToWrite(const Cell& wanted, std::optional<uint8_t> pen) const;
  void PaintRow(Writer& writer, const Frame& frame, int row, bool everyCell) const;
  void PaintRuns(Writer& writer, Row cells, const bool* changed, int row, int from, int to) const;
  // Brings the cursor to a column from lowest to column of the row, the cells before it
  // shown as the frame has them.
  void Reach(Writer& writer, Row cells, int row, int lowest, int column) const;
  void EraseFrom(Writer& writer, Row cells, int row, int lowest, int column) const;
  uint8_t CommonestBlank(const Frame& frame) const;
  // The first row with a change that begins in the pen's attribute, when rows with changes
  // come before it; 0 otherwise.
  int RowStartingInPen(const Frame& frame, bool everyCell) const;

  TerminalProfile profile_;
  int originColumn_ = 1;
  int originRow_ = 1;
  bool reachesRightEdge_ = true;
  bool coversTerminal_ = true;
  bool known_ = false;
  ScreenCells shown_{};
  std::optional<uint8_t> pen_;
  std::optional<std::pair<int, int>> at_;  // terminal cursor, in terminal cells (CursorMove)
  std::optional<bool> cursorVisible_;
  std::optional<int> cursorStyle_;
  bool shapeChanged_ = false;
};

}  // namespace lector
