// The frame painter: the bytes it writes, judged by the test terminal.
#include "terminal/frame_painter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "data/issue_source.h"
#include "support/libvterm_screen.h"
#include "support/painted_screen.h"
#include "support/scripted_run.h"
#include "support/vt_screen.h"
#include "terminal/terminal_codes.h"

namespace lector {
namespace {

using testing::BlankFrame;
using testing::CellOf;
using testing::ScreenDifference;
using testing::VtScreen;

// The fields in order are colours, cursor shapes, back-colour erase, repeat, erasing characters
// and pending wrap. kPlain has none of the last four, and the others add just what their case
// needs, so that a difference in the expected bytes comes from that ability. Erasing characters is
// paired with back-colour erase because it only counts along with it.
const TerminalProfile kPlain{ColourDepth::kAnsi16, true, false, Repeat::kNone};
const TerminalProfile kErasing{ColourDepth::kAnsi16, true, true, Repeat::kNone};
const TerminalProfile kErasingCharacters{ColourDepth::kAnsi16, true, true, Repeat::kNone, true};
const TerminalProfile kRepeating{ColourDepth::kAnsi16, true, false, Repeat::kAscii};
const TerminalProfile kRepeatingAny{ColourDepth::kAnsi16, true, false, Repeat::kAnyGlyph};
const TerminalProfile kWrapping{ColourDepth::kAnsi16, true, false, Repeat::kNone, false, true};
const TerminalProfile kErasingWrapping{ColourDepth::kAnsi16, true,  true,
                                       Repeat::kNone,        false, true};

std::string Glyph(uint8_t byte) {
  std::string out;
  AppendGlyph(out, byte);
  return out;
}

// Below 0x20 the code page has pictures where ASCII has control codes. Byte 0x0A has to go out as
// the character ◙: sent as it is, it would move the cursor down and leave the cell unwritten. The
// one exception in the table is 0x00, which goes out as a space.
TEST(TerminalOutput, CodePage437GoesOutAsUtf8) {
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x08, "◘"},
      {0x0A, "◙"}, {0x0D, "♪"}, {0x10, "►"}, {0x18, "↑"}, {0x19, "↓"}, {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0xA0, "á"},
      {0xA4, "ñ"}, {0xA8, "¿"}, {0xAD, "¡"}, {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"},
      {0xC4, "─"}, {0xC7, "╟"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDF, "▀"},
      {0xE1, "ß"}, {0xE3, "π"}, {0xF0, "≡"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Glyph(c.byte), c.utf8) << "byte " << int(c.byte);
}

TEST(TerminalOutput, EveryByteShowsAsItsOwnCharacter) {
  // One UTF-8 character per byte, and no two bytes alike (0x00 and 0x20 both show a blank).
  for (int b = 1; b < 256; ++b) {
    const std::string text = Glyph(static_cast<uint8_t>(b));
    std::size_t pos = 0;
    // DecodeUtf8 moves pos past one character, so pos at the text's end proves that there was
    // exactly one. The way back through Cp437FromUnicode then has to give b again, which two bytes
    // sharing a character could not both pass.
    const char32_t c = DecodeUtf8(text, pos);
    EXPECT_EQ(pos, text.size()) << b;
    EXPECT_EQ(Cp437FromUnicode(c), b) << b;
  }
}

// The PC numbers blue 1 and red 4, ANSI the other way round, so the numbers cannot be passed
// through. Attribute 0x14, red on blue, has to become "\x1b[0;31;44m": foregrounds[4] is 31 and
// backgrounds[1] is 44. Backgrounds stop at 7 because the attribute's top bit is blink.
TEST(TerminalOutput, PcColoursAreTheAnsiColoursOfTheSameMeaning) {
  // Black, blue, green, cyan, red, magenta, brown, light grey, then the bright eight.
  const int foregrounds[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int backgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const auto attribute = static_cast<uint8_t>(bg << 4 | fg);
      EXPECT_EQ(
          AttributeSgr(std::nullopt, attribute, ColourDepth::kAnsi16),
          "\x1b[0;" + std::to_string(foregrounds[fg]) + ";" + std::to_string(backgrounds[bg]) + "m")
          << "attribute " << int(attribute);
    }
  }
}

// With no known pen the sequence starts with 0, which clears whatever the terminal had; from a
// known attribute only the parts that differ are sent. So 0x9F from nothing is "0;97;44;5" (white,
// blue, blink), while 0x1F to 0x1E is just "93". An empty result means that the terminal would
// show both attributes alike.
TEST(TerminalOutput, AttributeChanges) {
  const struct {
    const char* name;
    std::optional<uint8_t> from;
    uint8_t to;
    ColourDepth colours;
    const char* sgr;
  } cases[] = {
      {"bar colours from nothing", std::nullopt, 0x74, ColourDepth::kAnsi16, "\x1b[0;31;47m"},
      {"blink", std::nullopt, 0x9F, ColourDepth::kAnsi16, "\x1b[0;97;44;5m"},
      {"foreground only", 0x1F, 0x1E, ColourDepth::kAnsi16, "\x1b[93m"},
      {"both colours", 0x1F, 0x74, ColourDepth::kAnsi16, "\x1b[31;47m"},
      {"the same", 0x1F, 0x1F, ColourDepth::kAnsi16, ""},
      {"blink off", 0x9F, 0x1F, ColourDepth::kAnsi16, "\x1b[25m"},
      {"brown exact", std::nullopt, 0x06, ColourDepth::kTrueColour,
       "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {"white on blue exact", 0x06, 0x1F, ColourDepth::kTrueColour,
       "\x1b[38;2;255;255;255;48;2;0;0;170m"},
      {"dark grey exact", 0x0F, 0x08, ColourDepth::kTrueColour, "\x1b[38;2;85;85;85m"},
      {"monochrome bar is reverse", std::nullopt, 0x70, ColourDepth::kMonochrome, "\x1b[0;7m"},
      {"monochrome bright is bold", std::nullopt, 0x0F, ColourDepth::kMonochrome, "\x1b[0;1m"},
      {"monochrome normal", std::nullopt, 0x07, ColourDepth::kMonochrome, "\x1b[0m"},
      {"monochrome blink", std::nullopt, 0x87, ColourDepth::kMonochrome, "\x1b[0;5m"},
      {"monochrome bar to bright", 0x70, 0x0F, ColourDepth::kMonochrome, "\x1b[1;27m"},
      {"monochrome colours alike", 0x07, 0x02, ColourDepth::kMonochrome, ""},
      {"linux console: bright as bold", std::nullopt, 0x1E, ColourDepth::kAnsi8Bold,
       "\x1b[0;33;44;1m"},
      {"linux console: bright to normal", 0x1F, 0x74, ColourDepth::kAnsi8Bold, "\x1b[31;47;22m"},
      {"linux console: grey stays", 0x07, 0x17, ColourDepth::kAnsi8Bold, "\x1b[44m"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeSgr(c.from, c.to, c.colours), c.sgr) << c.name;
}

TEST(TerminalOutput, ProfileFromEnvironment) {
  const struct {
    // These are passed as arguments, so the test's own environment plays no part. A noColor that
    // is set wins over truecolor, but an empty one counts as unset; a missing or empty term is
    // treated like dumb, without colours or cursor shapes.
    const char *term, *colorTerm, *noColor;
    ColourDepth colours;
    bool shapes;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, ColourDepth::kAnsi16, true},
      {"xterm-256color", "truecolor", nullptr, ColourDepth::kTrueColour, true},
      {"tmux-256color", "24bit", nullptr, ColourDepth::kTrueColour, true},
      {"xterm", "yes", nullptr, ColourDepth::kAnsi16, true},
      {"xterm", "truecolor", "1", ColourDepth::kMonochrome, true},
      {"xterm", nullptr, "", ColourDepth::kAnsi16, true},
      {"dumb", nullptr, nullptr, ColourDepth::kMonochrome, false},
      {nullptr, nullptr, nullptr, ColourDepth::kMonochrome, false},
      {"", nullptr, nullptr, ColourDepth::kMonochrome, false},
      {"linux", nullptr, nullptr, ColourDepth::kAnsi8Bold, false},
      {"linux", "truecolor", nullptr, ColourDepth::kTrueColour, false},
  };
  for (const auto& c : cases) {
    const TerminalProfile profile =
        TerminalProfile::FromEnvironment(c.term, c.colorTerm, c.noColor);
    EXPECT_EQ(profile.colours, c.colours) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(profile.cursorShapes, c.shapes) << (c.term ? c.term : "(unset)");
  }
}

// Erase comes from the terminfo entry of TERM (Debian's ncurses-base has these); repeat only
// where the environment names a terminal known to have it.
TEST(TerminalOutput, ProfileTakesEraseFromTerminfoAndRepeatFromTheTerminal) {
  // The variables that could tell which terminal the tests themselves run in. They are all unset
  // first, or a run inside tmux, for example, would change the expected repeat of every other row.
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
                         "ALACRITTY_WINDOW_ID"};
  // Copied as strings, since the pointer from getenv need not stay valid once the variable is
  // unset or changed.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(name);
  }
  // A row sets TERM and at most one variable beside it. The two rows for "screen" differ only in
  // that variable: TMUX is enough for repeating ASCII, while STY is not, as the entry itself has
  // no repeat.
  const struct {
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
  for (const auto& c : cases) {
    ::setenv("TERM", c.term, 1);
    if (c.variable) ::setenv(c.variable, "1", 1);
    // The form without arguments reads the process environment and looks TERM up in terminfo, so
    // this test depends on the entries installed on the machine.
    const TerminalProfile profile = TerminalProfile::FromEnvironment();
    EXPECT_EQ(profile.backColourErase, c.erase) << c.term;
    EXPECT_EQ(profile.repeat, c.repeat) << c.term << " " << (c.variable ? c.variable : "");
    // Ech goes with bce in these entries, and each real one has am and xenl.
    EXPECT_EQ(profile.eraseCharacters, c.erase) << c.term;
    EXPECT_EQ(profile.pendingWrap, std::string_view(c.term) != "no-such-terminal") << c.term;
    // Removed again so that the next row starts with its own variable alone.
    if (c.variable) ::unsetenv(c.variable);
  }
  // Puts the caller's environment back for the tests that run after this one in the same process.
  // The loop above uses EXPECT and not ASSERT, so a failed row does not return before reaching
  // this point.
  for (std::size_t k = 0; k < std::size(names); ++k) {
    if (saved[k]) {
      ::setenv(names[k], saved[k]->c_str(), 1);
    } else {
      ::unsetenv(names[k]);
    }
  }
}

