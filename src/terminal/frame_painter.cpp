#include "terminal/frame_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/cp437.h"
#include "terminal/terminal_charset.h"
#include "terminal/terminal_codes.h"

namespace lector {

namespace {

// Fewer blanks than this are written, as any erase costs more.
constexpr int kShortestErased = 5;

// Whether enough blanks to erase begin at a column: to be weighed, not written outright.
bool BlanksBegin(const Cell* cells, int column, int to) {
  if (column + kShortestErased - 1 > to) return false;
  for (int k = column; k < column + kShortestErased; ++k) {
    if (!IsBlank(cells[k - 1].character)) return false;
  }
  return true;
}

// The changed cells from one column to another.
std::size_t ChangedCells(const bool* changed, int from, int to) {
  std::size_t count = 0;
  for (int k = from; k <= to; ++k) count += changed[k - 1] ? 1 : 0;
  return count;
}

// Rewriting more unchanged cells than this never beats a move, save through a repeat.
constexpr int kLongestRewrite = 16;

// Blanks that show alike where erasing fills with the pen's background: by their key alone.
// Nothing but compares, which the compiler joins without a branch, so that a loop over a row's
// cells is done many at a time.
constexpr bool BlanksAlike(Cell shown, Cell wanted, ColourDepth colours) {
  return IsBlank(wanted.character) && IsBlank(shown.character) &&
         BlankKey(shown.attribute, colours) == BlankKey(wanted.attribute, colours);
}

// A blank's key tells only a monochrome display from one in colour, so one colour depth stands
// for every other in the row compare below.
static_assert([] {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto a = static_cast<uint8_t>(attribute);
    const int key = BlankKey(a, ColourDepth::kAnsi16);
    if (BlankKey(a, ColourDepth::kAnsi8Bold) != key ||
        BlankKey(a, ColourDepth::kTrueColour) != key) {
      return false;
    }
  }
  return true;
}());

bool LooksAlike(const Cell& shown, const Cell& wanted, const TerminalProfile& profile) {
  if (shown == wanted) return true;
  // Most cells that differ are not blanks: that is looked at first.
  return IsBlank(wanted.character) && profile.backColourErase &&
         BlanksAlike(shown, wanted, profile.colours);
}

// The common gap, a blank or two between words in the pen's colours: rewritten, it is shorter
// than any move. Its bytes, 0 where it is not such a gap.
std::size_t ShortGapBytes(const Cell* cells, int from, int lowest, int pen,
                          const TerminalProfile& profile) {
  if (from >= lowest || lowest - from > 2 || pen < 0) return 0;
  std::size_t bytes = 0;
  for (int k = from; k < lowest; ++k) {
    const Cell cell = cells[k - 1];
    // As ToWrite has it: in the pen, or a blank that looks the same in it.
    if (cell.attribute != pen &&
        !LooksAlike(Cell{cell.character, static_cast<uint8_t>(pen)}, cell, profile)) {
      return 0;
    }
    bytes += GlyphsOf(profile)[cell.character].size;
  }
  return bytes < Cost(Op::kRight, lowest - from) ? bytes : 0;
}

// Each cell of a row against the one shown, flagged where it does not look alike (LooksAlike);
// the first changed column, or 0.
template <bool kBlanksAlike, ColourDepth kColours>
int MarkChangedCells(const Cell* cells, const Cell* shown, bool* changed) {
  for (int k = 0; k < kScreenColumns; ++k) {
    const bool same =
        (cells[k].character == shown[k].character) & (cells[k].attribute == shown[k].attribute);
    changed[k] = !(same | (kBlanksAlike && BlanksAlike(shown[k], cells[k], kColours)));
  }
  const bool* first = std::find(changed, changed + kScreenColumns, true);
  return first == changed + kScreenColumns ? 0 : static_cast<int>(first - changed) + 1;
}

}  // namespace

// The terminal's state while a frame goes out: pen, cursor, and a run of one character held
// back to go out as a repeat. A trial copy only counts, to try one way against another.
class FramePainter::Writer {
 public:
  using Position = std::optional<std::pair<int, int>>;
  using State = PaintState;
  static State Start(std::optional<uint8_t> pen, Position at) {
    return {pen ? *pen : -1, at ? at->first : -1, at ? at->second : -1, -1, 0, false};
  }
  // Where a writer was, to go back to when a way tried for real loses.
  struct Mark {
    State state;
    std::size_t bytes;
    std::size_t written;
  };

  Writer(const TerminalProfile& profile, State state, std::string* out)
      : profile_(profile), glyphs_(&GlyphsOf(profile)), state_(state), out_(out) {}

