// What the terminal can show and do, as its environment and terminfo entry declare it.
#pragma once

namespace lector {

// kAnsi8Bold: eight colours, the bright foregrounds through bold, as the Linux console takes
// them.
enum class ColourDepth { kMonochrome, kAnsi8Bold, kAnsi16, kTrueColour };

// What the terminal can show, as its environment declares it.
struct TerminalProfile {
  ColourDepth colours = ColourDepth::kAnsi16;
  bool cursorShapes = true;      // understands DECSCUSR (CSI n SP q)
  bool backColourErase = false;  // erasing fills with the pen's background (terminfo's bce)
  bool repeat = false;           // repeats the last character with CSI n b (terminfo's rep)

  // From TERM, COLORTERM and NO_COLOR; a null pointer is an unset variable.
  static TerminalProfile FromEnvironment(const char* term, const char* colorTerm,
                                         const char* noColor);
  // And erase and repeat from the terminfo entry of TERM.
  static TerminalProfile FromEnvironment();
};

}  // namespace lector