// Each terminal as its environment shows it; the multiplexer, where there is one, decides
// over the terminal outside it, and a terminal that names itself over what another left.
TEST(TerminalOutput, RepeatOnlyWhereTheTerminalIsKnownToDoIt) {
  using Variables = std::vector<std::pair<const char*, const char*>>;
  // entryRepeats tells whether the terminfo entry claims the repeat. On its own that claim is not
  // enough, as the second row shows; for screen it decides between kAscii and kNone. LECTOR_REPEAT
  // wins over everything else when its value is one of those known, and is passed over when it is
  // not.
  const struct {
    const char* name;
    Variables environment;
    bool entryRepeats;
    Repeat repeat;
  } cases[] = {
      {"xterm itself",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}},
       true,
       Repeat::kAnyGlyph},
      {"an xterm-256color entry alone is no proof",
       {{"TERM", "xterm-256color"}},
       true,
       Repeat::kNone},
      {"VTE", {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, true, Repeat::kAnyGlyph},
      {"kitty", {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}}, true, Repeat::kAnyGlyph},
      {"foot", {{"TERM", "foot"}}, true, Repeat::kAnyGlyph},
      {"foot, its extra entry", {{"TERM", "foot-extra"}}, false, Repeat::kAnyGlyph},
      {"WezTerm",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}},
       true,
       Repeat::kAnyGlyph},
      {"WezTerm by its executable",
       {{"TERM", "xterm-256color"}, {"WEZTERM_EXECUTABLE", "/x"}},
       true,
       Repeat::kAnyGlyph},
      {"Windows Terminal",
       {{"TERM", "xterm-256color"}, {"WT_SESSION", "c0ffee"}},
       true,
       Repeat::kAnyGlyph},
      {"tmux",
       {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       false,
       Repeat::kAscii},
      {"tmux under xterm keeps xterm's variable",
       {{"TERM", "screen-256color"}, {"TMUX", "/tmp/t,1,0"}, {"XTERM_VERSION", "XTerm(379)"}},
       false,
       Repeat::kAscii},
      {"tmux by its TERM_PROGRAM",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "tmux"}},
       true,
       Repeat::kAscii},
      {"screen, an entry without rep",
       {{"TERM", "screen"}, {"STY", "1.pts-0"}, {"VTE_VERSION", "7006"}},
       false,
       Repeat::kNone},
      {"screen, an entry with rep",
       {{"TERM", "screen.xterm-256color"}, {"STY", "1.pts-0"}},
       true,
       Repeat::kAscii},
      {"Terminal.app mishandles it",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}},
       true,
       Repeat::kNone},
      {"JetBrains lacks it, even started from VTE",
       {{"TERM", "xterm-256color"},
        {"TERMINAL_EMULATOR", "JetBrains-JediTerm"},
        {"VTE_VERSION", "7006"}},
       true,
       Repeat::kNone},
      {"a terminal started from xterm is not xterm",
       {{"TERM", "rxvt-unicode-256color"}, {"XTERM_VERSION", "XTerm(379)"}},
       true,
       Repeat::kNone},
      {"Emacs' terminal inside VTE",
       {{"TERM", "eterm-color"}, {"INSIDE_EMACS", "29.1,term:0.96"}, {"VTE_VERSION", "7006"}},
       false,
       Repeat::kNone},
      {"forced on for an unknown terminal",
       {{"TERM", "xterm-256color"}, {"LECTOR_REPEAT", "on"}},
       true,
       Repeat::kAnyGlyph},
      {"forced to ASCII",
       {{"TERM", "st-256color"}, {"LECTOR_REPEAT", "ascii"}},
       false,
       Repeat::kAscii},
      {"forced off in xterm",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"LECTOR_REPEAT", "off"}},
       true,
       Repeat::kNone},
      {"a value not known decides nothing",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"LECTOR_REPEAT", "yes"}},
       true,
       Repeat::kAnyGlyph},
      {"an empty variable is unset",
       {{"TERM", "xterm-256color"}, {"XTERM_VERSION", ""}},
       true,
       Repeat::kNone},
  };
  for (const auto& c : cases) {
    // Stands in for getenv, with nullptr for a variable the row does not list. RepeatFor asks only
    // through it, so unlike the test before, nothing in the process has to be changed and
    // restored.
    auto lookup = [&](const char* name) -> const char* {
      for (const auto& [key, value] : c.environment) {
        if (std::string_view(key) == name) return value;
      }
      return nullptr;
    };
    EXPECT_EQ(TerminalProfile::RepeatFor(lookup, c.entryRepeats), c.repeat) << c.name;
  }
}