  Writer Trial() const {
    Writer copy = *this;
    copy.out_ = nullptr;
    return copy;
  }
  std::size_t Bytes() const { return bytes_ + RepeatBytes(); }
  // The bytes, less those of a run still held back for a repeat.
  std::size_t SettledBytes() const { return bytes_; }
  std::optional<uint8_t> Pen() const {
    if (state_.pen < 0) return std::nullopt;
    return static_cast<uint8_t>(state_.pen);
  }
  Position At() const {
    if (state_.column < 0) return std::nullopt;
    return std::pair{state_.column, state_.row};
  }
  bool PenIs(uint8_t attribute) const { return state_.pen == attribute; }
  bool AtCell(int column, int row) const { return state_.column == column && state_.row == row; }
  const State& Now() const { return state_; }

  Mark Here() const { return {state_, bytes_, out_ != nullptr ? out_->size() : 0}; }
  void Undo(const Mark& mark) {
    state_ = mark.state;
    bytes_ = mark.bytes;
    if (out_ != nullptr) out_->resize(mark.written);
  }
  // Bytes that some writer wrote from this one's state, and the state they left it in.
  void Replay(std::string_view bytes, const State& after) {
    bytes_ += bytes.size();
    if (out_ != nullptr) out_->append(bytes);
    state_ = after;
  }

  // A cell at the cursor, in the frame's column; after the row's last column the cursor's
  // column is unknown.
  // Whether the cell, put next, goes into the run a repeat carries.
  bool Continues(const Cell& cell) const {
    return state_.last == cell.character && state_.pen == cell.attribute && Repeats(cell.character);
  }
  void Put(const Cell& cell, int column) {
    if (Continues(cell)) {
      ++state_.repeats;
      state_.repeatShort = column == kScreenColumns - 1;
    } else {
      if (state_.repeats != 0) FlushRepeat();
      if (state_.pen != cell.attribute) SetPen(cell.attribute);
      EmitGlyph(cell.character);
      state_.last = cell.character;
    }
    state_.column = column == kScreenColumns ? 0 : state_.column + 1;
  }
  // Changed cells from the cursor at `column` on, while each is in the pen and no repeat may
  // carry it, and, where blanks are erased, none begins enough blanks to erase: their glyphs go
  // out at once, as most of a page's text does. The column after the last one written.
  int PutInPen(Row cells, const bool* changed, int column, int to, bool blanksWeighed) {
    if (state_.repeats != 0) return column;
    std::array<char, kScreenColumns * 3> glyphs;
    std::size_t size = 0;
    // In locals: the glyphs' bytes may alias the state.
    const int pen = state_.pen;
    const bool repeats = profile_.repeat != Repeat::kNone;
    int last = state_.last;
    int k = column;
    for (; k <= to; ++k) {
      if (!changed[k - 1]) {
        // Reach from here to the next change rewrites a short gap first, whatever comes next.
        const int gap = ShortGap(cells, changed, k, to, last);
        if (gap == 0) break;
        for (const int end = k + gap; k < end; ++k) {
          const Utf8Glyph& glyph = (*glyphs_)[cells[k - 1].character];
          std::memcpy(&glyphs[size], glyph.bytes.data(), glyph.bytes.size());
          size += glyph.size;
          last = cells[k - 1].character;
        }
      }
      const Cell cell = cells[k - 1];
      if (cell.attribute != pen || (repeats && cell.character == last && Repeats(cell.character)) ||
          (blanksWeighed && IsBlank(cell.character) && BlanksBegin(cells, k, to))) {
        break;
      }
      const Utf8Glyph& glyph = (*glyphs_)[cell.character];
      std::memcpy(&glyphs[size], glyph.bytes.data(), glyph.bytes.size());
      size += glyph.size;
      last = cell.character;
    }
    state_.last = last;
    bytes_ += size;
    if (out_ != nullptr) out_->append(glyphs.data(), size);
    if (k > column) state_.column = k - 1 == kScreenColumns ? 0 : state_.column + (k - column);
    return k;
  }
  // The cells of a short gap from `column` that Put would write as glyphs, the next change
  // after them up to `to`; 0 where there is no such gap.
  int ShortGap(Row cells, const bool* changed, int column, int to, int last) const {
    int next = column;
    while (next <= to && next < column + 3 && !changed[next - 1]) ++next;
    if (next > to || !changed[next - 1] ||
        ShortGapBytes(cells, column, next, state_.pen, profile_) == 0) {
      return 0;
    }
    for (int k = column; k < next; ++k) {
      if (cells[k - 1].character == last && Repeats(cells[k - 1].character)) return 0;
      last = cells[k - 1].character;
    }
    return next - column;
  }
  void SetPen(uint8_t attribute) {
    if (state_.pen == attribute) return;
    FlushRepeat();
    if (out_ != nullptr) {
      const std::size_t before = out_->size();
      AppendAttributeSgr(*out_, Pen(), attribute, profile_.colours);
      bytes_ += out_->size() - before;
    } else {
      bytes_ += AttributeSgrBytes(Pen(), attribute, profile_.colours);
    }
    state_.last = -1;
    state_.pen = attribute;
  }
  // A sequence that leaves the cursor at the given place.
  void Control(std::string_view bytes, Position at) {
    FlushRepeat();
    Emit(bytes);
    state_.last = -1;
    state_.column = at ? at->first : -1;
    state_.row = at ? at->second : -1;
  }
  // The same, priced only: a trial's way that may not be taken.
  void Control(std::size_t bytes, Position at) {
    FlushRepeat();
    bytes_ += bytes;
    state_.last = -1;
    state_.column = at ? at->first : -1;
    state_.row = at ? at->second : -1;
  }
  // The same, spelt by `spell` only where bytes are written: a trial counts `bytes`.
  template <typename Spell>
  void Control(std::size_t bytes, Position at, const Spell& spell) {
    FlushRepeat();
    if (out_ != nullptr) {
      const std::size_t before = out_->size();
      spell(*out_);
      bytes = out_->size() - before;
    }
    bytes_ += bytes;
    state_.last = -1;
    state_.column = at ? at->first : -1;
    state_.row = at ? at->second : -1;
  }
  void Finish() { FlushRepeat(); }

