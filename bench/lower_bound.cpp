#include "lower_bound.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "console/cp437.h"

namespace lector {
namespace {

constexpr std::size_t kInfinite = std::numeric_limits<std::size_t>::max() / 4;

// Pens: an attribute byte, or one of these.
constexpr int kAnyPen = -1;    // the first cell's own, for nothing
constexpr int kResetPen = -2;  // after SGR 0: every parameter must be given

// Cursor columns: a terminal column, or one of these.
constexpr int kAnywhere = -1;  // the first move is free
constexpr int kPastEnd = 0;    // after the last column: see Standing
constexpr int kNowhere = -2;   // only an absolute move gets anywhere

// The painter's cheapest move; from anywhere, free.
std::size_t MoveBytes(int fromColumn, int fromRow, int column, int row) {
  if (fromColumn == kAnywhere) return 0;
  if (fromColumn == kNowhere) return CheapestMove(std::nullopt, column, row).bytes;
  return CheapestMove(std::pair{fromColumn, fromRow}, column, row).bytes;
}

// Where the cursor stands after the last column was written: with a pending wrap it waits
// there; without, where it went is not known.
int Standing(int column, const TerminalProfile& profile) {
  return column == kPastEnd && profile.pendingWrap ? kScreenColumns : column;
}

class Rules {
 public:
  explicit Rules(const TerminalProfile& profile) : profile_(profile) {}

  std::size_t Glyph(uint8_t character) const { return kUtf8Glyphs[character].size; }

  int BlankKey(uint8_t attribute) const { return lector::BlankKey(attribute, profile_.colours); }

  bool Alike(const Cell& shown, const Cell& wanted) const {
    if (kCp437Glyphs[shown.character] != kCp437Glyphs[wanted.character]) return false;
    if (shown.attribute == wanted.attribute) return true;
    return profile_.backColourErase && IsBlank(wanted.character) &&
           BlankKey(shown.attribute) == BlankKey(wanted.attribute);
  }

  bool Erasable(const Cell& cell) const { return lector::Erasable(cell, profile_.colours); }

  // The shortest spelling of the change, which may be shorter than the painter's.
  std::size_t Sgr(int from, int to) {
    if (from == kAnyPen || from == to) return 0;
    std::size_t& known =
        sgr_[static_cast<std::size_t>(from + 2) * 256 + static_cast<std::size_t>(to)];
    if (known == 0) {
      const auto next = static_cast<uint8_t>(to);
      if (from == kResetPen) {
        // After SGR 0 the parameters but the reset's: ESC [ ; p m less its ';'.
        const std::size_t reset = LeastSgrBytes(std::nullopt, next, profile_.colours);
        known = (reset == 3 ? 0 : reset - 1) + 1;
      } else {
        known = LeastSgrBytes(static_cast<uint8_t>(from), next, profile_.colours) + 1;
      }
    }
    return known - 1;
  }

  const TerminalProfile& Profile() const { return profile_; }

 private:
  TerminalProfile profile_;
  std::vector<std::size_t> sgr_ =
      std::vector<std::size_t>(258 * 256);  // bytes + 1; 0: not known yet
};

// Where a row's painting left the terminal.
using Exit = std::tuple<int, int, int>;  // column, row, pen

// An exit reached for these bytes: kept where no cheaper way to it is known.
void Offer(std::map<Exit, std::size_t>& exits, const Exit& exit, std::size_t bytes) {
  auto [slot, added] = exits.try_emplace(exit, bytes);
  if (!added) slot->second = std::min(slot->second, bytes);
}

class RowProgram {
 public:
  RowProgram(Rules& rules, const Frame* before, const Frame& after)
      : rules_(rules), before_(before), after_(after) {}

  // The cheapest exits of every row with a change, from the given start, the rows in order
  // from the first one round to the one above it.
  std::map<Exit, std::size_t> Run(std::map<Exit, std::size_t> exits, int firstRow = 1) {
    for (int k = 0; k < kScreenRows; ++k) {
      const int row = (firstRow - 1 + k) % kScreenRows + 1;
      int first = 0;
      for (int column = kScreenColumns; column >= 1; --column) {
        if (Changed(column, row)) first = column;
      }
      if (first != 0) exits = Row(row, first, exits);
    }
    return exits;
  }

