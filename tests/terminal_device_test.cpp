#include "platform/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/cp437.h"
#include "reader/help_panel.h"
#include "support/vt_screen.h"

namespace lector {
namespace {

using testing::kDefault;
using testing::kRgb;
using testing::VtScreen;

std::string Glyph(uint8_t byte) {
  std::string out;
  AppendGlyph(out, byte);
  return out;
}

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
    const char32_t c = DecodeUtf8(text, pos);
    EXPECT_EQ(pos, text.size()) << b;
    EXPECT_EQ(Cp437FromUnicode(c), b) << b;
  }
}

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

TEST(TerminalOutput, CursorMovesAreTheShortest) {
  using At = std::optional<std::pair<int, int>>;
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
      {At({50, 3}), 49, 3, "\x1b[D"},
      {At({80, 3}), 1, 4, "\r\n"},
      {At({9, 3}), 1, 3, "\r"},
      {At({9, 3}), 9, 4, "\x1b[B"},
      {At({9, 20}), 30, 4, "\x1b[4;30H"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CursorMove(c.from, c.column, c.row), c.move) << c.column << "," << c.row;
  }
}

Frame BlankFrame(uint8_t attribute) {
  Frame frame;
  for (Cell& cell : frame.cells) cell = Cell{' ', attribute};
  frame.cursorShape = CursorShape{14, 0};
  return frame;
}

Cell& CellOf(Frame& frame, int column, int row) {
  return frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
}

// The screen a terminal shows after the painter's bytes: what a person sees.
void ExpectScreenShows(const VtScreen& screen, const Frame& frame, ColourDepth colours,
                       int originColumn = 1, int originRow = 1) {
  ASSERT_TRUE(screen.Unknown().empty()) << screen.Unknown().front();
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = frame.At(column, row);
      const testing::VtCell& shown = screen.At(originColumn + column - 1, originRow + row - 1);
      ASSERT_EQ(shown.glyph, kCp437Glyphs[cell.character]) << column << "," << row;
      ASSERT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << column << "," << row;
      if (colours == ColourDepth::kAnsi16) {
        const int fg = cell.attribute & 15;
        ASSERT_EQ(shown.foreground, (fg & 8) | ansi[fg & 7]) << column << "," << row;
        ASSERT_EQ(shown.background, ansi[(cell.attribute >> 4) & 7]) << column << "," << row;
      }
    }
  }
}

