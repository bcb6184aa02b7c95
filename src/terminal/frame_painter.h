// The frame painter: the previous frame and the next one to the bytes that turn a terminal
// from one into the other. Pure: frames and a profile in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_device.h"
#include "terminal/terminal_moves.h"
#include "terminal/terminal_profile.h"

namespace lector {

// What the terminal shows and the bytes that turn it into the next frame. Changed cells, and
// between them whichever is shorter: a move, or rewriting the unchanged cells. Where the
// terminal has back-colour erase, blanks are alike by their background, a row's blank end is
// erased with CSI K, a run of blanks within a row with CSI n X where the terminal has that too,
// and a repaint clears to the commonest blank; where it repeats, runs of one character it
// repeats go out as CSI n b; where it waits to wrap, a row written to its last column goes on
// into the next.
class FramePainter {
 public:
  explicit FramePainter(TerminalProfile profile) : profile_(profile) {}

  // Centres the frame on a terminal of this size, at least the frame's. Erasing fills up to
  // the terminal's edge, so rows are erased only where the frame reaches the right edge, and a
  // repaint clears in colour only where it covers the terminal: margins keep the terminal's
  // own background.
  void FitTo(int columns, int rows);
  // The terminal cell of the frame's top left, from (1, 1).
  std::pair<int, int> Origin() const { return {originColumn_, originRow_}; }
  // The terminal's contents are unknown (new, resized, resumed): the next Paint clears and
  // writes every cell that the clear did not leave right.
  void Forget();
  void Paint(const Frame& frame, std::string& out);
  // A short notice in place of the screen, for a terminal smaller than 80 x 25.
  void PaintSizeNotice(int columns, int rows, std::string& out);
  // Whether a cursor shape was set, so that leaving must restore the user's.
  bool ShapeChanged() const { return shapeChanged_; }
  // Where the last painting left the terminal, where known: the pen, and the cursor in terminal
  // cells (column 0: past the last column). What a bound of the next painting starts from.
  std::optional<uint8_t> Pen() const { return pen_; }
  std::optional<std::pair<int, int>> Cursor() const { return at_; }

 private:
  class Writer;
  // A writer's state, all that decides what the next bytes are: a row painted from equal
  // states goes out alike. Plain numbers, -1 for not known, as the state changes at every cell.
  struct PaintState {
    int pen = -1;
    int column = -1;  // the cursor, in terminal cells; -1: anywhere
    int row = -1;
    int last = -1;  // the character a repeat copies: the one just written
    int repeats = 0;
    bool repeatShort = false;  // the run's last cell is next to the last column
    bool operator==(const PaintState&) const = default;
  };
  using Row = const Cell*;  // a row of the next frame, 0-based by column
  // Terminal columns from one to another of a terminal row, where a row's painting may begin;
  // from 0: nowhere.
  struct Span {
    int from = 0;
    int to = 0;
    int row = 0;
    bool operator==(const Span&) const = default;
  };
  // The cells of a row that the terminal does not show as the frame has them.
  struct RowChanges {
    std::array<bool, kScreenColumns> cells{};
    int first = 0;  // the first changed column; 0 where the row is as shown
    // The first changed cell of the row's end that is blank on one background, 0 for none,
    // and where that end begins: erasing from anywhere between may beat writing the rest.
    int erase = 0;
    int erasable = kScreenColumns + 1;
  };
  // A row as the top-down order painted it: the round order copies it where it enters alike.
  struct Painted {
    PaintState entry;
    PaintState exit;
    Span next;
    std::size_t begin = 0;  // its bytes, from the painting's first
    std::size_t end = 0;
  };
  using PaintedRows = std::array<Painted, kScreenRows>;

