#include "terminal/terminal_profile.h"

#include <cstdlib>
#include <string_view>

#include "terminal/terminfo.h"

namespace lector {

TerminalProfile TerminalProfile::FromEnvironment(const char* term, const char* colorTerm,
                                                 const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colourName = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  const bool dumb = termName.empty() || termName == "dumb";
  if (dumb || (noColor != nullptr && noColor[0] != '\0')) {
    profile.colours = ColourDepth::kMonochrome;
  } else if (colourName == "truecolor" || colourName == "24bit") {
    profile.colours = ColourDepth::kTrueColour;
  } else if (termName.starts_with("linux")) {
    profile.colours = ColourDepth::kAnsi8Bold;
  }
  // The Linux console takes another sequence for its cursor shape.
  profile.cursorShapes = !dumb && !termName.starts_with("linux");
  return profile;
}

Repeat TerminalProfile::RepeatFor(const Lookup& environment, bool entryRepeats) {
  auto value = [&](const char* name) -> std::string_view {
    const char* text = environment(name);
    return text ? text : "";
  };
  auto set = [&](const char* name) { return !value(name).empty(); };
  const std::string_view choice = value("LECTOR_REPEAT");
  if (choice == "off") return Repeat::kNone;
  if (choice == "ascii") return Repeat::kAscii;
  if (choice == "on") return Repeat::kAnyGlyph;

  const std::string_view term = value("TERM");
  const std::string_view program = value("TERM_PROGRAM");
  // A multiplexer first: the outer terminal's variables stay in the environment of the shells
  // inside it. tmux repeats only ASCII; screen, only where its entry says so.
  if (set("TMUX") || term.starts_with("tmux") || program == "tmux") return Repeat::kAscii;
  if (set("STY") || term.starts_with("screen")) {
    return entryRepeats ? Repeat::kAscii : Repeat::kNone;
  }
  // A terminal that names itself is that terminal, whatever another left behind: those named
  // here mishandle or lack the repeat, or are not known to have it.
  if (!program.empty()) return program == "WezTerm" ? Repeat::kAnyGlyph : Repeat::kNone;
  for (const char* other :
       {"TERMINAL_EMULATOR", "INSIDE_EMACS", "KONSOLE_VERSION", "ALACRITTY_WINDOW_ID"}) {
    if (set(other)) return Repeat::kNone;
  }
  // The variables below pass to any terminal started from one of these, but that one sets a
  // TERM of its own: each of these sets xterm's, foot its own.
  if (term.starts_with("foot")) return Repeat::kAnyGlyph;
  if (!term.starts_with("xterm")) return Repeat::kNone;
  for (const char* known :
       {"XTERM_VERSION", "VTE_VERSION", "KITTY_WINDOW_ID", "WEZTERM_EXECUTABLE", "WT_SESSION"}) {
    if (set(known)) return Repeat::kAnyGlyph;
  }
  return Repeat::kNone;
}

TerminalProfile TerminalProfile::FromEnvironment() {
  const char* term = std::getenv("TERM");
  TerminalProfile profile =
      FromEnvironment(term, std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  // Erasing only where the terminal's own entry says it can.
  bool entryRepeats = false;
  if (term != nullptr) {
    if (const auto flags = ReadTerminfo(term, std::getenv("TERMINFO"), std::getenv("TERMINFO_DIRS"),
                                        std::getenv("HOME"))) {
      profile.backColourErase = flags->backColourErase;
      profile.eraseCharacters = flags->eraseChars;
      profile.pendingWrap = flags->autoMargins && flags->pendingWrap;
      entryRepeats = flags->repeat;
    }
  }
  profile.repeat = RepeatFor([](const char* name) { return std::getenv(name); }, entryRepeats);
  return profile;
}

}  // namespace lector