 private:
  std::size_t Utf8Bytes(uint8_t character) const { return (*glyphs_)[character].size; }
  bool Repeats(uint8_t character) const {
    return RepeatsGlyph(profile_.repeat, Utf8Bytes(character));
  }

  // libvterm takes a repeat that ends next to the last column as ending on it: such a run's
  // last cell goes out as its glyph after the sequence.
  int Repeated() const { return state_.repeatShort ? state_.repeats - 1 : state_.repeats; }
  std::size_t GlyphsBytes() const {
    return static_cast<std::size_t>(state_.repeats) * Utf8Bytes(static_cast<uint8_t>(state_.last));
  }
  std::size_t SequenceBytes() const {
    if (Repeated() == 0) return SIZE_MAX;
    return Cost(Op::kRepeat, Repeated()) +
           (state_.repeatShort ? Utf8Bytes(static_cast<uint8_t>(state_.last)) : 0);
  }
  // The repeated glyphs written out, against the repeat sequence: the shorter goes.
  std::size_t RepeatBytes() const {
    if (state_.repeats == 0) return 0;
    return std::min(SequenceBytes(), GlyphsBytes());
  }
  void FlushRepeat() {
    if (state_.repeats == 0) return;
    if (SequenceBytes() < GlyphsBytes()) {
      bytes_ += Cost(Op::kRepeat, Repeated());
      if (out_ != nullptr) Append(*out_, Op::kRepeat, Repeated());
      if (state_.repeatShort) EmitGlyph(static_cast<uint8_t>(state_.last));
    } else {
      for (int k = 0; k < state_.repeats; ++k) EmitGlyph(static_cast<uint8_t>(state_.last));
    }
    state_.repeats = 0;
    state_.repeatShort = false;
  }
  // A trial only counts, so it builds no UTF-8.
  void EmitGlyph(uint8_t character) {
    const Utf8Glyph& glyph = (*glyphs_)[character];
    bytes_ += glyph.size;
    if (out_ == nullptr) return;
    if (glyph.size == 1) {
      out_->push_back(glyph.bytes[0]);
    } else {
      out_->append(glyph.bytes.data(), glyph.size);
    }
  }
  void Emit(std::string_view bytes) {
    bytes_ += bytes.size();
    if (out_ != nullptr) out_->append(bytes);
  }

  const TerminalProfile& profile_;
  const GlyphTable* glyphs_;  // in the terminal's charset
  State state_;
  std::size_t bytes_ = 0;
  std::string* out_;  // null: counting only
};

void FramePainter::FitTo(int columns, int rows) {
  const int column = (columns - kScreenColumns) / 2 + 1;
  const int row = (rows - kScreenRows) / 2 + 1;
  if (column != originColumn_ || row != originRow_) known_ = false;
  originColumn_ = column;
  originRow_ = row;
  reachesRightEdge_ = columns == kScreenColumns;
  coversTerminal_ = reachesRightEdge_ && rows == kScreenRows;
}

void FramePainter::Forget() {
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_.reset();
  cursorStyle_.reset();
}