// Gives the move as a string of its own. An empty from means that the cursor's place is unknown,
// which leaves only an absolute move.
std::string MoveSpelt(std::optional<std::pair<int, int>> from, int column, int row) {
  std::string move;
  AppendCursorMove(move, from, column, row);
  return move;
}

TEST(TerminalOutput, CursorMovesAreTheShortest) {
  using At = std::optional<std::pair<int, int>>;
  // Positions are column first, then row, while the sequences have the row first. The shortest way
  // wins by counting bytes: from column 50 to 4, "\x1b[4G" takes 4 bytes and "\x1b[46D" 5; six
  // rows down, "\x1b[6B" beats six line feeds; from 9,3 to 12,5, "\n\n\x1b[3C" is 6 bytes against
  // 7 for "\x1b[5;12H". Where from has column 0, the expected moves do not count from a column.
  const struct {
    At from;
    int column, row;
    const char* move;
  } cases[] = {
      {std::nullopt, 1, 1, "\x1b[H"},
      {std::nullopt, 1, 7, "\x1b[7H"},
      {std::nullopt, 40, 12, "\x1b[12;40H"},
      {At({5, 3}), 6, 3, "\x1b[C"},
      {At({5, 3}), 12, 3, "\x1b[7C"},
      {At({50, 3}), 4, 3, "\x1b[4G"},
      {At({50, 3}), 49, 3, "\b"},
      {At({50, 3}), 47, 3, "\b\b\b"},
      {At({50, 3}), 46, 3, "\x1b[4D"},
      {At({80, 3}), 1, 4, "\r\n"},
      {At({9, 3}), 1, 3, "\r"},
      {At({9, 3}), 9, 4, "\n"},
      {At({9, 3}), 9, 9, "\x1b[6B"},
      {At({9, 3}), 12, 5, "\n\n\x1b[3C"},
      {At({0, 3}), 1, 4, "\r\n"},
      {At({0, 3}), 75, 3, "\x1b[75G"},
      {At({9, 20}), 30, 4, "\x1b[4;30H"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveSpelt(c.from, c.column, c.row), c.move) << c.column << "," << c.row;
  }
}

// The painter chooses between ways by their prices alone: a price that is not the length of what
// is then written makes it choose wrong, or write more than it counted.
TEST(TerminalOutput, PricesAreTheLengthsOfWhatIsWritten) {
  using At = std::optional<std::pair<int, int>>;
  // The places are chosen around the points where a number gains a digit, 9 to 10 and 99 to 100,
  // since there a length is easily off by one. One unknown place and 8 rows by 10 columns make 81
  // starts; with 10 rows and 120 columns to go to, that is 97,200 moves.
  std::vector<At> froms = {std::nullopt};
  for (const int row : {1, 2, 9, 10, 11, 25, 100, 101}) {
    for (const int column : {0, 1, 2, 9, 10, 11, 79, 80, 100, 120})
      froms.push_back(At({column, row}));
  }
  for (const At& from : froms) {
    for (const int row : {1, 2, 3, 9, 10, 12, 25, 99, 100, 105}) {
      for (int column = 1; column <= 120; ++column) {
        // ASSERT stops at the first mismatch, as one wrong rule would otherwise fail thousands of
        // times over.
        ASSERT_EQ(CursorMoveBytes(from, column, row), MoveSpelt(from, column, row).size())
            << (from ? from->first : -1) << "," << (from ? from->second : -1) << " to " << column
            << "," << row;
      }
    }
  }
  // Going straight down is priced by a function of its own, so it is checked apart from the moves
  // above.
  for (int rows = 1; rows <= 120; ++rows) {
    std::string down;
    AppendDown(down, rows);
    ASSERT_EQ(DownBytes(rows), down.size()) << rows;
  }
  for (const ColourDepth colours : {ColourDepth::kMonochrome, ColourDepth::kAnsi8Bold,
                                    ColourDepth::kAnsi16, ColourDepth::kTrueColour}) {
    // Here -1 means a pen not known, and 0 to 255 are all the attributes, so each colour depth is
    // tried with 257 pens against 256 targets.
    for (int from = -1; from < 256; ++from) {
      const std::optional<uint8_t> pen =
          from < 0 ? std::nullopt : std::optional(static_cast<uint8_t>(from));
      for (int to = 0; to < 256; ++to) {
        const std::string sgr = AttributeSgr(pen, static_cast<uint8_t>(to), colours);
        // The x in front shows that the call adds to the end of the string and leaves what was
        // there, as the painter needs when it builds one output from many pieces.
        std::string appended = "x";
        AppendAttributeSgr(appended, pen, static_cast<uint8_t>(to), colours);
        ASSERT_EQ(appended, "x" + sgr) << from << " to " << to;
        ASSERT_EQ(AttributeSgrBytes(pen, static_cast<uint8_t>(to), colours), sgr.size())
            << from << " to " << to;
      }
    }
  }
}

