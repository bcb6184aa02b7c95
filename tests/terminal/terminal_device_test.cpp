#include "terminal/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "reader/help_panel.h"
#include "support/failing_system_calls.h"
#include "support/painted_screen.h"
#include "support/vt_screen.h"
#include "terminal/terminal_charset.h"

namespace lector {
namespace {

using testing::BlankFrame;
using testing::CellOf;
using testing::ScreenDifference;
using testing::VtScreen;

/* ===== The device on a pseudo-terminal ===== */

// The machine's calls, counting the bytes written, so that a test knows how much output is due.
class CountingCalls : public SystemCalls {
 public:
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    const ssize_t done = SystemCalls::Write(fd, buffer, count);
    ++writes;
    if (done > 0) written += static_cast<std::size_t>(done);
    return done;
  }
  std::size_t written = 0;
  int writes = 0;  // calls, taken or not
};

// A clock that moves only when the device waits: a wait that nothing ends passes its whole
// time at once. A wait that finds nothing first takes the next of `whileWaiting` (the test types
// or signals there, as a user would while the device sleeps), a look that does not wait never;
// a wait without a limit with nothing to take would sleep for ever, and fails the test.
class FakeClock : public CountingCalls {
 public:
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    waits.push_back(timeoutMs);
    int ready = SystemCalls::Poll(fds, count, 0);
    if (ready == 0 && timeoutMs != 0 && !whileWaiting.empty()) {
      const auto act = std::move(whileWaiting.front());
      whileWaiting.pop_front();
      act();
      ready = SystemCalls::Poll(fds, count, 0);
    }
    if (ready != 0) return ready;
    if (timeoutMs < 0) throw std::logic_error("the device would sleep for ever");
    nowUs_ += int64_t{timeoutMs} * 1000;
    // A loop of timed waits that nothing ends would run for ever on this clock.
    if (nowUs_ - kStartUs > int64_t{3600} * 1000000) {
      throw std::logic_error("the device waits in a loop of timed waits");
    }
    return 0;
  }
  int64_t MonotonicUs() override { return nowUs_; }
  int64_t ElapsedMs() const { return (nowUs_ - kStartUs) / 1000; }
  // Waits without a limit so far.
  long Rests() const { return std::count(waits.begin(), waits.end(), -1); }

  std::deque<std::function<void()>> whileWaiting;
  std::vector<int> waits;  // the timeouts asked for, in order

 private:
  static constexpr int64_t kStartUs = int64_t{1} << 40;  // any time: the device takes none
  int64_t nowUs_ = kStartUs;
};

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
  // Types the bytes and waits until the device could read them all, so that a look at once
  // finds them (the terminal hands typed bytes on a moment later).
  void Type(std::string_view bytes) {
    const int before = Waiting();
    Send(bytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Waiting() < before + static_cast<int>(bytes.size())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "typed bytes never came through";
      std::this_thread::yield();
    }
  }
  // Types the bytes and goes on.
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // What the device has written since the last look, once all it wrote through `calls` has come.
  std::string Output(const CountingCalls& calls) {
    return ReadUntil([&](const std::string&) { return received_ >= calls.written; });
  }
  // What the device has written since the last look, up to and with `end`.
  std::string OutputEndingWith(std::string_view end) {
    return ReadUntil([&](const std::string& text) { return text.ends_with(end); });
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  // Bytes typed that the device has not read.
  int Waiting() const {
    int count = 0;
    ::ioctl(slave_, FIONREAD, &count);
    return count;
  }
  std::string ReadUntil(const std::function<bool(const std::string&)>& done) {
    std::string text;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      const bool enough = done(text);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (!enough && left.count() <= 0) {
        ADD_FAILURE() << "the output due never came; so far: " << ::testing::PrintToString(text);
        return text;
      }
      // Once enough has come, only what is there already.
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, enough ? 0 : static_cast<int>(left.count())) <= 0) {
        if (enough) return text;
        continue;
      }
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(count));
      received_ += static_cast<std::size_t>(count);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::size_t received_ = 0;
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
  FakeClock calls;
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
    const termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(pty.Output(calls), "\x1b[?1049h");

    Frame frame = BlankFrame(0x1F);
    frame.cursorShape = CursorShape{6, 7};
    device.Present(frame);
    VtScreen screen(80, 25);
    screen.Feed(pty.Output(calls));
    EXPECT_EQ(ScreenDifference(screen, frame, kColour), "");
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorStyle(), 3);

    device.Beep();
    EXPECT_EQ(pty.Output(calls), "\a");
    EXPECT_EQ(device.VideoMode(), 3);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), found));
  EXPECT_EQ(pty.Output(calls), "\x1b[0;40m\x1b[2J\x1b[0m\x1b[H\x1b[0 q\x1b[?25h\x1b[?1049l");
}