TEST(FramePainter, FirstFrameClearsAndWritesEveryCell) {
  FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 80, 25) = Cell{0xDB, 0x74};
  std::string out;
  painter.Paint(frame, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J\x1b[H\x1b[0;97;44m")) << out.substr(0, 30);
  VtScreen screen(80, 25);
  screen.Feed(out);
  ExpectScreenShows(screen, frame, ColourDepth::kAnsi16);
  EXPECT_FALSE(screen.CursorVisible());
}

TEST(FramePainter, WritesOnlyWhatChanged) {
  const Frame blank = BlankFrame(0x1F);
  {
    FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
    std::string out;
    painter.Paint(blank, out);
    out.clear();
    painter.Paint(blank, out);
    EXPECT_EQ(out, "") << "an unchanged frame writes nothing";
  }
  const struct {
    const char* name;
    std::vector<std::pair<std::pair<int, int>, Cell>> changes;
    const char* bytes;
  } cases[] = {
      {"one cell", {{{40, 12}, {'X', 0x1F}}}, "\x1b[12;40HX"},
      {"a run on a row: one move", {{{5, 3}, {'a', 0x1F}}, {{6, 3}, {'b', 0x1F}}}, "\x1b[3;5Hab"},
      {"a gap: a short move forward",
       {{{5, 3}, {'a', 0x1F}}, {{9, 3}, {'b', 0x1F}}},
       "\x1b[3;5Ha\x1b[3Cb"},
      {"the start of the next row",
       {{{80, 3}, {'a', 0x1F}}, {{1, 4}, {'b', 0x1F}}},
       "\x1b[3;80Ha\x1b[4Hb"},
      {"an attribute change: SGR between",
       {{{5, 3}, {'a', 0x1E}}, {{6, 3}, {'b', 0x1F}}},
       "\x1b[3;5H\x1b[93ma\x1b[97mb"},
      {"an attribute change alone", {{{7, 7}, {' ', 0x4F}}}, "\x1b[7;7H\x1b[41m "},
      {"a glyph outside ASCII", {{{2, 2}, {0xA4, 0x1F}}}, "\x1b[2;2H\xc3\xb1"},
  };
  for (const auto& c : cases) {
    FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
    std::string out;
    painter.Paint(blank, out);
    Frame next = blank;
    for (const auto& [at, cell] : c.changes) CellOf(next, at.first, at.second) = cell;
    out.clear();
    painter.Paint(next, out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(FramePainter, CursorShownOnlyWhileTheModelShowsIt) {
  FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
  Frame frame = BlankFrame(0x1F);
  std::string out;
  painter.Paint(frame, out);
  EXPECT_TRUE(out.ends_with("\x1b[?25l"));
  EXPECT_FALSE(painter.ShapeChanged());

  frame.cursorShape = CursorShape{6, 7};
  frame.cursorColumn = 65;
  frame.cursorRow = 8;
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "\x1b[8;65H\x1b[3 q\x1b[?25h") << "an underline cursor at its cell";
  EXPECT_TRUE(painter.ShapeChanged());

  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "");

  frame.cursorShape = CursorShape{14, 0};
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out, "\x1b[?25l");

  FramePainter withoutShapes(TerminalProfile{ColourDepth::kAnsi16, false});
  frame.cursorShape = CursorShape{12, 13};
  out.clear();
  withoutShapes.Paint(frame, out);
  EXPECT_TRUE(out.ends_with("\x1b[8;65H\x1b[?25h")) << "no DECSCUSR where it is not understood";
  EXPECT_FALSE(withoutShapes.ShapeChanged());
}

TEST(FramePainter, RandomChangesLeaveTheTerminalShowingTheFrame) {
  for (ColourDepth colours : {ColourDepth::kAnsi16, ColourDepth::kTrueColour}) {
    FramePainter painter(TerminalProfile{colours, true});
    painter.SetOrigin(11, 4);  // centred in 100 x 32
    VtScreen screen(100, 32);
    std::mt19937 random(7);
    Frame frame = BlankFrame(0x07);
    std::string out;
    for (int round = 0; round < 40; ++round) {
      const int changes = static_cast<int>(random() % 300);
      for (int k = 0; k < changes; ++k) {
        frame.cells[random() % frame.cells.size()] =
            Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
      }
      out.clear();
      painter.Paint(frame, out);
      screen.Feed(out);
      ExpectScreenShows(screen, frame, colours, 11, 4);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FramePainter, ForgetRepaintsEverything) {
  FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
  Frame frame = BlankFrame(0x1F);
  std::string out;
  painter.Paint(frame, out);
  const std::size_t full = out.size();
  painter.Forget();
  out.clear();
  painter.Paint(frame, out);
  EXPECT_EQ(out.size(), full);
  painter.SetOrigin(3, 2);
  out.clear();
  painter.Paint(frame, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J\x1b[2;3H")) << "a new origin repaints too";
}

TEST(FramePainter, SizeNoticeInSpanish) {
  FramePainter painter(TerminalProfile{ColourDepth::kAnsi16, true});
  std::string out;
  painter.PaintSizeNotice(60, 20, out);
  VtScreen screen(60, 20);
  screen.Feed(out);
  EXPECT_EQ(screen.RowText(10).find("Ventana demasiado pequeña"), 17u);
  EXPECT_NE(screen.RowText(11).find("Necesito al menos 80 x 25"), std::string::npos);
  EXPECT_FALSE(screen.CursorVisible());

  VtScreen narrow(12, 3);
  out.clear();
  painter.PaintSizeNotice(12, 3, out);
  narrow.Feed(out);
  EXPECT_TRUE(narrow.Unknown().empty());
  EXPECT_EQ(narrow.RowText(1), "Ventana dema");
}

/* ===== The device on a pseudo-terminal ===== */

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    Resize(80, 25);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool Ok() const { return slave_ >= 0; }
  int Slave() const { return slave_; }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // Everything the device has written so far.
  std::string Output() {
    std::string text;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 10) > 0) {
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

const TerminalProfile kColour{ColourDepth::kAnsi16, true};
constexpr const char* kTerm = "xterm-256color";

TEST(TerminalDevice, TakesRawModeAndGivesTheTerminalBackAsFound) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    const termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(pty.Output(), "\x1b[?1049h");

    Frame frame = BlankFrame(0x1F);
    frame.cursorShape = CursorShape{6, 7};
    device.Present(frame);
    VtScreen screen(80, 25);
    screen.Feed(pty.Output());
    ExpectScreenShows(screen, frame, ColourDepth::kAnsi16);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorStyle(), 3);

    device.Beep();
    EXPECT_EQ(pty.Output(), "\a");
    EXPECT_EQ(device.VideoMode(), 3);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), found));
  EXPECT_EQ(pty.Output(), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l");
}

TEST(TerminalDevice, OnlyOneAtATimeAndOnlyOnATerminal) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_THROW(TerminalDevice(pipeFds[0], pty.Slave(), kColour, kTerm), std::runtime_error);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    EXPECT_THROW(TerminalDevice(pty.Slave(), pty.Slave(), kColour, kTerm), std::runtime_error);
  }
  TerminalDevice monochrome(pty.Slave(), pty.Slave(),
                            TerminalProfile{ColourDepth::kMonochrome, false}, kTerm);
  EXPECT_EQ(monochrome.VideoMode(), 7);
}

