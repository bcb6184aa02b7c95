// The program's spine: start-up, the first page's choice, and the reading screen's key loop.
#pragma once

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

// Never returns: the program ends in LeaveReader, at the fatal start-up message, or at a
// failed file operation.
[[noreturn]] void RunReader(Console& console, ReaderState& state);
// The start-up question, asked when a bookmark is stored; leaves currentPage chosen.
void AskForMark(Console& console, ReaderState& state);

}  // namespace lector