// A terminal that ignores the alternate screen (GNU screen by default) keeps what the reader
// drew unless the give-back clears it: VtScreen has one screen, as such a terminal does.
TEST(TerminalDevice, TheGiveBackLeavesATerminalWithoutAnAlternateScreenClearedWithTheCursorHome) {
  const struct {
    const char* what;
    TerminalProfile profile;
    int background;
  } cases[] = {
      {"colour: in black", kColour, 0},
      {"monochrome: in the terminal's own colours",
       {ColourDepth::kMonochrome, true},
       testing::kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    FakeClock calls;
    VtScreen screen(80, 25);
    {
      TerminalDevice device(pty.Slave(), pty.Slave(), c.profile, kTerm, calls);
      Frame frame = BlankFrame(0x1F);
      frame.cells[0].character = 'A';
      frame.cursorColumn = 40;
      frame.cursorRow = 12;
      frame.cursorShape = CursorShape{14, 0};  // hidden
      device.Present(frame);
      screen.Feed(pty.Output(calls));
      ASSERT_FALSE(screen.CursorVisible());
    }
    screen.Feed(pty.Output(calls));
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const testing::VtCell& cell = screen.At(column, row);
        ASSERT_TRUE(cell.glyph == U' ' && cell.background == c.background)
            << "cell " << column << "," << row << " on " << cell.background;
      }
    }
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_FALSE(screen.Alternate());
    screen.Feed("x");
    EXPECT_EQ(screen.At(1, 1).background, testing::kDefault) << "the pen is reset after the clear";
    EXPECT_TRUE(screen.Unknown().empty());
  }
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
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  pty.Type("\x1b[1;5DS\xc3\xa1");
  EXPECT_EQ(device.ReadKey(), KeyPress::Extended(115));
  EXPECT_EQ(device.ReadKey(), KeyPress('S'));
  EXPECT_EQ(device.ReadKey(), KeyPress(160));
  EXPECT_EQ(calls.ElapsedMs(), 0) << "whole keys wait for nothing";

  // A lone Esc counts once its time is up, and not before: nothing more comes meanwhile.
  pty.Type("\x1b");
  EXPECT_EQ(device.ReadKey(), KeyPress(27));
  EXPECT_EQ(calls.ElapsedMs(), KeyDecoder::kEscapeWaitMs);
  // The rest of a sequence, typed while the device waits for it, makes it one key at once.
  pty.Type("\x1b[");
  calls.whileWaiting.push_back([&] { pty.Type("6~"); });
  EXPECT_EQ(device.ReadKey(), KeyPress::Extended(scan_code::kPageDown));
  EXPECT_EQ(calls.ElapsedMs(), KeyDecoder::kEscapeWaitMs);
}