  // Clears a terminal whose contents are not known; true where every cell must then be written.
  bool ClearUnknown(const Frame& frame, std::string& out);
  // The rows in the cheaper of two orders, the pen and the cursor left where the bytes leave
  // them.
  void PaintRows(const Frame& frame, bool everyCell, std::string& out);
  // Where the next row with changes after `row`, up to `last` (round past the bottom), begins.
  Span NextPlace(int row, int last) const;
  PaintState PaintTopDown(const Frame& frame, PaintState start, PaintedRows& rows,
                          std::string& out) const;
  // The rows from `first` round, in roundScratch_, where they come to fewer bytes than
  // topDown's; the state they leave.
  std::optional<PaintState> PaintRound(const Frame& frame, int first, PaintState start,
                                       const PaintedRows& rows, std::string_view topDown);
  void PlaceCursor(const Frame& frame, std::string& out);
  void MoveTo(int column, int row, std::string& out);
  bool LooksSame(const Cell& shown, const Cell& wanted) const;
  Cell ToWrite(const Cell& wanted, std::optional<uint8_t> pen) const;
  void FindChanges(const Frame& frame, bool everyCell, int row, RowChanges& changes) const;
  // The cells of a row that differ from the shown row's flagged; the first such column, or 0.
  int MarkChanges(Row cells, Row shown, bool* changed) const;
  // Next: where the next row with changes begins.
  void PaintRow(Writer& writer, const Frame& frame, int row, const RowChanges& changes,
                Span next) const;
  // False, and the writer left part way, where the cells come to more than `most` bytes.
  // Next: where the next row may begin.
  bool PaintRuns(Writer& writer, Row cells, const RowChanges& changes, int row, int from, int to,
                 Span next, std::size_t most = SIZE_MAX) const;
  // The least bytes from the cursor to where the next row may begin.
  static std::size_t MoveBytesTo(std::optional<std::pair<int, int>> at, Span next);
  // Where Reach brings the cursor: a column from lowest to column of the row, the cells before
  // it shown as the frame has them. glyphNext: a glyph is written there next, not an erase.
  // Next: where the cursor goes after, where it stays for an erase; that move is counted.
  struct Target {
    int row;
    int lowest;
    int column;
    bool glyphNext;
    Span next;
  };
  // A way there: bytes that bring the cursor to a column of the row, then the cells from there
  // rewritten up to the target. Ways are priced by length; only the one taken is spelt.
  enum class Landing { kMove, kDown, kReturnDown, kWrap };
  struct Way {
    Landing landing;
    std::size_t bytes;
    int landingColumn;  // frame column
    Move move{};        // kMove's, as priced: spelt as it is if taken
  };
  using Ways = std::array<Way, 6>;
  void Reach(Writer& writer, Row cells, const Target& target) const;
  std::size_t FindWays(const Writer& writer, const Target& target, Ways& ways) const;
  std::size_t CheapestWay(const Writer& writer, Row cells, const Target& target, const Ways& ways,
                          std::size_t count) const;
  void TakeWay(Writer& writer, Row cells, const Target& target, const Way& way) const;
  void Rewrite(Writer& writer, Row cells, int from, int lowest) const;
  std::pair<int, int> LandingAt(const Way& way, int row) const;
  bool Carried(const Writer& writer, Row cells, const Way& way, int lowest) const;
  // From the cursor's frame column `from` to lowest by rewriting the cells between;
  // false where a move is shorter.
  bool RewriteShortGap(Writer& writer, Row cells, int from, int lowest) const;
  void PaintCell(Writer& writer, Row cells, int row, int column) const;
  // The last changed cell of the run of erasable blanks alike from column to at most `to`.
  int BlankRunEnd(Row cells, const bool* changed, int column, int to) const;
  // CSI n X over the run, from the cursor at its start; the cursor stays there.
  void EraseCharacters(Writer& writer, Row cells, int column, int last) const;
  // A run from the cursor at its start, written or erased, whichever is shorter. After: where
  // the next row may begin, where the row's changes end with the run.
  void PaintBlankRun(Writer& writer, Row cells, const bool* changed, int row, int column, int last,
                     int to, Span after) const;
  void EraseFrom(Writer& writer, Row cells, int row, int lowest, int column, Span next) const;
  uint8_t CommonestBlank(const Frame& frame) const;
  // The first row with a change that begins in the pen's attribute, when rows with changes
  // come before it; 0 otherwise.
  int RowStartingInPen(const Frame& frame) const;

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
  std::string roundScratch_;  // the second row order, kept for its room
  // A row's erase, spelt aside while the cells are tried against it.
  mutable std::string eraseScratch_;
  std::array<RowChanges, kScreenRows> changes_{};
};

}  // namespace lector