void FramePainter::MoveTo(int column, int row, std::string& out) {
  if (at_ && at_->first == column && at_->second == row) return;
  AppendCursorMove(out, at_, column, row);
  at_ = {column, row};
}

inline bool FramePainter::LooksSame(const Cell& shown, const Cell& wanted) const {
  return LooksAlike(shown, wanted, profile_);
}

Cell FramePainter::ToWrite(const Cell& wanted, std::optional<uint8_t> pen) const {
  if (pen == wanted.attribute) return wanted;
  if (pen && LooksSame(Cell{wanted.character, *pen}, wanted)) return Cell{wanted.character, *pen};
  return wanted;
}

bool FramePainter::RewriteShortGap(Writer& writer, Row cells, int from, int lowest) const {
  const int pen = writer.Now().pen;
  if (from < 1 || ShortGapBytes(cells, from, lowest, pen, profile_) == 0) return false;
  for (int k = from; k < lowest; ++k) {
    writer.Put(Cell{cells[k - 1].character, static_cast<uint8_t>(pen)}, k);
  }
  return true;
}

std::size_t FramePainter::MoveBytesTo(std::optional<std::pair<int, int>> at, Span next) {
  if (next.from == 0) return 0;
  if (at && at->first >= next.from && at->first <= next.to) {
    return CursorMoveBytes(at, at->first, next.row);
  }
  const std::size_t toFirst = CursorMoveBytes(at, next.from, next.row);
  // Mostly the span is one cell: the row's first change, with no erase before it.
  if (next.to == next.from) return toFirst;
  return std::min(toFirst, CursorMoveBytes(at, next.to, next.row));
}

void FramePainter::Reach(Writer& writer, Row cells, const Target& target) const {
  const Writer::Position at = writer.At();
  if (at && at->second == originRow_ + target.row - 1 && at->first > 0) {
    const int from = at->first - originColumn_ + 1;
    if (from >= target.lowest && from <= target.column) return;
    if (RewriteShortGap(writer, cells, from, target.lowest)) return;
  }
  Ways ways;
  const std::size_t count = FindWays(writer, target, ways);
  TakeWay(writer, cells, target, ways[CheapestWay(writer, cells, target, ways, count)]);
}

std::size_t FramePainter::FindWays(const Writer& writer, const Target& target, Ways& ways) const {
  const int terminalRow = originRow_ + target.row - 1;
  const Writer::Position at = writer.At();
  std::size_t count = 0;
  const auto move = [&](int column) {
    const Move way = CheapestMove(at, originColumn_ + column - 1, terminalRow);
    ways[count++] = {Landing::kMove, way.bytes, column, way};
  };
  move(target.column);
  if (target.lowest != target.column) move(target.lowest);
  // Where the cursor stays, straight above where the next row may begin may be cheaper.
  const Span next = target.next;
  if (const int above = std::min(next.to - originColumn_ + 1, target.column);
      next.from != 0 && above > target.lowest && above < target.column &&
      above >= next.from - originColumn_ + 1) {
    move(above);
  }
  if (!at) return count;
  const auto [fromColumn, fromRow] = *at;
  const std::size_t down = fromRow < terminalRow ? DownBytes(terminalRow - fromRow) : 0;
  if (fromRow <= terminalRow) {
    if (fromColumn > 0) ways[count++] = {Landing::kDown, down, fromColumn - originColumn_ + 1};
    ways[count++] = {Landing::kReturnDown, 1 + down, 2 - originColumn_};
  }
  // A glyph after the last column goes to the next row's first: free, where a glyph comes
  // first. The row above is never the terminal's last, so nothing scrolls.
  if (profile_.pendingWrap && reachesRightEdge_ && fromColumn == 0 && fromRow + 1 == terminalRow &&
      (target.glyphNext || target.lowest > 1)) {
    ways[count++] = {Landing::kWrap, 0, 1};
  }
  return count;
}

void FramePainter::Rewrite(Writer& writer, Row cells, int from, int lowest) const {
  for (int k = from; k < lowest; ++k) writer.Put(ToWrite(cells[k - 1], writer.Pen()), k);
}

std::pair<int, int> FramePainter::LandingAt(const Way& way, int row) const {
  return {originColumn_ + way.landingColumn - 1, originRow_ + row - 1};
}

// Staying, a long gap of the run a repeat carries costs a digit at most.
bool FramePainter::Carried(const Writer& writer, Row cells, const Way& way, int lowest) const {
  if (way.bytes != 0 || way.landing != Landing::kDown) return false;
  for (int k = way.landingColumn; k < lowest; ++k) {
    if (!writer.Continues(ToWrite(cells[k - 1], writer.Pen()))) return false;
  }
  return true;
}