// Asked, the terminal answers where its cursor went after a two-byte UTF-8 character: the
// report is no key, keys typed about it are kept, and the frames go out in the charset found.
TEST(TerminalDevice, AsksTheTerminalWhetherItTakesUtf8) {
  const struct {
    const char* name;
    std::optional<std::string> report;
    Charset locale;
    bool lineDrawing;
    std::string_view expected;  // é, then ╔
    int64_t waitedMs;
  } cases[] = {
      {"moved one column: UTF-8 over a C locale", "\x1b[2;2R", Charset::kAscii, true,
       "\xc3\xa9\xe2\x95\x94", 0},
      {"moved two: the locale's codeset", "\x1b[2;3R", Charset::kLatin1, false, "\xe9+", 0},
      {"moved two, with line drawing", "\x1b[2;3R", Charset::kLatin1, true, "\xe9\x0el\x0f", 0},
      {"moved three, a UTF-8 locale: ASCII", "\x1b[2;4R", Charset::kUtf8, false, "e+", 0},
      {"no report: the locale's", std::nullopt, Charset::kCp850, false, "\x82\xc9", kProbeWaitMs},
  };
  for (const auto& c : cases) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    FakeClock calls;
    if (c.report) calls.whileWaiting.push_back([&] { pty.Type("x" + *c.report + "y"); });
    TerminalProfile profile = kColour;
    profile.charset = c.locale;
    profile.askCharset = true;
    profile.lineDrawing = c.lineDrawing;
    TerminalDevice device(pty.Slave(), pty.Slave(), profile, kTerm, calls);
    const std::string taking = pty.Output(calls);
    EXPECT_TRUE(taking.starts_with("\x1b[?1049h" + std::string(kCharsetProbe))) << c.name;
    const bool shifts = c.lineDrawing && c.expected.find('\x0e') != std::string_view::npos;
    EXPECT_EQ(taking.find(kLineDrawingIntoG1) != std::string::npos, shifts) << c.name;
    EXPECT_EQ(calls.ElapsedMs(), c.waitedMs) << c.name;

    Frame frame = BlankFrame(0x07);
    CellOf(frame, 1, 1) = Cell{0x82, 0x07};
    CellOf(frame, 2, 1) = Cell{0xC9, 0x07};
    device.Present(frame);
    EXPECT_NE(pty.Output(calls).find(c.expected), std::string::npos) << c.name;
    if (c.report) {
      EXPECT_EQ(device.ReadKey(), KeyPress('x')) << c.name;
      EXPECT_EQ(device.ReadKey(), KeyPress('y')) << c.name;
    }
    EXPECT_FALSE(device.KeyAvailable()) << c.name << ": the report is no key";
  }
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
    CountingCalls calls;
    try {
      TerminalDevice device(pty.Slave(), pty.Slave(), kColour, c.term, calls);
      ADD_FAILURE() << "taken: " << c.message;
    } catch (const std::runtime_error& refused) {
      EXPECT_STREQ(refused.what(), c.message);
    }
    EXPECT_EQ(calls.written, 0u) << "nothing written: " << c.message;
    EXPECT_EQ(pty.Output(calls), "") << "nothing written: " << c.message;
    EXPECT_TRUE(SameModes(pty.Modes(), found)) << c.message;
  }
  // Nothing of a refused device stays behind to hold the terminal.
  PseudoTerminal pty;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
}

