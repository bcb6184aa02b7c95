#include "terminal/terminal_profile.h"

#include <cstdlib>
#include <string_view>

#include "terminal/terminal_charset.h"

namespace lector {

namespace {

// How a row of the table knows its terminal by one variable of the environment.
enum class Test {
  kSet,     // set and not empty
  kUnset,   // unset or empty
  kIs,      // equal to the text
  kStarts,  // beginning with the text
};

// What repeats, where a row decides it; kWhereEntry: ASCII, where the terminfo entry has rep.
enum class Repeats { kUnsaid, kNone, kAscii, kWhereEntry, kAny };

// What a row decides; what it leaves unsaid, a later row may.
struct Features {
  std::optional<ColourDepth> colours = std::nullopt;
  std::optional<bool> cursorShapes = std::nullopt;
  Repeats repeat = Repeats::kUnsaid;
};

struct KnownTerminal {
  const char* variable;
  Test test;
  std::string_view text;
  std::string_view termStarts;  // TERM must begin so as well; empty: any TERM
  Features features;
};

// Known terminals, the first row that matches deciding each feature. An entry's rep alone is
// no proof of a repeat, as many terminals take xterm's entry and lack it: only those known
// here repeat. A multiplexer comes before any terminal, as the outer terminal's variables stay
// in the environment of the shells inside it; a terminal that names itself is that terminal,
// whatever another left behind.
constexpr KnownTerminal kTerminals[] = {
    // The user's word, for a terminal not known here.
    {"LECTOR_REPEAT", Test::kIs, "off", "", {.repeat = Repeats::kNone}},
    {"LECTOR_REPEAT", Test::kIs, "ascii", "", {.repeat = Repeats::kAscii}},
    {"LECTOR_REPEAT", Test::kIs, "on", "", {.repeat = Repeats::kAny}},
    {"NO_COLOR", Test::kSet, "", "", {.colours = ColourDepth::kMonochrome}},
    {"TERM", Test::kUnset, "", "", {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
    {"TERM", Test::kIs, "dumb", "", {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
    {"COLORTERM", Test::kIs, "truecolor", "", {.colours = ColourDepth::kTrueColour}},
    {"COLORTERM", Test::kIs, "24bit", "", {.colours = ColourDepth::kTrueColour}},
    // The Linux console takes another sequence for its cursor shape.
    {"TERM",
     Test::kStarts,
     "linux",
     "",
     {.colours = ColourDepth::kAnsi8Bold, .cursorShapes = false}},
    // GNU screen repeats as its entry says, which is never more than tmux does: where both are
    // in the environment, either may run inside the other, and the lesser repeat is safe in both.
    {"STY", Test::kSet, "", "", {.repeat = Repeats::kWhereEntry}},
    // tmux repeats only ASCII, and ignores the sequence after any other character.
    {"TMUX", Test::kSet, "", "", {.repeat = Repeats::kAscii}},
    {"TERM", Test::kStarts, "tmux", "", {.repeat = Repeats::kAscii}},
    {"TERM_PROGRAM", Test::kIs, "tmux", "", {.repeat = Repeats::kAscii}},
    {"TERM", Test::kStarts, "screen", "", {.repeat = Repeats::kWhereEntry}},
    {"TERM_PROGRAM", Test::kIs, "WezTerm", "", {.repeat = Repeats::kAny}},
    // Terminal.app and others that name themselves mishandle the repeat or lack it.
    {"TERM_PROGRAM", Test::kSet, "", "", {.repeat = Repeats::kNone}},
    {"TERMINAL_EMULATOR", Test::kSet, "", "", {.repeat = Repeats::kNone}},
    {"INSIDE_EMACS", Test::kSet, "", "", {.repeat = Repeats::kNone}},
    {"KONSOLE_VERSION", Test::kSet, "", "", {.repeat = Repeats::kNone}},
    {"ALACRITTY_WINDOW_ID", Test::kSet, "", "", {.repeat = Repeats::kNone}},
    {"TERM", Test::kStarts, "foot", "", {.repeat = Repeats::kAny}},
    // These variables pass to any terminal started from one of these, but that one sets a TERM
    // of its own: each of these sets xterm's.
    {"XTERM_VERSION", Test::kSet, "", "xterm", {.repeat = Repeats::kAny}},
    {"VTE_VERSION", Test::kSet, "", "xterm", {.repeat = Repeats::kAny}},
    {"KITTY_WINDOW_ID", Test::kSet, "", "xterm", {.repeat = Repeats::kAny}},
    {"WEZTERM_EXECUTABLE", Test::kSet, "", "xterm", {.repeat = Repeats::kAny}},
    {"WT_SESSION", Test::kSet, "", "xterm", {.repeat = Repeats::kAny}},
};

bool Matches(const KnownTerminal& row, const TerminalProfile::Lookup& environment) {
  const char* text = environment(row.variable);
  const std::string_view value = text ? text : "";
  const char* term = environment("TERM");
  if (!std::string_view(term ? term : "").starts_with(row.termStarts)) return false;
  switch (row.test) {
    case Test::kSet:
      return !value.empty();
    case Test::kUnset:
      return value.empty();
    case Test::kIs:
      return value == row.text;
    case Test::kStarts:
      return value.starts_with(row.text);
  }
  return false;
}

Repeat RepeatOf(Repeats repeats, bool entryRepeats) {
  switch (repeats) {
    case Repeats::kAscii:
      return Repeat::kAscii;
    case Repeats::kWhereEntry:
      return entryRepeats ? Repeat::kAscii : Repeat::kNone;
    case Repeats::kAny:
      return Repeat::kAnyGlyph;
    case Repeats::kUnsaid:
    case Repeats::kNone:
      break;
  }
  return Repeat::kNone;
}

}  // namespace

TerminalProfile TerminalProfile::For(const Lookup& environment,
                                     const std::optional<TerminfoFlags>& entry) {
  Features decided;
  for (const KnownTerminal& row : kTerminals) {
    const Features& features = row.features;
    const bool adds = (features.colours && !decided.colours) ||
                      (features.cursorShapes && !decided.cursorShapes) ||
                      (features.repeat != Repeats::kUnsaid && decided.repeat == Repeats::kUnsaid);
    if (!adds || !Matches(row, environment)) continue;
    if (!decided.colours) decided.colours = features.colours;
    if (!decided.cursorShapes) decided.cursorShapes = features.cursorShapes;
    if (decided.repeat == Repeats::kUnsaid) decided.repeat = features.repeat;
  }
  TerminalProfile profile;
  profile.colours = decided.colours.value_or(profile.colours);
  profile.cursorShapes = decided.cursorShapes.value_or(profile.cursorShapes);
  profile.repeat = RepeatOf(decided.repeat, entry && entry->repeat);
  // Erasing and the wrap only where the terminal's own entry says it can.
  if (entry) {
    profile.backColourErase = entry->backColourErase;
    profile.eraseCharacters = entry->eraseChars;
    profile.pendingWrap = entry->autoMargins && entry->pendingWrap;
    profile.lineDrawing = entry->lineDrawing;
  }
  return profile;
}

TerminalProfile TerminalProfile::FromEnvironment() {
  const char* term = std::getenv("TERM");
  std::optional<TerminfoFlags> entry;
  if (term != nullptr) {
    entry = ReadTerminfo(term, std::getenv("TERMINFO"), std::getenv("TERMINFO_DIRS"),
                         std::getenv("HOME"));
  }
  const Lookup environment = [](const char* name) { return std::getenv(name); };
  TerminalProfile profile = For(environment, entry);
  const CharsetChoice choice = ChooseCharset(environment, LoadedCodeset);
  profile = WithCharset(profile, choice.charset);
  profile.askCharset = choice.ask;
  return profile;
}

}  // namespace lector