TEST(TerminalDevice, KeysAndTheLoneEscape) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  pty.Type("\x1b[1;5DS\xc3\xa1");
  EXPECT_EQ(device.ReadKey(), KeyPress::Extended(115));
  EXPECT_EQ(device.ReadKey(), KeyPress('S'));
  EXPECT_EQ(device.ReadKey(), KeyPress(160));

  pty.Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.ReadKey(), KeyPress(27));
  const int64_t waited = ElapsedMs(start);
  EXPECT_GE(waited, 45);
  EXPECT_LT(waited, 500);
}

TEST(TerminalDevice, RefusesATerminalThatCannotShowTheScreens) {
  const struct {
    const char* term;
    int columns, rows;
    const char* message;
  } cases[] = {
      {"dumb", 80, 25, "this terminal cannot position the cursor (TERM=dumb)"},
      {nullptr, 80, 25, "this terminal cannot position the cursor (TERM is not set)"},
      {"", 80, 25, "this terminal cannot position the cursor (TERM is empty)"},
      {"xterm", 0, 0, "this terminal cannot tell its size (TERM=xterm)"},
  };
  for (const auto& c : cases) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Resize(c.columns, c.rows);
    const termios found = pty.Modes();
    try {
      TerminalDevice device(pty.Slave(), pty.Slave(), kColour, c.term);
      ADD_FAILURE() << "taken: " << c.message;
    } catch (const std::runtime_error& refused) {
      EXPECT_STREQ(refused.what(), c.message);
    }
    EXPECT_EQ(pty.Output(), "") << "nothing written: " << c.message;
    EXPECT_TRUE(SameModes(pty.Modes(), found)) << c.message;
  }
  // Nothing of a refused device stays behind to hold the terminal.
  PseudoTerminal pty;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
}

// Runs `wait` while another thread types `bytes` after `delayMs`.
template <typename Wait>
auto TypedLater(PseudoTerminal& pty, std::string bytes, int delayMs, Wait wait) {
  std::thread typist([&pty, bytes, delayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    pty.Type(bytes);
  });
  const auto result = wait();
  typist.join();
  return result;
}

struct Look {
  bool available;
  int64_t ms;
};