// A new painter cannot know what the terminal shows, so it resets the pen, clears and goes home
// before it writes. The odd cell sits in the last column of the last row, where a glyph leaves a
// wrap waiting: one more character after it would have to scroll.
TEST(FramePainter, FirstFrameClearsAndWritesEveryCell) {
  FramePainter painter(kPlain);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 80, 25) = Cell{0xDB, 0x74};
  std::string out;
  painter.Paint(frame, out);
  // After the clearing comes 0x1F, bright white on blue, spelt in full because the pen starts out
  // unknown.
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J\x1b[H\x1b[0;97;44m")) << out.substr(0, 30);
  VtScreen screen(80, 25);
  screen.Feed(out);
  EXPECT_EQ(ScreenDifference(screen, frame, kPlain), "");
  // The blank frame shows no cursor, so the painter has to hide the terminal's, which starts out
  // visible.
  EXPECT_FALSE(screen.CursorVisible());
}

// Compares the exact bytes of a second painting, so it fixes which of several correct ways the
// painter takes. Whether the screen ends up right is judged by the tests further down, which play
// the bytes into a terminal.
TEST(FramePainter, WritesOnlyWhatChanged) {
  const Frame blank = BlankFrame(0x1F);
  {
    FramePainter painter(kPlain);
    std::string out;
    painter.Paint(blank, out);
    out.clear();
    painter.Paint(blank, out);
    EXPECT_EQ(out, "") << "an unchanged frame writes nothing";
  }
  using Changes = std::vector<std::pair<std::pair<int, int>, Cell>>;
  // The same cell in every column of one row, both ends included. Later entries in a list
  // overwrite earlier ones, which some cases use to lay one stretch over another.
  auto span = [](int row, int from, int to, Cell cell) {
    Changes changes;
    for (int column = from; column <= to; ++column) changes.push_back({{column, row}, cell});
    return changes;
  };
  const struct {
    const char* name;
    TerminalProfile profile;
    // The first painting also settles where the cursor is when the second begins. With x in
    // columns 1 to 30 of row 5 and erasing allowed, the cursor is left at column 31 of that row,
    // so "\r" reaches column 1 and "\x1b[20D" column 11 without naming a row.
    Changes before;  // on the blank frame, painted first
    Changes after;   // on that, painted next
    // The choice follows the byte count. After an a in column 5, a b in column 9 is 3 cells away:
    // three blanks are shorter than the 4 bytes of "\x1b[3C". A b in column 15 is 9 cells away,
    // and there "\x1b[9C" wins. Four blanks cost as much as "\x1b[4X" and are written, not erased.
    const char* bytes;
  } cases[] = {
      {"one cell", kPlain, {}, {{{40, 12}, {'X', 0x1F}}}, "\x1b[12;40HX"},
      {"a run on a row: one move",
       kPlain,
       {},
       {{{5, 3}, {'a', 0x1F}}, {{6, 3}, {'b', 0x1F}}},
       "\x1b[3;5Hab"},
      {"a short gap: its blanks rewritten",
       kPlain,
       {},
       {{{5, 3}, {'a', 0x1F}}, {{9, 3}, {'b', 0x1F}}},
       "\x1b[3;5Ha   b"},
      {"a long gap: a move",
       kPlain,
       {},
       {{{5, 3}, {'a', 0x1F}}, {{15, 3}, {'b', 0x1F}}},
       "\x1b[3;5Ha\x1b[9Cb"},
      {"a gap in another colour: a move, not two SGR",
       kPlain,
       span(3, 6, 7, {' ', 0x4F}),
       {{{5, 3}, {'a', 0x1F}}, {{8, 3}, {'b', 0x1F}}},
       "\x1b[3;5Ha\x1b[2Cb"},
      {"after the last column: CR LF",
       kPlain,
       {},
       {{{80, 3}, {'a', 0x1F}}, {{1, 4}, {'b', 0x1F}}},
       "\x1b[3;80Ha\r\nb"},
      {"after the last column, where a wrap waits: the next glyph goes on",
       kWrapping,
       {},
       {{{80, 3}, {'a', 0x1F}}, {{1, 4}, {'b', 0x1F}}},
       "\x1b[3;80Hab"},
      {"through the wrap, the cells before the next change rewritten",
       kWrapping,
       {},
       {{{80, 3}, {'a', 0x1F}}, {{3, 4}, {'b', 0x1F}}},
       "\x1b[3;80Ha  b"},
      {"no erase where a wrap waits: it would erase the row above", kErasingWrapping,
       span(4, 1, 30, {'x', 0x1F}),
       [&] {
         // After the a in column 80 the cursor is still on row 3, so an erase sent at once would
         // blank the a itself. CR LF cancels the wait and goes to the start of row 4, from where
         // "\x1b[K" clears the right row.
         auto cells = span(4, 1, 30, {' ', 0x1F});
         cells.push_back({{80, 3}, {'a', 0x1F}});
         return cells;
       }(),
       "\x1b[3;80Ha\r\n\x1b[K"},
      {"the same column a row down: LF",
       kPlain,
       {},
       {{{5, 3}, {'a', 0x1F}}, {{6, 4}, {'b', 0x1F}}},
       "\x1b[3;5Ha\nb"},
      {"the next row's start: CR LF and a rewrite",
       kPlain,
       {},
       {{{70, 3}, {'a', 0x1F}}, {{3, 4}, {'b', 0x1F}}},
       "\x1b[3;70Ha\r\n  b"},
      {"an attribute change: SGR between",
       kPlain,
       {},
       {{{5, 3}, {'a', 0x1E}}, {{6, 3}, {'b', 0x1F}}},
       "\x1b[3;5H\x1b[93ma\x1b[97mb"},
      {"an attribute change alone", kPlain, {}, {{{7, 7}, {' ', 0x4F}}}, "\x1b[7;7H\x1b[41m "},
      {"a glyph outside ASCII", kPlain, {}, {{{2, 2}, {0xA4, 0x1F}}}, "\x1b[2;2H\xc3\xb1"},
      {"no erase without back-colour erase", kPlain, span(5, 1, 4, {'x', 0x1F}),
       span(5, 1, 4, {' ', 0x1F}), "\x1b[5H    "},
      {"a blank row end: erased", kErasing, span(5, 1, 30, {'x', 0x1F}),
       span(5, 1, 30, {' ', 0x1F}), "\r\x1b[K"},
      {"erased in the blanks' background", kErasing, span(5, 1, 30, {'x', 0x1F}),
       span(5, 1, 80, {' ', 0x4E}), "\r\x1b[41m\x1b[K"},
      {"a short end: written, not erased", kErasing, span(5, 78, 80, {'x', 0x1F}),
       span(5, 80, 80, {' ', 0x1F}), "\x1b[80G "},
      {"blanks alike by background", kErasing, {}, span(5, 1, 80, {' ', 0x1E}), ""},
      {"a changed blank that looks the same in the pen: no SGR",
       kErasing,
       {{{10, 5}, {'x', 0x1F}}, {{12, 5}, {'z', 0x1F}}},
       {{{10, 5}, {' ', 0x1E}}},
       "\b\b\b "},
      {"rows from the one that starts in the pen, round to those above: one SGR",
       kPlain,
       {},
       {{{5, 2}, {'a', 0x4F}}, {{5, 10}, {'b', 0x1F}}},
       "\x1b[10;5Hb\x1b[8A\b\x1b[41ma"},
      {"blanks within a row: erased where the terminal erases characters", kErasingCharacters,
       span(5, 1, 30, {'x', 0x1F}), span(5, 11, 20, {' ', 0x1F}), "\x1b[20D\x1b[10X"},
      {"blanks within a row: written without it", kErasing, span(5, 1, 30, {'x', 0x1F}),
       span(5, 11, 20, {' ', 0x1F}), "\x1b[20D          "},
      {"past the erased blanks, a move to the next change", kErasingCharacters,
       span(5, 1, 30, {'x', 0x1F}),
       [&] {
         // Erasing characters does not move the cursor: it is still at column 11 after blanking 11
         // to 20, hence 14 forward to reach the y in column 25, not 4.
         auto cells = span(5, 11, 20, {' ', 0x1F});
         cells.push_back({{25, 5}, {'y', 0x1F}});
         return cells;
       }(),
       "\x1b[20D\x1b[10X\x1b[14Cy"},
      {"erased in the blanks' background, the pen's foreground kept", kErasingCharacters,
       span(5, 1, 30, {'x', 0x1F}), span(5, 11, 20, {' ', 0x4E}), "\x1b[20D\x1b[41m\x1b[10X"},
      {"a few blanks: written, not erased", kErasingCharacters, span(5, 1, 30, {'x', 0x1F}),
       span(5, 11, 14, {' ', 0x1F}), "\x1b[20D    "},
      {"reversed blanks on a monochrome display: written, not erased",
       {ColourDepth::kMonochrome, true, true, Repeat::kNone, true},
       span(5, 1, 30, {'x', 0x07}),
       span(5, 11, 20, {' ', 0x70}),
       "\x1b[20D\x1b[7m          "},
      {"a rule: one character repeated",
       kRepeating,
       {},
       span(2, 1, 20, {'-', 0x1F}),
       "\x1b[2H-\x1b[19b"},
      {"only ASCII repeated, as tmux has it",
       kRepeating,
       {},
       span(2, 1, 3, {0xCD, 0x1F}),
       "\x1b[2H\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90"},
      {"any glyph repeated, as xterm has it",
       kRepeatingAny,
       {},
       span(2, 1, 3, {0xCD, 0x1F}),
       "\x1b[2H\xe2\x95\x90\x1b[2b"},
      {"an ASCII rule under either",
       kRepeatingAny,
       {},
       span(2, 1, 20, {'-', 0x1F}),
       "\x1b[2H-\x1b[19b"},
      {"a repeat stops short of the next-to-last column",
       kRepeatingAny,
       {},
       span(2, 60, 79, {0xC4, 0x1F}),
       "\x1b[2;60H\xe2\x94\x80\x1b[18b\xe2\x94\x80"},
      {"a repeat through the last column",
       kRepeating,
       {},
       span(2, 1, 80, {'-', 0x1F}),
       "\x1b[2H-\x1b[79b"},
      {"a long unchanged gap that a repeat carries: the run goes on", kRepeating,
       [&] {
         // The x cells cover columns 1 to 5 and 35 to 40 of a row of dashes, so the 29 dashes
         // between them are already right. Writing them again is still cheaper: "-\x1b[39b" fills
         // all 40 columns in 6 bytes, where stopping for a move of "\x1b[29C" would cost 5 for the
         // move alone.
         auto cells = span(2, 1, 40, {'-', 0x1F});
         for (const auto& cell : span(2, 1, 5, {'x', 0x1F})) cells.push_back(cell);
         for (const auto& cell : span(2, 35, 40, {'x', 0x1F})) cells.push_back(cell);
         return cells;
       }(),
       span(2, 1, 40, {'-', 0x1F}), "\x1b[2H-\x1b[39b"},
      {"an erased row leaves the cursor above the next row's change", kErasing,
       [&] {
         // Row 4 changes at column 60, row 5 has an end to blank from column 10, and row 6 changes
         // at column 8.
         auto cells = span(5, 10, 30, {'x', 0x1F});
         cells.push_back({{8, 6}, {'y', 0x1F}});
         cells.push_back({{60, 4}, {'w', 0x1F}});
         return cells;
       }(),
       [&] {
         // The erase starts at column 8 instead of 10, where the two extra cells are blank
         // already. As it leaves the cursor there, a single line feed lands on the z of row 6 and
         // saves a second move across.
         auto cells = span(5, 10, 30, {' ', 0x1F});
         cells.push_back({{8, 6}, {'z', 0x1F}});
         cells.push_back({{60, 4}, {'v', 0x1F}});
         return cells;
       }(),
       "\x1b[4;60Hv\n\x1b[8G\x1b[K\nz"},
      {"a gap rewritten in the next cell's pen: no move, one SGR",
       kPlain,
       span(3, 6, 8, {'.', 0x1F}),
       {{{5, 3}, {'a', 0x1E}}, {{9, 3}, {'b', 0x1F}}},
       "\x1b[3;5H\x1b[93ma\x1b[97m...b"},
      {"blanks written, not erased, where that leaves the cursor above the next change",
       {ColourDepth::kAnsi16, true, true, Repeat::kAnyGlyph, true},
       [&] {
         // Columns 6 to 31 are to become blank, and the change on the next row is at column 32,
         // just past them.
         auto cells = span(5, 6, 31, {'x', 0x1F});
         cells.push_back({{32, 6}, {'a', 0x1F}});
         return cells;
       }(),
       [&] {
         // One blank and 25 repeats take 6 bytes and end at column 32, so a line feed reaches the
         // b: 7 bytes before it. Erasing takes only 3, but leaves the cursor at column 6 and then
         // needs the line feed and "\x1b[32G", 9 in all.
         auto cells = span(5, 6, 31, {' ', 0x1F});
         cells.push_back({{32, 6}, {'b', 0x1F}});
         return cells;
       }(),
       "\x1b[5;6H \x1b[25b\nb"},
      {"a run repeats only in its own pen",
       kRepeatingAny,
       {},
       [&] {
         // Eight equal glyphs in two colours. The repeat works only right after a character, so
         // once the colour changes the glyph has to be sent again before its own "\x1b[3b".
         auto cells = span(2, 11, 14, {0xB0, 0x1F});
         for (const auto& cell : span(2, 15, 18, {0xB0, 0x1E})) cells.push_back(cell);
         return cells;
       }(),
       "\x1b[2;11H\xe2\x96\x91\x1b[3b\x1b[93m\xe2\x96\x91\x1b[3b"},
      {"a short ASCII run: no repeat", kRepeating, {}, span(2, 1, 4, {'a', 0x1F}), "\x1b[2Haaaa"},
      {"no repeat where the terminal lacks it",
       kPlain,
       {},
       span(2, 1, 6, {'-', 0x1F}),
       "\x1b[2H------"},
  };
  for (const auto& c : cases) {
    // Each row gets its own painter, so nothing but the row's first picture decides the bytes of
    // its second.
    FramePainter painter(c.profile);
    Frame before = blank;
    for (const auto& [at, cell] : c.before) CellOf(before, at.first, at.second) = cell;
    std::string out;
    painter.Paint(before, out);
    Frame next = before;
    for (const auto& [at, cell] : c.after) CellOf(next, at.first, at.second) = cell;
    // Drops the bytes of the first picture; only those of the change are compared.
    out.clear();
    painter.Paint(next, out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(FramePainter, CursorShownOnlyWhileTheModelShowsIt) {
  FramePainter painter(kPlain);
  Frame frame = BlankFrame(0x1F);
  std::string out;
  painter.Paint(frame, out);
  EXPECT_TRUE(out.ends_with("\x1b[?25l"));
  EXPECT_FALSE(painter.ShapeChanged());

  // Shape and place change together here. The expected order is move, shape, show, so that the
  // cursor first appears in its new cell and already in its new form.
  frame.cursorShape = CursorShape{6, 7};
  frame.cursorColumn = 65;
  frame.cursorRow = 8;
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "\x1b[8;65H\x1b[3 q\x1b[?25h") << "an underline cursor at its cell";
  // Turns true once a shape has gone out; hiding the cursor above did not count.
  EXPECT_TRUE(painter.ShapeChanged());

  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "");

  // A shape whose first number is above its second has no lines to show, so the cursor is only
  // hidden, with neither a move nor a shape sent.
  frame.cursorShape = CursorShape{14, 0};
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "\x1b[?25l");

  // The fields left out keep their defaults. This painter has not painted before, so a whole frame
  // comes first and only the end of its output is compared.
  FramePainter withoutShapes(TerminalProfile{ColourDepth::kAnsi16, false});
  frame.cursorShape = CursorShape{12, 13};
  out.clear();
  withoutShapes.Paint(frame, out);
  EXPECT_TRUE(out.ends_with("\x1b[8;65H\x1b[?25h")) << "no DECSCUSR where it is not understood";
  EXPECT_FALSE(withoutShapes.ShapeChanged());
}

// Our terminal erases characters as libvterm does: clipped at the row's end, in the pen's
// background, the cursor left where it was.
TEST(FramePainter, TheTestTerminalErasesCharactersAsLibvtermDoes) {
  // Open gives nothing where the library is missing, and the test is then skipped, as there is no
  // second terminal to compare with.
  const auto second = testing::LibvtermScreen::Open(80, 25);
  if (!second) GTEST_SKIP() << "libvterm is not installed";
  VtScreen screen(80, 25);
  // Fills row 2 with x on blue, then erases three times: 5 cells from column 10 in red, so 10 to
  // 14; 20 cells from column 76 in green, of which only 76 to 80 exist; and, with no number given,
  // a single cell at column 40.
  const std::string bytes = "\x1b[2;1H\x1b[0;97;44m" + std::string(80, 'x') +
                            "\x1b[2;10H\x1b[41m\x1b[5X" + "\x1b[2;76H\x1b[42m\x1b[20X" +
                            "\x1b[2;40H\x1b[X";
  screen.Feed(bytes);
  second->Feed(bytes);
  EXPECT_TRUE(screen.Unknown().empty());
  // Compares the whole row, so a cell erased too far or too short shows up by its column.
  for (int column = 1; column <= 80; ++column) {
    const testing::VtCell ours = screen.At(column, 2), theirs = second->At(column, 2);
    EXPECT_EQ(ours.glyph, theirs.glyph) << column;
    EXPECT_EQ(ours.background, theirs.background) << column;
  }
  // Fixed values beside the comparison, so that both terminals being wrong in the same way would
  // still fail: column 14 is the last one erased, 15 the first one kept, and background 2 is the
  // green of 42.
  EXPECT_EQ(screen.At(14, 2).glyph, U' ');
  EXPECT_EQ(screen.At(15, 2).glyph, U'x');
  EXPECT_EQ(screen.At(80, 2).background, 2);
  EXPECT_EQ(screen.CursorColumn(), 40);
  EXPECT_EQ(second->CursorColumn(), 40);
}

// Our terminal waits to wrap as xterm and libvterm do: after the last column the cursor stays
// there, a glyph (after any change of pen) goes to the next row's first column, and a return or
// a move cancels the wrap.
TEST(FramePainter, TheTestTerminalWrapsAsLibvtermDoes) {
  // Opened only to learn whether the library is there. Each case opens another one, so that no
  // cursor, pen or waiting wrap is left over from the case before.
  const auto probe = testing::LibvtermScreen::Open(80, 25);
  if (!probe) GTEST_SKIP() << "libvterm is not installed";
  const struct {
    const char* name;
    std::string bytes;
    // With the wrap waiting the cursor reports column 80, not 81. A z that goes through it lands
    // in column 1 of row 3 and leaves the cursor at column 2; after a return it lands in column 1
    // of row 2 instead. In the last case y and 79 repeats fill exactly 80 columns, so the z wraps
    // as after plain text.
    int column, row;  // where the cursor ends
  } cases[] = {
      {"the last column written: the wrap waits", "\x1b[2;80Hy", 80, 2},
      {"a glyph after it: the next row", "\x1b[2;80Hyz", 2, 3},
      {"a change of pen keeps the wrap", "\x1b[2;80Hy\x1b[41mz", 2, 3},
      {"a return cancels it", "\x1b[2;80Hy\rz", 2, 2},
      {"a move cancels it", "\x1b[2;80Hy\x1b[5Gz", 6, 2},
      {"a repeat to the last column waits too", "\x1b[2;1Hy\x1b[79bz", 2, 3},
  };
  for (const auto& c : cases) {
    VtScreen screen(80, 25);
    const auto second = testing::LibvtermScreen::Open(80, 25);
    screen.Feed(c.bytes);
    second->Feed(c.bytes);
    EXPECT_TRUE(screen.Unknown().empty()) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.row) << c.name;
    EXPECT_EQ(second->CursorColumn(), c.column) << c.name << ", libvterm";
    EXPECT_EQ(second->CursorRow(), c.row) << c.name << ", libvterm";
    // Rows 2 and 3 are the only ones the cases write to.
    for (int row = 2; row <= 3; ++row) {
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(screen.At(column, row).glyph, second->At(column, row).glyph)
            << c.name << ", " << column << "," << row;
        EXPECT_EQ(screen.At(column, row).background, second->At(column, row).background)
            << c.name << ", " << column << "," << row;
      }
    }
  }
}