 private:
  bool Changed(int column, int row) const {
    return before_ == nullptr || !rules_.Alike(before_->At(column, row), after_.At(column, row));
  }

  using Costs = std::array<std::size_t, 258>;  // by pen + 2

  // Whether the cells from a column to the row's end are all unchanged.
  std::vector<bool> RestSame(int row) const {
    std::vector<bool> restSame(kScreenColumns + 2, true);
    for (int x = kScreenColumns; x >= 1; --x) {
      restSame[static_cast<std::size_t>(x)] =
          restSame[static_cast<std::size_t>(x + 1)] && !Changed(x, row);
    }
    return restSame;
  }

  // The column from which the row's end is erasable blanks of one kind.
  int ErasableFrom(int row) const {
    int erasableFrom = kScreenColumns + 1;
    const Cell& last = after_.At(kScreenColumns, row);
    while (erasableFrom > 1 && rules_.Erasable(after_.At(erasableFrom - 1, row)) &&
           rules_.BlankKey(after_.At(erasableFrom - 1, row).attribute) ==
               rules_.BlankKey(last.attribute)) {
      --erasableFrom;
    }
    return erasableFrom;
  }

  // The least bytes to stand at each column up to `first` of the row with each pen, from the
  // ways the rows before were left.
  // Wrapped: the same for the first column reached by a glyph through the pending wrap of the
  // row above, where only a glyph may come next.
  std::vector<Costs> Entered(int row, int first, const std::map<Exit, std::size_t>& entries,
                             Costs& wrapped) {
    std::vector<Costs> cost(kScreenColumns + 2);
    for (Costs& costs : cost) costs.fill(kInfinite);
    wrapped.fill(kInfinite);
    for (const auto& [exit, bytes] : entries) {
      const auto [column, fromRow, pen] = exit;
      const auto index = static_cast<std::size_t>(pen + 2);
      // The last row would scroll.
      if (column == kPastEnd && rules_.Profile().pendingWrap && fromRow + 1 == row) {
        wrapped[index] = std::min(wrapped[index], bytes);
      }
      for (int y = 1; y <= first; ++y) {
        std::size_t& slot = cost[static_cast<std::size_t>(y)][index];
        slot =
            std::min(slot, bytes + MoveBytes(Standing(column, rules_.Profile()), fromRow, y, row));
      }
    }
    return cost;
  }

  // The row being priced: the least bytes to stand at each column with each pen, and the ways
  // it may be left.
  struct Pass {
    int row;
    std::vector<Costs> cost;
    std::vector<bool> restSame;
    std::map<Exit, std::size_t> exits;
  };

  static void Relax(std::vector<Costs>& cost, int column, int pen, std::size_t bytes) {
    std::size_t& slot = cost[static_cast<std::size_t>(column)][static_cast<std::size_t>(pen + 2)];
    slot = std::min(slot, bytes);
  }

  int ErasingPen(int pen, const Cell& wanted) const {
    return ErasePen(pen < 0 ? std::nullopt : std::optional(static_cast<uint8_t>(pen)),
                    wanted.attribute, rules_.Profile().colours);
  }

  // Write the cell at x, and copies of it with a repeat.
  void Write(Pass& pass, int x, int pen, std::size_t here) {
    const Cell& wanted = after_.At(x, pass.row);
    const bool penWillDo = pen >= 0 && rules_.Alike(Cell{wanted.character, uint8_t(pen)}, wanted);
    const int written = penWillDo ? pen : wanted.attribute;
    const std::size_t glyph = rules_.Glyph(wanted.character);
    const std::size_t once = here + rules_.Sgr(pen, written) + glyph;
    Relax(pass.cost, x + 1, written, once);
    if (!RepeatsGlyph(rules_.Profile().repeat, glyph)) return;
    const Cell copy{wanted.character, static_cast<uint8_t>(written)};
    for (int k = 1; x + k <= kScreenColumns && rules_.Alike(copy, after_.At(x + k, pass.row));
         ++k) {
      Relax(pass.cost, x + k + 1, written,
            once + std::min(static_cast<std::size_t>(k) * glyph, Cost(Op::kRepeat, k)));
    }
  }