TEST(TerminalDevice, KeyAvailableNeverSleepsAndWaitForKeySleepsUntilAKey) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  // However often it is asked, and whatever came between: a loop on it would spin.
  for (int look = 0; look < 3; ++look) EXPECT_FALSE(device.KeyAvailable());
  device.Pause(10);
  EXPECT_FALSE(device.KeyAvailable());
  EXPECT_EQ(calls.Rests(), 0) << "no look slept";
  pty.Type("z");
  EXPECT_TRUE(device.KeyAvailable()) << "a key typed meanwhile is taken in";
  EXPECT_TRUE(device.KeyAvailable()) << "and not consumed";
  EXPECT_EQ(device.ReadKey(), KeyPress('z'));

  // The wait sleeps with no limit until the key, and leaves it to be read.
  calls.whileWaiting.push_back([&] { pty.Type("q"); });
  const int64_t paused = calls.ElapsedMs();
  device.WaitForKey();
  EXPECT_EQ(calls.Rests(), 1);
  EXPECT_EQ(calls.ElapsedMs(), paused) << "and with no timer";
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_EQ(device.ReadKey(), KeyPress('q'));

  // What wakes it without giving a key does not end it: a sequence of no key, a resize.
  calls.whileWaiting.push_back([&] { pty.Type("\x1b[200~"); });
  calls.whileWaiting.push_back([] { ::raise(SIGWINCH); });
  calls.whileWaiting.push_back([&] { pty.Type("w"); });
  device.WaitForKey();
  EXPECT_TRUE(calls.whileWaiting.empty());
  EXPECT_EQ(device.ReadKey(), KeyPress('w'));
  // A lone Esc wakes it, and is settled within the same wait once its time is up.
  calls.whileWaiting.push_back([&] { pty.Type("\x1b"); });
  const int64_t before = calls.ElapsedMs();
  device.WaitForKey();
  EXPECT_EQ(calls.ElapsedMs() - before, KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(device.ReadKey(), KeyPress(27));
}

TEST(TerminalDevice, PauseWaitsItsTimeAndKeepsKeysTypedMeanwhile) {
  const struct {
    const char* what;
    const char* typed;
    uint16_t pauseMs;
    KeyPress key;
  } cases[] = {
      {"a whole key", "\x1b[6~", 60, KeyPress::Extended(scan_code::kPageDown)},
      // The Esc settles within the pause, which then goes on to its end.
      {"a lone Esc", "\x1b", 200, KeyPress(27)},
      {"an Esc longer than the pause", "\x1b", 20, KeyPress(27)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    FakeClock calls;
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
    pty.Type(c.typed);
    device.Pause(c.pauseMs);
    EXPECT_EQ(calls.ElapsedMs(), c.pauseMs) << "never short, never long";
    EXPECT_EQ(device.ReadKey(), c.key);
    EXPECT_EQ(calls.ElapsedMs(), std::max<int64_t>(c.pauseMs, KeyDecoder::kEscapeWaitMs));
    device.Pause(0);
    EXPECT_EQ(calls.Rests(), 0);
  }
}

TEST(TerminalDevice, EndingSignalsThrowAtTheWait) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    FakeClock calls;
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
    calls.whileWaiting.push_back([signal] { ::raise(signal); });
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
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  ::raise(SIGINT);
  pty.Type("x");
  EXPECT_EQ(device.ReadKey(), KeyPress('x'));
}

TEST(TerminalDevice, ResizeShowsANoticeAndThenTheWholeScreenCentred) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 1, 1) = Cell{'P', 0x74};
  device.Present(frame);
  pty.Output(calls);

  pty.Resize(60, 20);
  ::raise(SIGWINCH);
  EXPECT_FALSE(device.KeyAvailable());
  VtScreen small(60, 20);
  small.Feed(pty.Output(calls));
  EXPECT_NE(small.RowText(10).find("pequeña"), std::string::npos);
  device.Present(frame);
  EXPECT_EQ(pty.Output(calls), "") << "nothing drawn over the notice";

  pty.Resize(100, 31);
  ::raise(SIGWINCH);
  EXPECT_FALSE(device.KeyAvailable());
  VtScreen large(100, 31);
  large.Feed(pty.Output(calls));
  EXPECT_EQ(ScreenDifference(large, frame, kColour, 11, 4), "");
}

// What zine preview adds: a descriptor that wakes a wait for keys, a rebuild's message in a
// note beside the screen, and what the descriptor's call throws coming out of the wait.
struct Rebuilt {};