Look TimedLook(TerminalDevice& device) {
  const auto start = std::chrono::steady_clock::now();
  const bool available = device.KeyAvailable();
  return {available, ElapsedMs(start)};
}

TEST(TerminalDevice, KeyAvailableAnswersAtOnceThenSleepsUntilInput) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  // The key comes after a second, so that a look that sleeps shows.
  auto [first, second] = TypedLater(pty, "q", 1000, [&] {
    const Look a = TimedLook(device);
    return std::pair(a, TimedLook(device));
  });
  EXPECT_FALSE(first.available);
  EXPECT_LT(first.ms, 500) << "the first look answers at once";
  EXPECT_TRUE(second.available);
  EXPECT_GE(second.ms, 500) << "looking again with nothing done since sleeps until the key";
  EXPECT_TRUE(device.KeyAvailable()) << "and consumes nothing";
  EXPECT_EQ(device.ReadKey(), KeyPress('q'));

  // After a pause or a frame the first look answers at once again: a caller that takes in what
  // was typed during a pause is not held up.
  const std::function<void()> dones[] = {[&] { device.Pause(10); },
                                         [&] { device.Present(BlankFrame(0x1F)); }};
  for (const auto& done : dones) {
    const Look after = TypedLater(pty, "q", 1000, [&] {
      EXPECT_FALSE(device.KeyAvailable());
      done();
      return TimedLook(device);
    });
    EXPECT_FALSE(after.available);
    EXPECT_LT(after.ms, 500);
    EXPECT_EQ(device.ReadKey(), KeyPress('q'));
  }

  // What wakes it without giving a key makes it say so, for the caller to look again.
  EXPECT_FALSE(device.KeyAvailable());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TypedLater(pty, "\x1b[200~", 100, [&] { return device.KeyAvailable(); }));
  EXPECT_GE(ElapsedMs(start), 90);
  ::raise(SIGWINCH);
  EXPECT_FALSE(device.KeyAvailable());
  pty.Type("\x1b");
  EXPECT_TRUE(device.KeyAvailable()) << "a lone Esc, once its time is up";
  EXPECT_EQ(device.ReadKey(), KeyPress(27));
}

TEST(TerminalDevice, PauseWaitsAndKeepsKeysTypedMeanwhile) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  pty.Type("\x1b[6~");
  const auto start = std::chrono::steady_clock::now();
  device.Pause(60);
  EXPECT_GE(ElapsedMs(start), 60);
  EXPECT_EQ(device.ReadKey(), KeyPress::Extended(81));
  device.Pause(0);
}

TEST(TerminalDevice, EndingSignalsThrowAtTheWait) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    ::raise(signal);
    try {
      device.ReadKey();
      ADD_FAILURE() << "no throw for " << signal;
    } catch (const TerminalSignal& caught) {
      EXPECT_EQ(caught.signal, signal);
    }
    EXPECT_THROW(device.Pause(10), TerminalSignal) << "and at every later wait";
  }
}

TEST(TerminalDevice, InterruptIsIgnored) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  ::raise(SIGINT);
  pty.Type("x");
  EXPECT_EQ(device.ReadKey(), KeyPress('x'));
}

TEST(TerminalDevice, ResizeShowsANoticeAndThenTheWholeScreenCentred) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 1, 1) = Cell{'P', 0x74};
  device.Present(frame);
  pty.Output();

  pty.Resize(60, 20);
  ::raise(SIGWINCH);
  EXPECT_FALSE(device.KeyAvailable());
  VtScreen small(60, 20);
  small.Feed(pty.Output());
  EXPECT_NE(small.RowText(10).find("pequeña"), std::string::npos);
  device.Present(frame);
  EXPECT_EQ(pty.Output(), "") << "nothing drawn over the notice";

  pty.Resize(100, 31);
  ::raise(SIGWINCH);
  EXPECT_FALSE(device.KeyAvailable());
  VtScreen large(100, 31);
  large.Feed(pty.Output());
  ExpectScreenShows(large, frame, ColourDepth::kAnsi16, 11, 4);
}