  // Erase characters from x, the cursor staying, then move on over unchanged cells or leave.
  void EraseCharacters(Pass& pass, int x, int pen, std::size_t here) {
    const int row = pass.row;
    const Cell& wanted = after_.At(x, row);
    const int key = rules_.BlankKey(wanted.attribute);
    const int erasePen = ErasingPen(pen, wanted);
    const std::size_t held = here + rules_.Sgr(pen, erasePen);
    int run = x - 1;      // the last column of the erasable blanks from x
    int changed = x - 1;  // the last changed column before y
    for (int y = x + 1; y <= kScreenColumns + 1; ++y) {
      const Cell& cell = after_.At(y - 1, row);
      if (run == y - 2 && rules_.Erasable(cell) && rules_.BlankKey(cell.attribute) == key) {
        run = y - 1;
      }
      if (Changed(y - 1, row)) changed = y - 1;
      if (changed > run) return;
      if (changed < x) continue;  // nothing to erase: a move alone does
      const std::size_t erase = held + Cost(Op::kEraseCharacters, changed - x + 1);
      if (pass.restSame[static_cast<std::size_t>(y)]) {
        Offer(pass.exits, Exit{x, row, erasePen}, erase);
        return;
      }
      Relax(pass.cost, y, erasePen, erase + MoveBytes(x, row, y, row));
    }
  }

  // Every way on from standing at column x with a pen.
  void From(Pass& pass, int x, int pen, std::size_t here, int erasableFrom) {
    const int row = pass.row;
    const TerminalProfile& profile = rules_.Profile();
    if (x == kScreenColumns + 1) {
      Offer(pass.exits, Exit{kPastEnd, row, pen}, here);
      return;
    }
    const Cell& wanted = after_.At(x, row);
    if (pass.restSame[static_cast<std::size_t>(x)]) Offer(pass.exits, Exit{x, row, pen}, here);
    Write(pass, x, pen, here);
    // Move over unchanged cells.
    for (int y = x + 1; y <= kScreenColumns && !Changed(y - 1, row); ++y) {
      Relax(pass.cost, y, pen, here + MoveBytes(x, row, y, row));
    }
    if (!profile.backColourErase) return;
    // Erase the rest of the row.
    if (x >= erasableFrom) {
      const int erasePen = ErasingPen(pen, wanted);
      Offer(pass.exits, Exit{x, row, erasePen},
            here + rules_.Sgr(pen, erasePen) + kEraseToEnd.size());
    }
    if (profile.eraseCharacters && rules_.Erasable(wanted)) EraseCharacters(pass, x, pen, here);
  }

  std::map<Exit, std::size_t> Row(int row, int first, const std::map<Exit, std::size_t>& entries) {
    Costs wrapped;
    Pass pass{row, Entered(row, first, entries, wrapped), RestSame(row), {}};
    const int erasableFrom = ErasableFrom(row);
    for (int index = 0; index < 258; ++index) {
      if (wrapped[static_cast<std::size_t>(index)] < kInfinite) {
        Write(pass, 1, index - 2, wrapped[static_cast<std::size_t>(index)]);
      }
    }
    for (int x = 1; x <= kScreenColumns + 1; ++x) {
      for (int index = 0; index < 258; ++index) {
        const std::size_t here =
            pass.cost[static_cast<std::size_t>(x)][static_cast<std::size_t>(index)];
        if (here < kInfinite) From(pass, x, index - 2, here, erasableFrom);
      }
    }
    return pass.exits;
  }