std::size_t FramePainter::CheapestWay(const Writer& writer, Row cells, const Target& target,
                                      const Ways& ways, std::size_t count) const {
  // The next glyph's pen, where it changes: the same for every way that rewrites nothing.
  std::optional<std::size_t> penBytes;
  const auto penChange = [&] {
    if (!penBytes) {
      const uint8_t attribute = ToWrite(cells[target.column - 1], writer.Pen()).attribute;
      penBytes = !target.glyphNext || writer.PenIs(attribute)
                     ? 0
                     : AttributeSgrBytes(writer.Pen(), attribute, profile_.colours);
    }
    return *penBytes;
  };
  std::size_t best = 0;
  std::size_t bestBytes = SIZE_MAX;
  const std::size_t base = writer.Bytes();
  const int lowest = target.lowest;
  for (std::size_t i = 0; i < count; ++i) {
    const Way& way = ways[i];
    const int from = way.landingColumn;
    if (from < 1 || from > target.column) continue;
    if (lowest - from > kLongestRewrite && !Carried(writer, cells, way, lowest)) continue;
    // Each cell rewritten takes a byte at least, save where a repeat may carry it; the first
    // after a landing is written all the same. A way no shorter than the best is not tried.
    const auto rewritten = static_cast<std::size_t>(std::max(0, lowest - from));
    const std::size_t least =
        base + way.bytes +
        (profile_.repeat == Repeat::kNone ? rewritten : (way.bytes != 0 && rewritten != 0 ? 1 : 0));
    if (least >= bestBytes) continue;
    std::size_t bytes = 0;
    if (rewritten == 0) {
      bytes = least + penChange() + MoveBytesTo(LandingAt(way, target.row), target.next);
    } else {
      Writer trial = writer.Trial();
      // Staying put must not end a run that a repeat may carry on.
      if (way.bytes != 0 || way.landing == Landing::kWrap) {
        trial.Control(way.bytes, LandingAt(way, target.row));
      }
      Rewrite(trial, cells, from, lowest);
      // A way that rewrites in the next glyph's pen saves that pen's change after.
      if (target.glyphNext) trial.SetPen(ToWrite(cells[target.column - 1], trial.Pen()).attribute);
      bytes = trial.Bytes() + MoveBytesTo(trial.At(), target.next);
    }
    if (bytes < bestBytes) {
      best = i;
      bestBytes = bytes;
    }
  }
  return best;
}

void FramePainter::TakeWay(Writer& writer, Row cells, const Target& target, const Way& way) const {
  const Writer::Position at = writer.At();
  // Named, not bound: a lambda below takes them, which structured bindings cannot be everywhere.
  const std::pair<int, int> landing = LandingAt(way, target.row);
  const int column = landing.first;
  const int row = landing.second;
  if (way.landing == Landing::kWrap) {
    writer.Control(std::string_view(), std::pair{column, row});
  } else if (way.bytes != 0) {
    writer.Control(way.bytes, std::pair{column, row}, [&](std::string& out) {
      if (way.landing == Landing::kMove) {
        AppendMove(out, way.move, column, row);
        return;
      }
      if (way.landing == Landing::kReturnDown) out += '\r';
      if (at->second < row) AppendDown(out, row - at->second);
    });
  }
  Rewrite(writer, cells, way.landingColumn, target.lowest);
}

inline void FramePainter::PaintCell(Writer& writer, Row cells, int row, int column) const {
  // Mostly the cursor is there already, after the cell before.
  if (!writer.AtCell(originColumn_ + column - 1, originRow_ + row - 1)) {
    Reach(writer, cells, {row, column, column, true, Span{}});
  }
  const Cell& cell = cells[column - 1];
  writer.Put(writer.PenIs(cell.attribute) ? cell : ToWrite(cell, writer.Pen()), column);
}

int FramePainter::BlankRunEnd(Row cells, const bool* changed, int column, int to) const {
  // Only where blanks are erased, so with back-colour erase: alike by their background.
  const int key = BlankKey(cells[column - 1].attribute, profile_.colours);
  int last = 0;
  for (int k = column; k <= to && Erasable(cells[k - 1], profile_.colours) &&
                       BlankKey(cells[k - 1].attribute, profile_.colours) == key;
       ++k) {
    if (changed[k - 1]) last = k;
  }
  return last;
}

void FramePainter::EraseCharacters(Writer& writer, Row cells, int column, int last) const {
  writer.SetPen(ErasePen(writer.Pen(), cells[column - 1].attribute, profile_.colours));
  writer.Control(Cost(Op::kEraseCharacters, last - column + 1), writer.At(),
                 [&](std::string& out) { Append(out, Op::kEraseCharacters, last - column + 1); });
}

