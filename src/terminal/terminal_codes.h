// The terminal's sequences, spelt out: glyphs, SGR and cursor moves, and their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/terminal_moves.h"
#include "terminal/terminal_profile.h"

namespace lector {

inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";

// The UTF-8 a cell's CP437 byte shows as.
void AppendGlyph(std::string& out, uint8_t character);

// The SGR sequence that changes the terminal's pen from one attribute byte to another; from
// nullopt (pen unknown) it sets everything. Empty when nothing visible changes.
std::string AttributeSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours);
// The same, appended or only counted, without a string of its own.
void AppendAttributeSgr(std::string& out, std::optional<uint8_t> from, uint8_t to,
                        ColourDepth colours);
std::size_t AttributeSgrBytes(std::optional<uint8_t> from, uint8_t to, ColourDepth colours);
// The least bytes of any SGR sequence that shows `to` as AttributeSgr's does: only the
// parameters that change, or a reset (an empty first parameter) and every one that is not the
// default, whichever is shorter. 0 when nothing visible changes.
std::size_t LeastSgrBytes(std::optional<uint8_t> from, uint8_t to, ColourDepth colours);

// The shortest cursor move from a known terminal position (1-based), or from anywhere. A known
// position with column 0 is a row whose last column was just written: the column is unknown
// (a wrap may be pending). Output is raw, so a line feed keeps the column; a backspace is the
// shortest step left. Appended to out.
void AppendCursorMove(std::string& out, std::optional<std::pair<int, int>> from, int column,
                      int row);
std::size_t CursorMoveBytes(std::optional<std::pair<int, int>> from, int column, int row);

// A sequence of terminal_moves.h with its count, appended.
void Append(std::string& out, Op op, int n);
// A move that CheapestMove chose to the column and row, appended.
void AppendMove(std::string& out, const Move& move, int column, int row);
// Down a number of rows, keeping the column.
void AppendDown(std::string& out, int rows);
// DECSCUSR: the cursor's style.
std::string CursorStyle(int style);
// The bytes of a cell's glyph in UTF-8.
std::size_t GlyphBytes(uint8_t character);

}  // namespace lector