// All sets the painter has to cope with: 4 colour depths, 3 kinds of repeat and wrap or no wrap,
// each without erase, with erase, and with erase of characters as well. That makes 4 * 3 * 2 * 3 =
// 72. Cursor shapes are on in all of them.
std::vector<TerminalProfile> EveryProfile() {
  std::vector<TerminalProfile> profiles;
  for (ColourDepth colours : {ColourDepth::kMonochrome, ColourDepth::kAnsi8Bold,
                              ColourDepth::kAnsi16, ColourDepth::kTrueColour}) {
    for (bool erase : {false, true}) {
      for (Repeat repeat : {Repeat::kNone, Repeat::kAscii, Repeat::kAnyGlyph}) {
        for (bool wrap : {false, true}) {
          profiles.push_back({colours, true, erase, repeat, false, wrap});
          // Erasing characters only counts along with back-colour erase.
          if (erase) profiles.push_back({colours, true, erase, repeat, true, wrap});
        }
      }
    }
  }
  return profiles;
}

// Names a profile in failure messages and is also the key into the table of byte counts below, so
// a change to a word or to the order of the parts has to be made there too.
std::string Describe(const TerminalProfile& profile) {
  // Indexed by the enum's number, so the names must keep the order of ColourDepth.
  static constexpr const char* kDepths[] = {"monochrome", "ansi8-bold", "ansi16", "truecolour"};
  return std::string(kDepths[static_cast<int>(profile.colours)]) +
         (profile.backColourErase ? " bce" : "") + (profile.eraseCharacters ? " ech" : "") +
         (profile.repeat == Repeat::kAscii      ? " rep-ascii"
          : profile.repeat == Repeat::kAnyGlyph ? " rep"
                                                : "") +
         (profile.pendingWrap ? " wrap" : "");
}