void FramePainter::PaintBlankRun(Writer& writer, Row cells, const bool* changed, int row,
                                 int column, int last, int to, Span after) const {
  // The erase leaves the cursor at the run's start: both ways are priced up to the next change
  // written, which the erase must move to, or to where the next row may begin.
  int next = last + 1;
  while (next <= to && !changed[next - 1]) ++next;
  Writer erased = writer.Trial();
  EraseCharacters(erased, cells, column, last);
  if (next <= to) PaintCell(erased, cells, row, next);
  const std::size_t erasedBytes =
      erased.Bytes() + (next <= to ? 0 : MoveBytesTo(erased.At(), after));
  // Without repeats each changed blank written takes a byte: too many lose before they go out.
  if (profile_.repeat == Repeat::kNone &&
      writer.Bytes() + ChangedCells(changed, column, last) > erasedBytes) {
    EraseCharacters(writer, cells, column, last);
    return;
  }
  // The blanks are written for real, and taken back where they come to more; bytes only grow.
  const Writer::Mark mark = writer.Here();
  bool shorter = true;
  for (int k = column; k <= last && shorter; ++k) {
    if (changed[k - 1]) PaintCell(writer, cells, row, k);
    shorter = writer.Bytes() <= erasedBytes;
  }
  if (shorter && next <= to) {
    Writer written = writer.Trial();
    PaintCell(written, cells, row, next);
    shorter = written.Bytes() <= erasedBytes;
  } else if (shorter) {
    shorter = writer.Bytes() + MoveBytesTo(writer.At(), after) <= erasedBytes;
  }
  if (shorter) return;
  writer.Undo(mark);
  EraseCharacters(writer, cells, column, last);
}

bool FramePainter::PaintRuns(Writer& writer, Row cells, const RowChanges& changes, int row,
                             int from, int to, Span next, std::size_t most) const {
  const bool* changed = changes.cells.data();
  // Past the row's end the cursor goes on to the next row.
  const Span after = to == kScreenColumns ? next : Span{};
  const bool erases = profile_.eraseCharacters && profile_.backColourErase;
  for (int column = from; column <= to; ++column) {
    if (!changed[column - 1]) continue;
    if (erases && Erasable(cells[column - 1], profile_.colours)) {
      const int last = BlankRunEnd(cells, changed, column, to);
      if (last - column + 1 >= kShortestErased) {
        if (!writer.AtCell(originColumn_ + column - 1, originRow_ + row - 1)) {
          Reach(writer, cells, {row, column, column, false, Span{}});
        }
        PaintBlankRun(writer, cells, changed, row, column, last, to, after);
        column = last;
        if (most != SIZE_MAX && writer.Bytes() > most) return false;
        continue;
      }
    }
    PaintCell(writer, cells, row, column);
    if (column < to) column = writer.PutInPen(cells, changed, column + 1, to, erases) - 1;
    // Bytes only grow: past the budget this way cannot win.
    if (most != SIZE_MAX && writer.Bytes() > most) return false;
  }
  return true;
}

void FramePainter::EraseFrom(Writer& writer, Row cells, int row, int lowest, int column,
                             Span next) const {
  Reach(writer, cells, {row, lowest, column, false, next});
  writer.SetPen(ErasePen(writer.Pen(), cells[column - 1].attribute, profile_.colours));
  writer.Control(kEraseToEnd, writer.At());
}

int FramePainter::MarkChanges(Row cells, Row shown, bool* changed) const {
  if (!profile_.backColourErase) {
    return MarkChangedCells<false, ColourDepth::kAnsi16>(cells, shown, changed);
  }
  if (profile_.colours == ColourDepth::kMonochrome) {
    return MarkChangedCells<true, ColourDepth::kMonochrome>(cells, shown, changed);
  }
  return MarkChangedCells<true, ColourDepth::kAnsi16>(cells, shown, changed);
}

void FramePainter::FindChanges(const Frame& frame, bool everyCell, int row,
                               RowChanges& changes) const {
  const Row cells = &frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns)];
  const Row shown = &shown_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
  changes.first = 0;
  // Most rows of most frames are as shown: one compare of the row's bytes settles them.
  static_assert(std::has_unique_object_representations_v<Cell>);
  if (!everyCell && std::memcmp(cells, shown, sizeof(Cell) * kScreenColumns) == 0) return;
  if (everyCell) {
    changes.cells.fill(true);
    changes.first = 1;
  } else {
    changes.first = MarkChanges(cells, shown, changes.cells.data());
  }
  changes.erase = 0;
  changes.erasable = kScreenColumns + 1;
  if (changes.first == 0 || !profile_.backColourErase || !reachesRightEdge_) return;
  // With back-colour erase, erasable blanks look alike by their background alone.
  const int key = BlankKey(cells[kScreenColumns - 1].attribute, profile_.colours);
  for (int column = kScreenColumns; column >= 1 && Erasable(cells[column - 1], profile_.colours) &&
                                    BlankKey(cells[column - 1].attribute, profile_.colours) == key;
       --column) {
    if (changes.cells[static_cast<std::size_t>(column - 1)]) changes.erase = column;
    changes.erasable = column;
  }
}

