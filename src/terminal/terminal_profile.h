// What the terminal can show and do, as its environment and terminfo entry declare it.
#pragma once

#include <functional>

namespace lector {

// kAnsi8Bold: eight colours, the bright foregrounds through bold, as the Linux console takes
// them.
enum class ColourDepth { kMonochrome, kAnsi8Bold, kAnsi16, kTrueColour };

// Which characters CSI n b (terminfo's rep) repeats: none, only ASCII (tmux), or any.
enum class Repeat { kNone, kAscii, kAnyGlyph };

// What the terminal can show, as its environment declares it.
struct TerminalProfile {
  ColourDepth colours = ColourDepth::kAnsi16;
  bool cursorShapes = true;      // understands DECSCUSR (CSI n SP q)
  bool backColourErase = false;  // erasing fills with the pen's background (terminfo's bce)
  Repeat repeat = Repeat::kNone;
  bool eraseCharacters = false;  // CSI n X (terminfo's ech); the painter uses it only with bce
  bool pendingWrap = false;      // a glyph in the last column waits to wrap (am and xenl)

  // From TERM, COLORTERM and NO_COLOR; a null pointer is an unset variable.
  static TerminalProfile FromEnvironment(const char* term, const char* colorTerm,
                                         const char* noColor);
  // And erase from the terminfo entry of TERM, repeat from RepeatFor.
  static TerminalProfile FromEnvironment();

  // A variable of the environment by name, null where unset.
  using Lookup = std::function<const char*(const char*)>;
  // What repeats where the terminal is known to repeat: an entry's rep alone is no proof, as
  // many terminals take xterm's entry and lack it. LECTOR_REPEAT (off, ascii, on) decides for
  // a terminal not known here.
  static Repeat RepeatFor(const Lookup& environment, bool entryRepeats);
};

}  // namespace lector