// Changes as screens make them: words between single blanks, rules of one character, rows
// ending in blanks of one background in varying foregrounds, scattered cells, a moving cursor.
void Change(Frame& frame, std::mt19937& random) {
  // The blank is listed twice to come up more often. 0x00 shows as the same blank, while 0xFF goes
  // out as a no-break space, a character that looks blank but is not the same one.
  static constexpr uint8_t kCharacters[] = {' ', ' ', 0x00, 'a', 'b', 0xCD, 0xB3, 0xA4, 0xFF};
  // Several share a background and differ in foreground, such as 0x1F, 0x1E and 0x17, so that
  // blanks which look alike come with different attributes. 0x9F adds blink.
  static constexpr uint8_t kAttributes[] = {0x1F, 0x1E, 0x17, 0x07, 0x0F, 0x70,
                                            0x74, 0x9F, 0x4E, 0x47, 0x00};
  auto pick = [&](auto& from) { return from[random() % std::size(from)]; };
  auto column = [&] { return static_cast<int>(random() % kScreenColumns) + 1; };
  auto row = [&] { return static_cast<int>(random() % kScreenRows) + 1; };
  // One to four changes go into the same frame, and they may overlap; the later one then wins.
  const int kinds = 1 + static_cast<int>(random() % 4);
  for (int k = 0; k < kinds; ++k) {
    switch (random() % 5) {
      case 0:  // scattered cells
        for (int n = static_cast<int>(random() % 60); n > 0; --n) {
          CellOf(frame, column(), row()) = Cell{pick(kCharacters), pick(kAttributes)};
        }
        break;
      case 1: {  // a run of one cell
        // At most 31 cells, cut at the row's end: from column 60 it reaches 80, not 90.
        const int r = row(), from = column(), to = std::min(kScreenColumns, from + 30);
        const Cell cell{pick(kCharacters), pick(kAttributes)};
        for (int c = from; c <= to; ++c) CellOf(frame, c, r) = cell;
        break;
      }
      case 2: {  // a blank end, its foregrounds mixed
        const int r = row();
        // Keeps the background bits and drops foreground and blink, so 0x9F gives 0x10. One
        // background to the row's end is what makes that end fit for erasing.
        const uint8_t background = pick(kAttributes) & 0x70;
        for (int c = column(); c <= kScreenColumns; ++c) {
          // Both bytes show as a blank, so this also tries ends where the cells differ but the
          // screen does not.
          CellOf(frame, c, r) = Cell{random() % 2 ? uint8_t{' '} : uint8_t{0},
                                     static_cast<uint8_t>(background | (random() % 16))};
        }
        break;
      }
      case 3:  // lines of words, as a page of text
        // The number of lines may be 0, and a block that starts near the bottom stops at the last
        // row.
        for (int r = row(), lines = static_cast<int>(random() % 12); lines > 0 && r <= kScreenRows;
             --lines, ++r) {
          const uint8_t attribute = pick(kAttributes);
          for (int c = 1; c <= kScreenColumns; ++c) {
            // Columns 4 to 69 get letters, with about one cell in six left blank between them; the
            // margins on both sides are blank.
            const bool word = c > 3 && c < 70 && random() % 6 != 0;
            CellOf(frame, c, r) =
                Cell{word ? static_cast<uint8_t>('a' + random() % 26) : uint8_t{' '}, attribute};
          }
        }
        break;
      default:
        // Visible or hidden with equal chance. The place is set either way, so a hidden cursor
        // moves too.
        frame.cursorShape = random() % 2 ? CursorShape{6, 7} : CursorShape{14, 0};
        frame.cursorColumn = column();
        frame.cursorRow = row();
    }
  }
}