void FramePainter::PaintRow(Writer& writer, const Frame& frame, int row, const RowChanges& changes,
                            Span next) const {
  if (changes.first == 0) return;
  const Row cells = &frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns)];
  const int erase = changes.erase;
  const int erasable = changes.erasable;
  if (erase == 0) {
    PaintRuns(writer, cells, changes, row, 1, kScreenColumns, next);
    return;
  }
  PaintRuns(writer, cells, changes, row, 1, erase - 1, Span{});
  // The erase is spelt first, aside, as it is short; the cells are then written for real, and
  // taken back where they come to more, the erase's bytes put in their place.
  // Each way is priced with the move on to the next row, as the two leave the cursor apart.
  eraseScratch_.clear();
  Writer erased(profile_, writer.Now(), &eraseScratch_);
  EraseFrom(erased, cells, row, erasable, erase, next);
  const std::size_t erasedBytes =
      writer.SettledBytes() + erased.Bytes() + MoveBytesTo(erased.At(), next);
  // Without repeats the changed cells written take a byte each, and erasing characters four.
  if (profile_.repeat == Repeat::kNone) {
    const std::size_t count = ChangedCells(changes.cells.data(), erase, kScreenColumns);
    const bool erases = profile_.eraseCharacters && profile_.backColourErase;
    if (writer.Bytes() + (erases ? std::min<std::size_t>(count, 4) : count) > erasedBytes) {
      writer.Replay(eraseScratch_, erased.Now());
      return;
    }
  }
  const Writer::Mark mark = writer.Here();
  if (PaintRuns(writer, cells, changes, row, erase, kScreenColumns, next, erasedBytes) &&
      writer.Bytes() + MoveBytesTo(writer.At(), next) <= erasedBytes) {
    return;
  }
  writer.Undo(mark);
  writer.Replay(eraseScratch_, erased.Now());
}

int FramePainter::RowStartingInPen(const Frame& frame) const {
  if (!pen_) return 0;
  bool earlierChange = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    const int first = changes_[static_cast<std::size_t>(row - 1)].first;
    if (first == 0) continue;
    const auto index = static_cast<std::size_t>((row - 1) * kScreenColumns + first - 1);
    if (ToWrite(frame.cells[index], pen_).attribute == *pen_) return earlierChange ? row : 0;
    earlierChange = true;
  }
  return 0;
}