  Rules& rules_;
  const Frame* before_;  // null: nothing on the terminal matches
  const Frame& after_;
};

int CursorStyle(const Frame& frame) {
  return frame.cursorShape.endLine - frame.cursorShape.startLine + 1 >= 4 ? 1 : 3;
}

// The ends a painting may come to, the cursor where the frame shows it, shown or hidden as it
// must be, each with the least bytes to it. A hidden cursor stays where the last byte left it.
std::map<Exit, std::size_t> Ends(const std::map<Exit, std::size_t>& exits, const Frame* before,
                                 const Frame& after, const TerminalProfile& profile) {
  const bool visible = after.cursorShape.Visible();
  const bool wasVisible = before != nullptr && before->cursorShape.Visible();
  std::size_t cursorBytes = 0;
  if (visible != wasVisible || before == nullptr) cursorBytes += 6;  // CSI ? 25 h or l
  if (visible && profile.cursorShapes &&
      (!wasVisible || CursorStyle(*before) != CursorStyle(after))) {
    cursorBytes += 5;  // CSI n SP q
  }
  std::map<Exit, std::size_t> ends;
  for (const auto& [exit, bytes] : exits) {
    const auto [column, row, pen] = exit;
    Exit end = exit;
    std::size_t total = bytes + cursorBytes;
    if (visible) {
      end = Exit{after.cursorColumn, after.cursorRow, pen};
      total += MoveBytes(Standing(column, profile), row, after.cursorColumn, after.cursorRow);
    }
    Offer(ends, end, total);
  }
  return ends;
}

// The ends from every first row: the painter may begin at any row and go round. Shown: what
// the terminal shows before, compared cell by cell; the previous frame, for its cursor.
std::map<Exit, std::size_t> EndsFromAnyFirstRow(Rules& rules, const Frame* shown,
                                                const Frame* previous, const Frame& after,
                                                const std::map<Exit, std::size_t>& start) {
  RowProgram program(rules, shown, after);
  std::map<Exit, std::size_t> ends;
  for (int firstRow = 1; firstRow <= kScreenRows; ++firstRow) {
    for (const auto& [end, bytes] :
         Ends(program.Run(start, firstRow), previous, after, rules.Profile())) {
      Offer(ends, end, bytes);
    }
  }
  return ends;
}

std::size_t Least(const std::map<Exit, std::size_t>& ends) {
  std::size_t best = kInfinite;
  for (const auto& [end, bytes] : ends) best = std::min(best, bytes);
  return best;
}

std::size_t FromAnyFirstRow(Rules& rules, const Frame* shown, const Frame* previous,
                            const Frame& after, const std::map<Exit, std::size_t>& start) {
  return Least(EndsFromAnyFirstRow(rules, shown, previous, after, start));
}

// Where a terminal that shows `before` may stand: at its cursor, or where suits best when it is
// hidden; the pen, whatever suits the first byte.
std::map<Exit, std::size_t> StartAt(const Frame& before) {
  if (before.cursorShape.Visible())
    return {{Exit{before.cursorColumn, before.cursorRow, kAnyPen}, 0}};
  return {{Exit{kAnywhere, 0, kAnyPen}, 0}};
}

}  // namespace

std::size_t LeastBytes(const Frame& before, const Frame& after, const TerminalProfile& profile) {
  Rules rules(profile);
  return FromAnyFirstRow(rules, &before, &before, after, StartAt(before));
}

std::size_t LeastBytesAlong(const std::vector<Frame>& frames, const TerminalProfile& profile,
                            const std::optional<TerminalState>& start) {
  if (frames.size() < 2) return 0;
  Rules rules(profile);
  // Each painting starts where the one before it ended, with that pen. Not knowing the cursor,
  // only an absolute move gets anywhere; not knowing the pen, every parameter must be given.
  std::map<Exit, std::size_t> ends = StartAt(frames.front());
  if (start) {
    const auto [column, row] = start->cursor.value_or(std::pair{kNowhere, 0});
    ends = {{Exit{column, row, start->pen ? int{*start->pen} : kResetPen}, 0}};
  }
  for (std::size_t k = 1; k < frames.size(); ++k) {
    ends = EndsFromAnyFirstRow(rules, &frames[k - 1], &frames[k - 1], frames[k], ends);
  }
  return Least(ends);
}

std::size_t LeastBytesFromUnknown(const Frame& after, const TerminalProfile& profile) {
  Rules rules(profile);
  // SGR 0 and a clear to the default background: every cell is then to be written.
  std::size_t best =
      7 + FromAnyFirstRow(rules, nullptr, nullptr, after, {{Exit{kNowhere, 0, kResetPen}, 0}});
  if (!profile.backColourErase) return best;
  // Or a clear to an erasable blank's colours, which leaves the blanks of that kind in place.
  std::vector<bool> tried(256, false);
  for (const Cell& cell : after.cells) {
    if (!rules.Erasable(cell) || tried[cell.attribute]) continue;
    tried[cell.attribute] = true;
    Frame cleared = after;
    for (Cell& blank : cleared.cells) blank = Cell{' ', cell.attribute};
    const std::size_t clear = LeastSgrBytes(std::nullopt, cell.attribute, profile.colours) + 4;
    best = std::min(best, clear + FromAnyFirstRow(rules, &cleared, nullptr, after,
                                                  {{Exit{kNowhere, 0, cell.attribute}, 0}}));
  }
  return best;
}

}  // namespace lector