// For every capability set, on a terminal the frame's size and on a larger one with the frame
// centred: whatever changes, the terminal then shows the frame, cursor included.
TEST(FramePainter, RandomChangesLeaveTheTerminalShowingTheFrame) {
  // Unlike the tests above, this one goes on without the library, since the test terminal can
  // judge the painting by itself.
  if (!testing::LibvtermScreen::Open(80, 25)) {
    std::printf("libvterm is not installed: judged by the test terminal alone\n");
  }
  const struct {
    // The origin is where the frame's first cell falls when it is centred: (100 - 80) / 2 + 1 = 11
    // and, rounded down, (32 - 25) / 2 + 1 = 4.
    int columns, rows, originColumn, originRow;
  } layouts[] = {{80, 25, 1, 1}, {100, 32, 11, 4}};
  for (const TerminalProfile& profile : EveryProfile()) {
    for (const auto& layout : layouts) {
      FramePainter painter(profile);
      painter.FitTo(layout.columns, layout.rows);
      // The terminal repeats just what the profile promises. If the painter repeated a glyph
      // outside ASCII under a profile limited to it, the cells would stay unwritten and the frame
      // would differ.
      VtScreen screen(layout.columns, layout.rows, profile.repeat == Repeat::kAnyGlyph);
      const auto second = testing::LibvtermScreen::Open(layout.columns, layout.rows);
      // Seeded anew for each profile and layout, so all of them meet the same changes and a
      // failing round comes back on the next run.
      std::mt19937 random(7);
      Frame frame = BlankFrame(0x07);
      std::string out;
      for (int round = 0; round < 60; ++round) {
        Change(frame, random);
        // In rounds 19, 39 and 59 the painter drops what it knows and has to repaint over a screen
        // that is already full, not an empty one.
        if (round % 20 == 19) painter.Forget();
        out.clear();
        painter.Paint(frame, out);
        // The screen lives through all 60 rounds. A cell the painter wrongly takes for unchanged
        // therefore stays wrong and is found.
        screen.Feed(out);
        const std::string where = Describe(profile) + ", " + std::to_string(layout.columns) +
                                  " columns, round " + std::to_string(round);
        ASSERT_EQ(ScreenDifference(screen, frame, profile, layout.originColumn, layout.originRow),
                  "")
            << where;
        if (second) {
          second->Feed(out);
          ASSERT_EQ(ScreenDifference([&](int c, int r) { return second->At(c, r); }, frame, profile,
                                     layout.originColumn, layout.originRow),
                    "")
              << where << ", libvterm";
          // A hidden cursor may rest wherever the last write left it, so its place is compared
          // only while it shows.
          if (frame.cursorShape.Visible()) {
            ASSERT_EQ(second->CursorColumn(), screen.CursorColumn()) << where << ", libvterm";
            ASSERT_EQ(second->CursorRow(), screen.CursorRow()) << where << ", libvterm";
          }
        }
        for (int r = 1; r <= layout.rows; ++r) {
          for (int c = 1; c <= layout.columns; ++c) {
            // On the larger terminal the frame takes columns 11 to 90 and rows 4 to 28. An erase
            // to the end of the row would run on to column 100 and colour the margin, which has to
            // keep the default background.
            const bool inFrame = c >= layout.originColumn && c < layout.originColumn + 80 &&
                                 r >= layout.originRow && r < layout.originRow + 25;
            if (!inFrame) {
              ASSERT_EQ(screen.At(c, r).background, testing::kDefault) << where << ", margin";
            }
          }
        }
        ASSERT_EQ(screen.CursorVisible(), frame.cursorShape.Visible()) << where;
        if (frame.cursorShape.Visible()) {
          // The frame counts from its own first cell, the terminal from the window's: column 65 of
          // the frame is 11 + 65 - 1 = 75.
          ASSERT_EQ(screen.CursorColumn(), layout.originColumn + frame.cursorColumn - 1) << where;
          ASSERT_EQ(screen.CursorRow(), layout.originRow + frame.cursorRow - 1) << where;
        }
      }
    }
  }
}

// The reader's own screens, one after another as a user meets them, on every terminal.
TEST(FramePainter, TheReadersScreensShowExactly) {
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/examples/demo/demo.txt");
  std::stringstream source;
  source << in.rdbuf();
  const CompiledIssue compiled = CompileIssueSource(source.str());
  ASSERT_TRUE(compiled.Ok());
  testing::IssueRun run(compiled.issue);
  // Opening, contents and its moves, pages, the help panel, a go-to, back to the contents.
  const KeyPress down = KeyPress::Extended(80), pageDown = KeyPress::Extended(81);
  run.Run({' ', down, down, 13, pageDown, pageDown, 'A', 27, 'P', '1', '2', 13, pageDown, 'S', down,
           27});
  const std::vector<Frame>& frames = run.device.Frames();
  // Guards against a run that ended early: with few frames or none, the loops below would pass
  // without having compared much.
  ASSERT_GT(frames.size(), 10u);
  for (const TerminalProfile& profile : EveryProfile()) {
    // One painter and one screen take all the frames in order, so each painting builds on the one
    // before, as in use.
    FramePainter painter(profile);
    VtScreen screen(80, 25, profile.repeat == Repeat::kAnyGlyph);
    const auto second = testing::LibvtermScreen::Open(80, 25);
    std::string out;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      out.clear();
      painter.Paint(frames[k], out);
      screen.Feed(out);
      // Checked after each frame and not just at the end, so that a failure names the first screen
      // that went wrong.
      ASSERT_EQ(ScreenDifference(screen, frames[k], profile), "")
          << Describe(profile) << ", frame " << k;
      if (second) {
        second->Feed(out);
        ASSERT_EQ(ScreenDifference([&](int c, int r) { return second->At(c, r); }, frames[k],
                                   profile, 1, 1),
                  "")
            << Describe(profile) << ", frame " << k << ", libvterm";
      }
    }
  }
}

