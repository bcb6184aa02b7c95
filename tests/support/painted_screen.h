// Judging the painter: whether a test terminal shows a frame as a person would see it.
#pragma once

#include <functional>
#include <string>

#include "console/console_device.h"
#include "support/vt_screen.h"
#include "terminal/terminal_profile.h"

namespace lector::testing {

// Empty when the terminal shows the frame at the origin, or the first cell that differs. Where
// the terminal has back-colour erase, a blank is judged by its background alone: that is all
// an erased cell keeps.
std::string ScreenDifference(const VtScreen& screen, const Frame& frame,
                             const TerminalProfile& profile, int originColumn = 1,
                             int originRow = 1);
// The same for any terminal: its cell at a column and row.
using ShownCell = std::function<VtCell(int column, int row)>;
std::string ScreenDifference(const ShownCell& shownAt, const Frame& frame,
                             const TerminalProfile& profile, int originColumn, int originRow);

// A frame of blanks in one attribute, the cursor hidden.
Frame BlankFrame(uint8_t attribute);
Cell& CellOf(Frame& frame, int column, int row);

}  // namespace lector::testing