TEST(TerminalDevice, AWatchedDescriptorWakesTheWaitWhichItsCallMayEnd) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  int calledWith = 0;
  device.Watch(pipe[0], [&] {
    char byte = 0;
    ASSERT_EQ(::read(pipe[0], &byte, 1), 1);
    calledWith = byte;
    if (byte == 't') throw Rebuilt{};
  });
  // A wait without a limit: the descriptor wakes it, and a call that ends nothing lets it go on
  // waiting for the key.
  calls.whileWaiting.push_back([&] { ASSERT_EQ(::write(pipe[1], "n", 1), 1); });
  calls.whileWaiting.push_back([&] { pty.Type("y"); });
  device.WaitForKey();
  EXPECT_EQ(calledWith, 'n');
  EXPECT_EQ(device.ReadKey(), KeyPress('y'));
  calls.whileWaiting.push_back([&] { ASSERT_EQ(::write(pipe[1], "t", 1), 1); });
  EXPECT_THROW(device.ReadKey(), Rebuilt);
  // Keys typed before are still there after.
  pty.Type("x");
  EXPECT_EQ(device.ReadKey(), KeyPress('x'));
  device.Watch(-1, {});
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST(TerminalDevice, ANoteStandsUnderTheScreenOrOverRow24UntilAKey) {
  for (const int rows : {25, 30}) {
    SCOPED_TRACE(rows);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Resize(80, rows);
    FakeClock calls;
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
    VtScreen screen(80, rows);
    Frame frame = BlankFrame(0x1F);
    CellOf(frame, 3, 24) = Cell{'P', 0x1E};
    frame.cursorShape = {6, 7};
    frame.cursorColumn = 10;
    frame.cursorRow = 5;
    device.Present(frame);
    screen.Feed(pty.Output(calls));
    const int origin = (rows - 25) / 2 + 1;
    // The note's own control bytes reach the terminal only as text.
    device.ShowNote("7:3: unknown directive \x1b[2J@autor");
    screen.Feed(pty.Output(calls));
    EXPECT_TRUE(screen.Unknown().empty());
    const int noteRow = rows > 25 ? origin + 25 : 24;
    EXPECT_EQ(screen.RowText(noteRow).substr(0, 40), "7:3: unknown directive \\x1b[2J@autor    ");
    EXPECT_EQ(screen.CursorColumn(), 10);
    EXPECT_EQ(screen.CursorRow(), origin + 4);
    if (rows > 25) {
      EXPECT_EQ(ScreenDifference(screen, frame, kColour, 1, origin), "");
    } else {
      EXPECT_NE(ScreenDifference(screen, frame, kColour), "");
    }
    // A key reads past the note over the screen; one under it stays.
    pty.Type("x");
    EXPECT_EQ(device.ReadKey(), KeyPress('x'));
    screen.Feed(pty.Output(calls));
    EXPECT_EQ(ScreenDifference(screen, frame, kColour, 1, origin), "");
    EXPECT_EQ(screen.RowText(origin + 25 - (rows > 25 ? 0 : 1)).starts_with("7:3:"), rows > 25);
    device.ShowNote({});
    screen.Feed(pty.Output(calls));
    if (rows > 25) {
      EXPECT_EQ(screen.RowText(origin + 25), std::string(80, ' '));
    }
    EXPECT_EQ(ScreenDifference(screen, frame, kColour, 1, origin), "");
  }
}

// The next key the device gives for what was typed so far, if any.
std::optional<KeyPress> NextKey(TerminalDevice& device) {
  device.Pause(80);  // takes in what was typed, and lets a lone Esc count
  if (!device.KeyAvailable()) return std::nullopt;
  return device.ReadKey();
}

TEST(TerminalDevice, WhileTooSmallOnlyEscGetsThrough) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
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
  void WaitForKey() override {
    ++keyWaits;
    device_.WaitForKey();
  }
  bool KeyAvailable() override {
    ++availabilityChecks;
    return device_.KeyAvailable();
  }
  void Pause(uint16_t milliseconds) override { device_.Pause(milliseconds); }
  void Beep() override { device_.Beep(); }
  uint8_t VideoMode() override { return device_.VideoMode(); }

  int presents = 0;
  int keyWaits = 0;
  int availabilityChecks = 0;

 private:
  ConsoleDevice& device_;
};

