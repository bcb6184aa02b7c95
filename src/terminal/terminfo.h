// What the painter and its benchmarks ask of a terminal's terminfo entry, read from the compiled
// entry itself: Debian's ncurses-base, which every system has, holds the entries of the common
// terminals (xterm, screen, tmux, linux, rxvt), and reading one needs neither a library nor
// infocmp.
#pragma once

#include <optional>
#include <string_view>

namespace lector {

struct TerminfoFlags {
  bool backColourErase = false;  // bce
  bool repeat = false;           // rep
  bool eraseChars = false;       // ech: CSI n X
  bool autoMargins = false;      // am: a glyph in the last column wraps
  bool pendingWrap = false;      // xenl: ...only when the next glyph comes
  // DEC's line drawing through SO and SI, or ESC ( 0 and ESC ( B (smacs, rmacs), with acsc
  // taking its lines, corners, tees, cross and shade as themselves: the painter shifts in and
  // out around each such glyph, through G1.
  bool lineDrawing = false;
};

// From the bytes of a compiled entry, in either of its formats; nullopt when they are not one.
std::optional<TerminfoFlags> ParseTerminfo(std::string_view entry);

// The entry for a terminal name, looked up as ncurses does: $TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the system's folders. Null pointers are unset variables. Nullopt when
// there is no readable entry.
std::optional<TerminfoFlags> ReadTerminfo(std::string_view term, const char* terminfo,
                                          const char* terminfoDirs, const char* home);

}  // namespace lector
