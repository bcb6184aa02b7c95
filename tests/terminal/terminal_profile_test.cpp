// The terminal's profile from its environment and terminfo entry.
#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lector {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TerminalProfile and outside the unnamed one below. The two enumerations are cast to int to
// print as numbers, so a failed comparison lists every compared field printed here.
void PrintTo(const TerminalProfile& profile, std::ostream* out) {
  *out << "{colours " << static_cast<int>(profile.colours) << ", shapes " << profile.cursorShapes
       << ", bce " << profile.backColourErase << ", repeat " << static_cast<int>(profile.repeat)
       << ", ech " << profile.eraseCharacters << ", wrap " << profile.pendingWrap << "}";
}

namespace {

// All five flags on, so whatever a profile built from this entry lacks was taken away by the
// environment.
constexpr TerminfoFlags kXtermEntry{.backColourErase = true,
                                    .repeat = true,
                                    .eraseChars = true,
                                    .autoMargins = true,
                                    .pendingWrap = true};
// Without bce, rep and ech, a profile from this entry gains only pendingWrap, which takes both am
// and xenl.
constexpr TerminfoFlags kScreenEntry{.autoMargins = true, .pendingWrap = true};
// Differs from kScreenEntry in rep alone. Under screen that one flag decides: with STY set, this
// entry gives Repeat::kAscii and kScreenEntry gives none.
constexpr TerminfoFlags kScreenEntryWithRep{
    .repeat = true, .autoMargins = true, .pendingWrap = true};

// What an entry like xterm's gives, with the repeat the environment decides.
constexpr TerminalProfile Xterm(Repeat repeat) {
  // Colours and cursor shapes are left at their defaults, and they are compared as well, so a row
  // that expects this also checks that its environment changed neither.
  return {.backColourErase = true, .repeat = repeat, .eraseCharacters = true, .pendingWrap = true};
}
constexpr TerminalProfile kScreen{.pendingWrap = true};
// Every field at its default. Rows expect it where no entry was found and the environment adds
// nothing, and also where an entry has am without xenl.
constexpr TerminalProfile kNoEntry{};

// Each terminal as its environment shows it; the multiplexer, where there is one, decides
// over the terminal outside it, and a terminal that names itself over what another left.
TEST(TerminalProfile, KnownTerminalsFromTheirEnvironment) {
  using Variables = std::vector<std::pair<const char*, const char*>>;
  // Each row is independent of the others. The expected profile is compared whole: a field that a
  // row doesn't name must have its default, so a row also fails when something it doesn't mention
  // gets switched on.
  const struct {
    const char* name;
    Variables environment;
    // No value means that no entry was found for TERM. The erase flags and pendingWrap then stay
    // off, but what the environment decides still counts: foot-extra has no entry here and yet
    // gets Repeat::kAnyGlyph.
    std::optional<TerminfoFlags> entry;
    TerminalProfile profile;
  } cases[] = {
      {"xterm-256color, colours", {{"TERM", "xterm-256color"}}, std::nullopt, kNoEntry},
      {"truecolor",
       {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
       std::nullopt,
       {.colours = ColourDepth::kTrueColour}},
      {"24bit in tmux",
       {{"TERM", "tmux-256color"}, {"COLORTERM", "24bit"}},
       std::nullopt,
       {.colours = ColourDepth::kTrueColour, .repeat = Repeat::kAscii}},
      {"another COLORTERM", {{"TERM", "xterm"}, {"COLORTERM", "yes"}}, std::nullopt, kNoEntry},
      {"NO_COLOR over truecolor",
       {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}},
       std::nullopt,
       {.colours = ColourDepth::kMonochrome}},
      {"an empty NO_COLOR is unset", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, std::nullopt, kNoEntry},
      {"dumb",
       {{"TERM", "dumb"}},
       std::nullopt,
       {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
      {"TERM unset",
       {},
       std::nullopt,
       {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
      {"TERM empty",
       {{"TERM", ""}, {"COLORTERM", "truecolor"}},
       std::nullopt,
       {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
      {"the Linux console",
       {{"TERM", "linux"}},
       kScreenEntry,
       {.colours = ColourDepth::kAnsi8Bold, .cursorShapes = false, .pendingWrap = true}},
      {"the Linux console, truecolor",
       {{"TERM", "linux"}, {"COLORTERM", "truecolor"}},
       std::nullopt,
       {.colours = ColourDepth::kTrueColour, .cursorShapes = false}},
      {"the Linux console, NO_COLOR keeps its cursor",
       {{"TERM", "linux"}, {"NO_COLOR", "1"}},
       std::nullopt,
       {.colours = ColourDepth::kMonochrome, .cursorShapes = false}},
      {"xterm itself",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"an xterm-256color entry alone is no proof",
       {{"TERM", "xterm-256color"}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"VTE",
       {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"kitty",
       {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"foot", {{"TERM", "foot"}}, kXtermEntry, Xterm(Repeat::kAnyGlyph)},
      {"foot, an entry not found",
       {{"TERM", "foot-extra"}},
       std::nullopt,
       {.repeat = Repeat::kAnyGlyph}},
      {"WezTerm",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"WezTerm by its executable",
       {{"TERM", "xterm-256color"}, {"WEZTERM_EXECUTABLE", "/x"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"Windows Terminal",
       {{"TERM", "xterm-256color"}, {"WT_SESSION", "c0ffee"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"tmux",
       {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       kScreenEntry,
       {.repeat = Repeat::kAscii, .pendingWrap = true}},
      {"tmux under xterm keeps xterm's variable",
       {{"TERM", "screen-256color"}, {"TMUX", "/tmp/t,1,0"}, {"XTERM_VERSION", "XTerm(379)"}},
       kScreenEntry,
       {.repeat = Repeat::kAscii, .pendingWrap = true}},
      {"tmux by its TERM_PROGRAM",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "tmux"}},
       kXtermEntry,
       Xterm(Repeat::kAscii)},
      {"screen, an entry without rep",
       {{"TERM", "screen"}, {"STY", "1.pts-0"}, {"VTE_VERSION", "7006"}},
       kScreenEntry,
       kScreen},
      {"screen inside tmux, which leaves its variable to screen's window",
       {{"TERM", "screen"}, {"TMUX", "/tmp/t,1,0"}, {"STY", "1.pts-0"}},
       kScreenEntry,
       kScreen},
      {"tmux inside screen",
       {{"TERM", "tmux-256color"}, {"STY", "1.pts-0"}, {"TMUX", "/tmp/t,1,0"}},
       kScreenEntryWithRep,
       {.repeat = Repeat::kAscii, .pendingWrap = true}},
      {"screen, an entry with rep",
       {{"TERM", "screen.xterm-256color"}, {"STY", "1.pts-0"}},
       kScreenEntryWithRep,
       {.repeat = Repeat::kAscii, .pendingWrap = true}},
      {"Terminal.app mishandles it",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"JetBrains lacks it, even started from VTE",
       {{"TERM", "xterm-256color"},
        {"TERMINAL_EMULATOR", "JetBrains-JediTerm"},
        {"VTE_VERSION", "7006"}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"a terminal started from xterm is not xterm",
       {{"TERM", "rxvt-unicode-256color"}, {"XTERM_VERSION", "XTerm(379)"}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"Emacs' terminal inside VTE",
       {{"TERM", "eterm-color"}, {"INSIDE_EMACS", "29.1,term:0.96"}, {"VTE_VERSION", "7006"}},
       std::nullopt,
       kNoEntry},
      {"forced on for an unknown terminal",
       {{"TERM", "xterm-256color"}, {"LECTOR_REPEAT", "on"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"forced to ASCII",
       {{"TERM", "st-256color"}, {"LECTOR_REPEAT", "ascii"}},
       kScreenEntry,
       {.repeat = Repeat::kAscii, .pendingWrap = true}},
      {"forced off in xterm",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"LECTOR_REPEAT", "off"}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"a value not known decides nothing",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"LECTOR_REPEAT", "yes"}},
       kXtermEntry,
       Xterm(Repeat::kAnyGlyph)},
      {"an empty variable is unset",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", ""}},
       kXtermEntry,
       Xterm(Repeat::kNone)},
      {"a glyph in the last column wraps at once without xenl",
       {{"TERM", "vt100"}},
       TerminfoFlags{.autoMargins = true},
       kNoEntry},
  };
  // A mismatch doesn't end the loop, so one run reports every row that fails.
  for (const auto& c : cases) {
    // Takes the place of getenv, so the rows neither read nor change the real environment. It
    // keeps getenv's distinction between a variable that is not set, which gives null, and one
    // that is set but empty, which gives "". The rows with an empty NO_COLOR, TERM or
    // XTERM_VERSION depend on that.
    auto lookup = [&](const char* name) -> const char* {
      for (const auto& [key, value] : c.environment) {
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared as addresses.
        if (std::string_view(key) == name) return value;
      }
      return nullptr;
    };
    EXPECT_EQ(TerminalProfile::For(lookup, c.entry), c.profile) << c.name;
  }
}

// Erase comes from the terminfo entry of TERM (Debian's ncurses-base has these); repeat only
// where the environment names a terminal known to have it.
TEST(TerminalProfile, FromThisEnvironmentAndTheEntryOfTerm) {
  // Cleared before the rows run, or the terminal and locale that the tests are started from would
  // decide the results. A variable that a row sets, or that is set for all rows, has to be listed
  // here too, since only listed names are put back at the end. TERM and LECTOR_CHARSET are listed
  // for that reason as well.
  const char* names[] = {"TERM",
                         "LECTOR_REPEAT",
                         "TMUX",
                         "STY",
                         "TERM_PROGRAM",
                         "XTERM_VERSION",
                         "VTE_VERSION",
                         "KITTY_WINDOW_ID",
                         "WT_SESSION",
                         "WEZTERM_EXECUTABLE",
                         "TERMINAL_EMULATOR",
                         "INSIDE_EMACS",
                         "KONSOLE_VERSION",
                         "ALACRITTY_WINDOW_ID",
                         "LECTOR_CHARSET",
                         "LC_ALL",
                         "LC_CTYPE",
                         "LANG"};
  // Runs parallel to names: saved[k] belongs to names[k], which the loop at the end relies on.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // The value is copied into a string before the variable is removed, because getenv's pointer
    // need not survive a change to the environment. No value records "not set", which is different
    // from set and empty.
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(name);
  }
  // Here the entries are the ones installed on the system, not constants. The erase column stands
  // for both bce and ech.
  const struct {
    // A null variable means that TERM alone describes the terminal. That is why xterm-256color
    // appears twice: without XTERM_VERSION it gets no repeat, with it any glyph may be repeated.
    const char *term, *variable;
    bool erase;
    Repeat repeat;
  } cases[] = {
      {"xterm-256color", nullptr, true, Repeat::kNone},
      {"xterm-256color", "XTERM_VERSION", true, Repeat::kAnyGlyph},
      {"linux", nullptr, true, Repeat::kNone},
      {"screen", "TMUX", false, Repeat::kAscii},
      {"screen", "STY", false, Repeat::kNone},
      {"no-such-terminal", nullptr, false, Repeat::kNone},
  };
  // Repeats depend on the codeset too: these are the terminal's own, in UTF-8.
  ::setenv("LECTOR_CHARSET", "utf-8", 1);
  for (const auto& c : cases) {
    ::setenv("TERM", c.term, 1);
    // The value is only a placeholder that isn't empty, since an empty variable counts as unset.
    if (c.variable) ::setenv(c.variable, "1", 1);
    const TerminalProfile profile = TerminalProfile::FromEnvironment();
    EXPECT_EQ(profile.backColourErase, c.erase) << c.term;
    // The two screen rows share one entry, which lacks rep. With TMUX set the answer is still
    // kAscii, while with STY set the entry decides and the answer is kNone.
    EXPECT_EQ(profile.repeat, c.repeat) << c.term << " " << (c.variable ? c.variable : "");
    // Ech goes with bce in these entries, and each real one has am and xenl.
    EXPECT_EQ(profile.eraseCharacters, c.erase) << c.term;
    // Every row but the last names a terminal with an entry, so only no-such-terminal is expected
    // to lack the pending wrap.
    EXPECT_EQ(profile.pendingWrap, std::string_view(c.term) != "no-such-terminal") << c.term;
    // Otherwise it would leak into the next rows: XTERM_VERSION, for one, would still be set for
    // linux. TERM needs no such step, as each row overwrites it.
    if (c.variable) ::unsetenv(c.variable);
  }
  // The rows use EXPECT, which carries on after a failure, so a failed check still reaches this
  // loop. An ASSERT above would return early and leave the changed environment to later tests in
  // the process.
  for (std::size_t k = 0; k < std::size(names); ++k) {
    if (saved[k]) {
      ::setenv(names[k], saved[k]->c_str(), 1);
    } else {
      ::unsetenv(names[k]);
    }
  }
}

}  // namespace
}  // namespace lector
