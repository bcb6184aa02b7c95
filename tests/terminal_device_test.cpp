#include "platform/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/painted_screen.h"
#include "support/vt_screen.h"

namespace lector {
namespace {

using testing::BlankFrame;
using testing::CellOf;
using testing::ScreenDifference;
using testing::VtScreen;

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

TEST(TerminalDevice, TakesRawModeAndGivesTheTerminalBackAsFound) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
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
    EXPECT_EQ(ScreenDifference(screen, frame, kColour), "");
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
  EXPECT_THROW(TerminalDevice(pipeFds[0], pty.Slave(), kColour), std::runtime_error);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
    EXPECT_THROW(TerminalDevice(pty.Slave(), pty.Slave(), kColour), std::runtime_error);
  }
  TerminalDevice monochrome(pty.Slave(), pty.Slave(),
                            TerminalProfile{ColourDepth::kMonochrome, false});
  EXPECT_EQ(monochrome.VideoMode(), 7);
}

TEST(TerminalDevice, KeysAndTheLoneEscape) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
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

TEST(TerminalDevice, KeyAvailableBlocksBrieflyAndConsumesNothing) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.KeyAvailable());
  EXPECT_GE(ElapsedMs(start), TerminalDevice::kAvailableWaitMs - 2) << "sleeps, not spins";
  pty.Type("q");
  bool available = false;
  for (int i = 0; i < 20 && !available; ++i) available = device.KeyAvailable();
  EXPECT_TRUE(available);
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_EQ(device.ReadKey(), KeyPress('q'));
}

TEST(TerminalDevice, PauseWaitsAndKeepsKeysTypedMeanwhile) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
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
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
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
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
  ::raise(SIGINT);
  pty.Type("x");
  EXPECT_EQ(device.ReadKey(), KeyPress('x'));
}

TEST(TerminalDevice, ResizeShowsANoticeAndThenTheWholeScreenCentred) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
  Frame frame = BlankFrame(0x1F);
  CellOf(frame, 1, 1) = Cell{'P', 0x74};
  device.Present(frame);
  pty.Output();

  pty.Resize(60, 20);
  ::raise(SIGWINCH);
  pty.Type("Q");
  EXPECT_FALSE(device.KeyAvailable()) << "keys wait while the screen cannot show";
  VtScreen small(60, 20);
  small.Feed(pty.Output());
  EXPECT_NE(small.RowText(10).find("pequeña"), std::string::npos);
  device.Present(frame);
  EXPECT_EQ(pty.Output(), "");

  pty.Resize(100, 31);
  ::raise(SIGWINCH);
  EXPECT_TRUE(device.KeyAvailable());
  VtScreen large(100, 31);
  large.Feed(pty.Output());
  EXPECT_EQ(ScreenDifference(large, frame, kColour, 11, 4), "");
  EXPECT_EQ(device.ReadKey(), KeyPress('Q'));
}

TEST(TerminalDevice, CrashSignalGivesTheTerminalBackThenEndsTheProcess) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour);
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