TEST(TerminalDevice, HelpPanelIdlesWithoutWork) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice terminal(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  CountingDevice device(terminal);
  Console console(device);
  // The panel shown, the reader sleeps until a key with no timer to wake it: the old 20 ms timer
  // woke 150 times in 3 s.
  std::string shown;
  int presentsShown = -1;
  int waitsShown = -1;
  int checksShown = -1;
  calls.whileWaiting.push_back([&] {
    shown = pty.Output(calls);
    presentsShown = device.presents;
    waitsShown = device.keyWaits;
    checksShown = device.availabilityChecks;
    pty.Type("x");
  });
  ShowHelp(console);

  EXPECT_NE(shown.find("PULSE UNA TECLA"), std::string::npos);
  EXPECT_EQ(presentsShown, 1) << "the panel, once";
  EXPECT_EQ(device.presents, 1) << "no frame while idle";
  EXPECT_EQ(waitsShown, 1) << "one wait that sleeps";
  EXPECT_EQ(checksShown, 0) << "and no looks around it";
  EXPECT_EQ(calls.Rests(), 1);
  EXPECT_EQ(calls.ElapsedMs(), 0) << "no timed wait while idle";
}

// Writes what it is given a byte at a time, after failing with `error` the first `stalls` times.
class StallingTerminal : public FakeClock {
 public:
  StallingTerminal(int error, int stalls) : error_(error), stalls_(stalls) {}
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    if (stalls_ > 0) {
      --stalls_;
      errno = error_;
      return -1;
    }
    return FakeClock::Write(fd, buffer, count == 0 ? 0 : 1);
  }
  void StallFor(int stalls) { stalls_ = stalls; }

 private:
  int error_;
  int stalls_;
};

constexpr std::string_view kGiveBack = "\x1b[0;40m\x1b[2J\x1b[0m\x1b[H\x1b[?25h\x1b[?1049l";

// A terminal slow to take the last bytes still gets them all; one that will not take them is
// reported, soon, and its modes are given back all the same.
TEST(TerminalDevice, TheGiveBackIsRetriedThenReportedWhenItCannotBeWritten) {
  const struct {
    const char* what;
    int error;
    int stalls;
    bool restored;
  } cases[] = {
      {"interrupted, then a byte a write", EINTR, 3, true},
      {"busy for a while", EAGAIN, 4, true},
      {"busy for ever", EAGAIN, 1000000, false},
      {"interrupted for ever", EINTR, 1000000, false},
      {"gone", EIO, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    const termios found = pty.Modes();
    StallingTerminal calls(c.error, 0);
    TerminalDevice device(pty.Slave(), pty.Slave(), TerminalProfile{ColourDepth::kAnsi16, false},
                          kTerm, calls);
    pty.Output(calls);
    calls.StallFor(c.stalls);
    const std::optional<std::string> failure = device.Release();
    // Given up once the terminal has taken nothing for 200 ms.
    EXPECT_LE(calls.ElapsedMs(), 400) << "given up soon";
    if (c.stalls > 10) {
      EXPECT_GE(calls.ElapsedMs(), 200) << "but not at once";
    }
    EXPECT_TRUE(SameModes(pty.Modes(), found));
    const std::string written = pty.Output(calls);
    if (c.restored) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(written, kGiveBack);
    } else {
      EXPECT_EQ(failure, std::optional<std::string>(std::strerror(c.error)));
      EXPECT_EQ(written, "");
    }
    EXPECT_EQ(device.Release(), std::nullopt) << "given back once";
  }
}

// A frame the terminal has room for goes out in one write, with no wait before it: a page turn
// costs the machine one call for its output.
TEST(TerminalDevice, AFrameWithRoomGoesOutInOneWriteWithoutAWait) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  FakeClock calls;
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  pty.Output(calls);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 1, 1) = Cell{'P', 0x74};
  const std::size_t waits = calls.waits.size();
  const int writes = calls.writes;
  device.Present(frame);
  EXPECT_EQ(calls.writes - writes, 1);
  EXPECT_EQ(calls.waits.size(), waits);
  VtScreen screen(80, 25);
  screen.Feed(pty.Output(calls));
  EXPECT_EQ(ScreenDifference(screen, frame, kColour), "");
}