uint8_t FramePainter::CommonestBlank(const Frame& frame) const {
  std::array<int, 256> counts{};
  for (const Cell& cell : frame.cells) {
    if (Erasable(cell, profile_.colours)) ++counts[cell.attribute];
  }
  return static_cast<uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

bool FramePainter::ClearUnknown(const Frame& frame, std::string& out) {
  at_.reset();
  if (profile_.backColourErase && coversTerminal_) {
    // Clear to the commonest blank: those blanks are then right already.
    const uint8_t blank = CommonestBlank(frame);
    out += AttributeSgr(std::nullopt, blank, profile_.colours);
    out += "\x1b[2J";
    pen_ = blank;
    shown_.fill(Cell{' ', blank});
    return false;
  }
  out += kResetAndClear;
  pen_.reset();
  return true;
}

// Where a row that ends in an erase may leave the cursor for the next row with changes, in
// order up to the last.
FramePainter::Span FramePainter::NextPlace(int row, int last) const {
  for (int k = row + 1; k <= last; ++k) {
    const RowChanges& changes = changes_[static_cast<std::size_t>((k - 1) % kScreenRows)];
    if (changes.first == 0) continue;
    const int from = changes.erase == changes.first ? changes.erasable : changes.first;
    return Span{originColumn_ + from - 1, originColumn_ + changes.first - 1,
                originRow_ + (k - 1) % kScreenRows};
  }
  return Span{};
}

FramePainter::PaintState FramePainter::PaintTopDown(const Frame& frame, PaintState start,
                                                    PaintedRows& rows, std::string& out) const {
  Writer topDown(profile_, start, &out);
  for (int row = 1; row <= kScreenRows; ++row) {
    Painted& painted = rows[static_cast<std::size_t>(row - 1)];
    painted.entry = topDown.Now();
    painted.next = NextPlace(row, kScreenRows);
    painted.begin = out.size();
    PaintRow(topDown, frame, row, changes_[static_cast<std::size_t>(row - 1)], painted.next);
    painted.exit = topDown.Now();
    painted.end = out.size();
  }
  topDown.Finish();
  return topDown.Now();
}

std::optional<FramePainter::PaintState> FramePainter::PaintRound(const Frame& frame, int first,
                                                                 PaintState start,
                                                                 const PaintedRows& rows,
                                                                 std::string_view topDown) {
  roundScratch_.clear();
  Writer round(profile_, start, &roundScratch_);
  for (int k = 0; k < kScreenRows; ++k) {
    const int row = (first - 1 + k) % kScreenRows + 1;
    const Painted& painted = rows[static_cast<std::size_t>(row - 1)];
    const Span next = NextPlace(first - 1 + k + 1, first - 1 + kScreenRows);
    if (round.Now() == painted.entry && next == painted.next) {
      round.Replay(topDown.substr(painted.begin, painted.end - painted.begin), painted.exit);
    } else {
      PaintRow(round, frame, row, changes_[static_cast<std::size_t>(row - 1)], next);
    }
    if (round.Bytes() >= topDown.size()) return std::nullopt;
  }
  round.Finish();
  if (roundScratch_.size() >= topDown.size()) return std::nullopt;
  return round.Now();
}

void FramePainter::PaintRows(const Frame& frame, bool everyCell, std::string& out) {
  // Rows top to bottom, or from a row below round to the one above it where that row's first
  // change is in the pen's attribute: the pen then changes once instead of twice, as when a
  // page turn changes the page number in the header bar and the text below. The second order
  // paints anew only the rows it enters in another state than the first did; the rest it
  // copies.
  for (int row = 1; row <= kScreenRows; ++row) {
    FindChanges(frame, everyCell, row, changes_[static_cast<std::size_t>(row - 1)]);
  }
  const PaintState start = Writer::Start(pen_, at_);
  const std::size_t base = out.size();
  PaintedRows rows;
  PaintState after = PaintTopDown(frame, start, rows, out);
  if (const int other = RowStartingInPen(frame); other != 0) {
    for (Painted& painted : rows) {
      painted.begin -= base;
      painted.end -= base;
    }
    if (const auto round =
            PaintRound(frame, other, start, rows, std::string_view(out).substr(base))) {
      out.resize(base);
      out += roundScratch_;
      after = *round;
    }
  }
  pen_ = after.pen < 0 ? std::nullopt : std::optional(static_cast<uint8_t>(after.pen));
  at_ = after.column < 0 ? std::nullopt : std::optional(std::pair{after.column, after.row});
}

void FramePainter::PlaceCursor(const Frame& frame, std::string& out) {
  if (frame.cursorShape.Visible()) {
    MoveTo(originColumn_ + frame.cursorColumn - 1, originRow_ + frame.cursorRow - 1, out);
    // DECSCUSR 1 is a blinking block, 3 a blinking underline, as the PC's cursor blinks.
    const int lines = frame.cursorShape.endLine - frame.cursorShape.startLine + 1;
    const int style = lines >= 4 ? 1 : 3;
    if (profile_.cursorShapes && cursorStyle_ != style) {
      out += CursorStyle(style);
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

void FramePainter::Paint(const Frame& frame, std::string& out) {
  const bool everyCell = !known_ && ClearUnknown(frame, out);
  PaintRows(frame, everyCell, out);
  shown_ = frame.cells;
  known_ = true;
  PlaceCursor(frame, out);
}

void FramePainter::PaintSizeNotice(int columns, int rows, std::string& out) {
  static constexpr std::string_view kLines[] = {"Ventana demasiado pequeña",
                                                "Necesito al menos 80 x 25"};
  out += kResetAndClear;
  out += kHideCursor;
  const int top = std::max(1, (rows - 2) / 2 + 1);
  for (int i = 0; i < 2 && top + i <= rows; ++i) {
    // Cut to the width by characters, not bytes.
    std::string line;
    int width = 0;
    for (std::size_t pos = 0; pos < kLines[i].size();) {
      const std::size_t start = pos;
      DecodeUtf8(kLines[i], pos);
      if (width == columns) break;
      line.append(kLines[i].substr(start, pos - start));
      ++width;
    }
    AppendCursorMove(out, std::nullopt, std::max(1, (columns - width) / 2 + 1), top + i);
    out += line;
  }
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_ = false;
}

}  // namespace lector
