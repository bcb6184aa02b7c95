/*
 * Works out what the terminal can do from environment variables, then adds the abilities its
 * terminfo entry declares. The overload with parameters reads no environment itself; the one
 * without fetches the variables and calls it.
 */
#include "platform/terminal_profile.h"

#include <cstdlib>
#include <string_view>

#include "platform/terminfo.h"

namespace lector {

TerminalProfile TerminalProfile::FromEnvironment(const char* term, const char* colorTerm,
                                                 const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colourName = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  const bool dumb = termName.empty() || termName == "dumb";
  // Tested before COLORTERM, so a non-empty NO_COLOR gives monochrome even when "truecolor" is
  // declared. It leaves cursorShapes alone, which depends on TERM only.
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

TerminalProfile TerminalProfile::FromEnvironment() {
  const char* term = std::getenv("TERM");
  TerminalProfile profile =
      FromEnvironment(term, std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  // Erasing and repeating only where the terminal's own entry says it can.
  if (term != nullptr) {
    // When no entry is returned, both flags keep their default of false, so neither ability is
    // assumed.
    if (const auto flags = ReadTerminfo(term, std::getenv("TERMINFO"), std::getenv("TERMINFO_DIRS"),
                                        std::getenv("HOME"))) {
      profile.backColourErase = flags->backColourErase;
      profile.repeat = flags->repeat;
    }
  }
  return profile;
}

}  // namespace lector