// No byte given back: the same run of the reader's screens costs each terminal at most what it
// cost when these figures were taken. A painter that writes less lowers them.
TEST(FramePainter, TheReadersScreensCostNoMoreThanTheyDid) {
  // Total bytes for all frames, under the names Describe gives, one for each of the 72 profiles.
  // The rows can be read against each other: going on through a waiting wrap saves 145 bytes where
  // rows cannot be erased (25166 against 25021) and nothing where they can. A painter that picks a
  // dearer way goes over its figure even though the screen is still right.
  const std::map<std::string, std::size_t> most = {
      {"monochrome", 25166},
      {"monochrome wrap", 25021},
      {"monochrome rep-ascii", 17225},
      {"monochrome rep-ascii wrap", 17080},
      {"monochrome rep", 12319},
      {"monochrome rep wrap", 12174},
      {"monochrome bce", 17264},
      {"monochrome bce ech", 16301},
      {"monochrome bce wrap", 17264},
      {"monochrome bce ech wrap", 16301},
      {"monochrome bce rep-ascii", 15987},
      {"monochrome bce ech rep-ascii", 15982},
      {"monochrome bce rep-ascii wrap", 15987},
      {"monochrome bce ech rep-ascii wrap", 15982},
      {"monochrome bce rep", 11081},
      {"monochrome bce ech rep", 11076},
      {"monochrome bce rep wrap", 11081},
      {"monochrome bce ech rep wrap", 11076},
      {"ansi8-bold", 26570},
      {"ansi8-bold wrap", 26425},
      {"ansi8-bold rep-ascii", 18629},
      {"ansi8-bold rep-ascii wrap", 18484},
      {"ansi8-bold rep", 13723},
      {"ansi8-bold rep wrap", 13578},
      {"ansi8-bold bce", 17868},
      {"ansi8-bold bce ech", 16824},
      {"ansi8-bold bce wrap", 17868},
      {"ansi8-bold bce ech wrap", 16824},
      {"ansi8-bold bce rep-ascii", 16519},
      {"ansi8-bold bce ech rep-ascii", 16514},
      {"ansi8-bold bce rep-ascii wrap", 16519},
      {"ansi8-bold bce ech rep-ascii wrap", 16514},
      {"ansi8-bold bce rep", 11613},
      {"ansi8-bold bce ech rep", 11608},
      {"ansi8-bold bce rep wrap", 11613},
      {"ansi8-bold bce ech rep wrap", 11608},
      {"ansi16", 26351},
      {"ansi16 wrap", 26206},
      {"ansi16 rep-ascii", 18410},
      {"ansi16 rep-ascii wrap", 18265},
      {"ansi16 rep", 13504},
      {"ansi16 rep wrap", 13359},
      {"ansi16 bce", 17733},
      {"ansi16 bce ech", 16689},
      {"ansi16 bce wrap", 17733},
      {"ansi16 bce ech wrap", 16689},
      {"ansi16 bce rep-ascii", 16384},
      {"ansi16 bce ech rep-ascii", 16379},
      {"ansi16 bce rep-ascii wrap", 16384},
      {"ansi16 bce ech rep-ascii wrap", 16379},
      {"ansi16 bce rep", 11478},
      {"ansi16 bce ech rep", 11473},
      {"ansi16 bce rep wrap", 11478},
      {"ansi16 bce ech rep wrap", 11473},
      {"truecolour", 30641},
      {"truecolour wrap", 30496},
      {"truecolour rep-ascii", 22700},
      {"truecolour rep-ascii wrap", 22555},
      {"truecolour rep", 17794},
      {"truecolour rep wrap", 17649},
      {"truecolour bce", 19238},
      {"truecolour bce ech", 18181},
      {"truecolour bce wrap", 19238},
      {"truecolour bce ech wrap", 18181},
      {"truecolour bce rep-ascii", 17889},
      {"truecolour bce ech rep-ascii", 17871},
      {"truecolour bce rep-ascii wrap", 17889},
      {"truecolour bce ech rep-ascii wrap", 17871},
      {"truecolour bce rep", 12983},
      {"truecolour bce ech rep", 12965},
      {"truecolour bce rep wrap", 12983},
      {"truecolour bce ech rep wrap", 12965},
  };
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/examples/demo/demo.txt");
  std::stringstream source;
  source << in.rdbuf();
  const CompiledIssue compiled = CompileIssueSource(source.str());
  ASSERT_TRUE(compiled.Ok());
  testing::IssueRun run(compiled.issue);
  const KeyPress down = KeyPress::Extended(80), pageDown = KeyPress::Extended(81);
  // The figures belong to exactly these keys and this issue; a change to either changes the frames
  // and with them the counts.
  run.Run({' ', down, down, 13, pageDown, pageDown, 'A', 27, 'P', '1', '2', 13, pageDown, 'S', down,
           27});
  for (const TerminalProfile& profile : EveryProfile()) {
    // A new painter for each profile, so every sum includes one full first painting.
    FramePainter painter(profile);
    std::size_t bytes = 0;
    std::string out;
    for (const Frame& frame : run.device.Frames()) {
      out.clear();
      painter.Paint(frame, out);
      bytes += out.size();
    }
    const auto bound = most.find(Describe(profile));
    // A profile added to EveryProfile without a figure stops here, and the message gives the count
    // to enter.
    ASSERT_NE(bound, most.end()) << Describe(profile) << " has no figure: " << bytes << " bytes";
    // EXPECT lets the loop go on, so one run lists all the profiles that have become dearer.
    EXPECT_LE(bytes, bound->second) << Describe(profile);
  }
}

TEST(FramePainter, ForgetRepaintsEverything) {
  FramePainter painter(kPlain);
  Frame frame = BlankFrame(0x1F);
  std::string out;
  painter.Paint(frame, out);
  // After Forget the painter is as ignorant as a new one, so the same frame has to cost the same
  // number of bytes again, not zero as an unchanged frame would.
  const std::size_t full = out.size();
  painter.Forget();
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out.size(), full);
  // 84 by 27 leaves 4 columns and 2 rows over, half of them before the frame: its first cell moves
  // to column 3 of row 2, which is the "\x1b[2;3H" expected after the clearing.
  painter.FitTo(84, 27);
  out.clear();
  painter.Paint(frame, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J\x1b[2;3H")) << "a new origin repaints too";
}

TEST(FramePainter, SizeNoticeInSpanish) {
  FramePainter painter(kPlain);
  std::string out;
  painter.PaintSizeNotice(60, 20, out);
  VtScreen screen(60, 20);
  screen.Feed(out);
  // The sentence has 25 characters, so in 60 columns (60 - 25) / 2 = 17 blanks come before it.
  // RowText gives UTF-8, but only blanks precede the match, so bytes and columns agree. Two lines
  // centred in 20 rows begin at row 10.
  EXPECT_EQ(screen.RowText(10).find("Ventana demasiado pequeña"), 17u);
  EXPECT_NE(screen.RowText(11).find("Necesito al menos 80 x 25"), std::string::npos);
  EXPECT_FALSE(screen.CursorVisible());

  // Too narrow for the sentence and barely high enough for the two lines.
  VtScreen narrow(12, 3);
  out.clear();
  painter.PaintSizeNotice(12, 3, out);
  narrow.Feed(out);
  // A line that ran past column 12 would wrap and could push the text off the bottom, which the
  // test terminal reports as a scroll. Each line has to be cut at the width instead: 12 characters
  // of the first are "Ventana dema".
  EXPECT_TRUE(narrow.Unknown().empty());
  EXPECT_EQ(narrow.RowText(1), "Ventana dema");
}

}  // namespace
}  // namespace lector