// The next key the device gives for what was typed so far, if any; never sleeps for ever.
std::optional<KeyPress> NextKey(TerminalDevice& device) {
  device.Pause(80);   // takes in what was typed, and lets a lone Esc count
  ::raise(SIGWINCH);  // wakes the check below if no key waits
  if (!device.KeyAvailable()) return std::nullopt;
  return device.ReadKey();
}

TEST(TerminalDevice, WhileTooSmallOnlyEscGetsThrough) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  device.Present(BlankFrame(0x1F));

  // Keys typed but not yet read when the terminal shrinks go too: nobody would see their work.
  pty.Type("ab");
  pty.Resize(80, 24);
  ::raise(SIGWINCH);
  pty.Type("\r\x1b[6~x\x1b\r");
  EXPECT_EQ(NextKey(device), KeyPress(27)) << "Esc leaves as it would from the screen";
  EXPECT_EQ(NextKey(device), std::nullopt);
  pty.Type("\x1b");
  EXPECT_EQ(NextKey(device), KeyPress(27)) << "a lone Esc too";
  pty.Type("\r");
  EXPECT_EQ(NextKey(device), std::nullopt);

  pty.Resize(80, 25);
  ::raise(SIGWINCH);
  EXPECT_EQ(NextKey(device), std::nullopt) << "nothing typed blind comes back on the resize";
  pty.Type("z");
  EXPECT_EQ(NextKey(device), KeyPress('z'));
}

// Counts what a console asks of the device it passes everything on to.
class CountingDevice : public ConsoleDevice {
 public:
  explicit CountingDevice(ConsoleDevice& device) : device_(device) {}
  void Present(const Frame& frame) override {
    ++presents;
    device_.Present(frame);
  }
  KeyPress ReadKey() override { return device_.ReadKey(); }
  bool KeyAvailable() override {
    ++availabilityChecks;
    return device_.KeyAvailable();
  }
  void Pause(uint16_t milliseconds) override { device_.Pause(milliseconds); }
  void Beep() override { device_.Beep(); }
  uint8_t VideoMode() override { return device_.VideoMode(); }

  std::atomic<int> presents = 0;
  std::atomic<int> availabilityChecks = 0;

 private:
  ConsoleDevice& device_;
};

TEST(TerminalDevice, HelpPanelIdlesWithoutWork) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice terminal(pty.Slave(), pty.Slave(), kColour, kTerm);
  CountingDevice device(terminal);
  Console console(device);
  std::atomic<long> wakeUps = -1;
  std::thread reader([&] {
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    ShowHelp(console);
    ::getrusage(RUSAGE_THREAD, &after);
    // Each time the thread slept and was woken again.
    wakeUps = after.ru_nvcsw - before.ru_nvcsw;
  });
  std::string shown;
  for (int i = 0; i < 100 && shown.find("PULSE UNA TECLA") == std::string::npos; ++i) {
    shown += pty.Output();
  }
  const int presentsShown = device.presents;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string idle = pty.Output();
  const int presentsIdle = device.presents - presentsShown;
  const int checksIdle = device.availabilityChecks;
  pty.Type("x");
  reader.join();

  EXPECT_NE(shown.find("PULSE UNA TECLA"), std::string::npos);
  EXPECT_EQ(idle, "") << "no frame written while idle";
  EXPECT_EQ(presentsIdle, 0);
  EXPECT_LE(checksIdle, 2);
  // Writing the panel and waking for the key; the old 20 ms timer woke 150 times in 3 s.
  EXPECT_LE(wakeUps, 10);
}

TEST(TerminalDevice, CrashSignalGivesTheTerminalBackThenEndsTheProcess) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    ::raise(SIGABRT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  EXPECT_TRUE(SameModes(pty.Modes(), found));
  EXPECT_TRUE(pty.Output().ends_with("\x1b[?25h\x1b[?1049l"));
}

}  // namespace
}  // namespace lector
