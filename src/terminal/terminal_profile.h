// What the terminal can show and do, as its environment and terminfo entry declare it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "terminal/terminfo.h"

namespace lector {

// kAnsi8Bold: eight colours, the bright foregrounds through bold, as the Linux console takes
// them.
enum class ColourDepth { kMonochrome, kAnsi8Bold, kAnsi16, kTrueColour };

// Which characters CSI n b (terminfo's rep) repeats: none, only ASCII (tmux), or any.
enum class Repeat { kNone, kAscii, kAnyGlyph };

// What the terminal takes its characters in: UTF-8, or one byte a character in a codeset.
enum class Charset : uint8_t { kUtf8, kLatin1, kLatin9, kCp437, kCp850, kAscii };

// What the terminal can show, as its environment declares it.
struct TerminalProfile {
  ColourDepth colours = ColourDepth::kAnsi16;
  bool cursorShapes = true;      // understands DECSCUSR (CSI n SP q)
  bool backColourErase = false;  // erasing fills with the pen's background (terminfo's bce)
  Repeat repeat = Repeat::kNone;
  bool eraseCharacters = false;  // CSI n X (terminfo's ech); the painter uses it only with bce
  bool pendingWrap = false;      // a glyph in the last column waits to wrap (am and xenl)
  Charset charset = Charset::kUtf8;
  // The terminal is asked whether it takes UTF-8 before the first frame; charset is the answer
  // where it says nothing (terminal_charset.h).
  bool askCharset = false;
  bool lineDrawing = false;  // DEC's line drawing through SO and SI (terminfo's acsc)
  bool operator==(const TerminalProfile&) const = default;

  // A variable of the environment by name, null where unset.
  using Lookup = std::function<const char*(const char*)>;
  // From the environment, as the table of known terminals in terminal_profile.cpp reads it,
  // and TERM's terminfo entry (nullopt: none found), which gives the erases and the wrap.
  static TerminalProfile For(const Lookup& environment, const std::optional<TerminfoFlags>& entry);
  // The same from this process's environment and the entry that ncurses would find.
  static TerminalProfile FromEnvironment();
};

}  // namespace lector