// A terminal that stops reading must not hold the reader: a frame it takes nothing of for a
// second is given up, the next ones at once, until it takes bytes again; a signal that ends the
// run stops the writing.
TEST(TerminalDevice, AFrameTheTerminalTakesNothingOfIsGivenUp) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  StallingTerminal calls(EAGAIN, 0);
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
  pty.Output(calls);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 1, 1) = Cell{'P', 0x74};
  calls.StallFor(1000000);
  device.Present(frame);
  EXPECT_GE(calls.ElapsedMs(), 1000);
  EXPECT_LE(calls.ElapsedMs(), 1100);
  device.Present(BlankFrame(0x1F));
  EXPECT_LE(calls.ElapsedMs(), 1100) << "the next frame waits no more";

  // Taking bytes again, the terminal gets the whole screen, not the change from a frame it
  // never showed.
  calls.StallFor(0);
  device.Present(frame);
  VtScreen screen(80, 25);
  screen.Feed(pty.Output(calls));
  EXPECT_EQ(ScreenDifference(screen, frame, kColour), "");

  calls.StallFor(1000000);
  const int64_t before = calls.ElapsedMs();
  ::raise(SIGTERM);
  device.Present(BlankFrame(0x1F));
  EXPECT_EQ(calls.ElapsedMs(), before) << "no wait once the run ends";
  EXPECT_THROW(device.ReadKey(), TerminalSignal);
}

// A signal that stops the reader comes in bursts (a shell's job control, a user's repeated kill):
// every stop of a burst that waits when the device looks is one suspension, not one each.
TEST(TerminalDevice, ABurstOfStopsSuspendsOnce) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own under this one, as a shell's job: the kernel drops a stop sent to an
    // orphaned group, which the test's own may be (ctest and CI start it in a session of its own).
    ::setpgid(0, 0);
    {
      FakeClock calls;
      TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm, calls);
      for (int i = 0; i < 5; ++i) {
        ::raise(SIGTSTP);
        ::raise(SIGCONT);
      }
      ::raise(SIGWINCH);
      device.Pause(50);
      device.Pause(50);
    }
    ::_exit(0);
  }
  int stops = 0;
  int status = 0;
  for (;;) {
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) break;
    ++stops;
    // The stopped reader has given the terminal back.
    pty.OutputEndingWith("\x1b[?1049l");
    ::kill(child, SIGCONT);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stops, 1);
  // Taken again after the stop, and given back at the end.
  const std::string after = pty.OutputEndingWith("\x1b[?1049l");
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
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
  pty.OutputEndingWith("\x1b[?25h\x1b[?1049l");
}

/* ===== On the machine's clock ===== */

// The one test in real time: the device's waits and clock are the machine's, so that a lone Esc
// waits its time, a wait sleeps until a key, and a pause lasts.
TEST(TerminalDevice, WaitsOnTheMachinesClock) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);

  pty.Type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.ReadKey(), KeyPress(27));
  const int64_t escape = ElapsedMs(start);
  EXPECT_GE(escape, KeyDecoder::kEscapeWaitMs - 5);
  EXPECT_LT(escape, 1000);

  EXPECT_FALSE(device.KeyAvailable());
  start = std::chrono::steady_clock::now();
  std::thread typist([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty.Send("q");
  });
  device.WaitForKey();
  const int64_t slept = ElapsedMs(start);
  typist.join();
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_GE(slept, 150) << "the wait slept until the key";

  start = std::chrono::steady_clock::now();
  device.Pause(60);
  EXPECT_GE(ElapsedMs(start), 60);
  EXPECT_EQ(device.ReadKey(), KeyPress('q'));
}

}  // namespace
}  // namespace lector
