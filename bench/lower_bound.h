// The least bytes any painter could write to turn the terminal from one frame into the next
// with the sequences the terminal offers: glyphs, SGR in its shortest spelling, CR, LF, BS,
// CSI n A/B/C/D/G/H, and where the terminal has them, CSI K and CSI n X (back-colour erase,
// ech), CSI n b (repeat) and a glyph through the last column into the next row (am and xenl).
// It is a bound, not a painter: a dynamic program over each row that tries every way to cross
// every gap, the rows taken in order from any first row round to the one above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/console_device.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_moves.h"

namespace lector {

// From a terminal that shows `before`; the pen and a hidden cursor are taken to be wherever
// suits the first byte best.
std::size_t LeastBytes(const Frame& before, const Frame& after, const TerminalProfile& profile);

// Where a painting left the terminal, where known: the cursor (column 0: past the last column)
// and the pen.
struct TerminalState {
  std::optional<std::pair<int, int>> cursor;
  std::optional<uint8_t> pen;
};

// From a terminal that shows the first frame, each of the others in turn: each painting starts
// where the one before it left the cursor and the pen, so this is at least the sum of
// LeastBytes over the pairs. The first starts from `start` where it is given, as LeastBytes
// does where not.
std::size_t LeastBytesAlong(const std::vector<Frame>& frames, const TerminalProfile& profile,
                            const std::optional<TerminalState>& start = std::nullopt);

// From a terminal whose contents are unknown: it must be cleared first.
std::size_t LeastBytesFromUnknown(const Frame& after, const TerminalProfile& profile);

}  // namespace lector
