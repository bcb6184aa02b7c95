/*
 * Runs TerminalDevice on the slave side of a pseudo-terminal while the test holds the master side,
 * where it types keys, sets the window size and reads back what the device wrote. That output is
 * compared as escape sequences, or fed to a VtScreen and compared with the frame presented.
 * Signals are raised in the process itself and mostly show their effect at the device's next wait;
 * the tests in which the process must stop or die fork a child for it. Only one device can exist
 * at a time, so each must be destroyed or released before the next is made.
 */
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
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/console.h"
#include "reader/help_panel.h"
#include "support/failing_system_calls.h"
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
  // On any failure slave_ stays -1, so Ok() is false and the tests assert it before going on.
  // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    // The slave can be opened only after grantpt and unlockpt. This descriptor stays open for the
    // object's whole life, so the modes can still be read once a device, or a child process, is
    // gone.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    // The smallest size that shows a whole frame; 80 by 24 already counts as too small.
    Resize(80, 25);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool Ok() const { return slave_ >= 0; }
  int Slave() const { return slave_; }
  void Type(std::string_view bytes) {
    // The ASSERT returns from Type only; the calling test is marked as failed but runs on.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The kernel sends SIGWINCH to the foreground group of this terminal, which the test process
  // doesn't belong to, so tests raise the signal themselves after a resize.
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
    // Ten milliseconds of silence count as the end of the output. Reading also consumes it, so
    // each call returns only what came since the one before, and some tests call this just to
    // discard what they don't check.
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

// Field by field, because a memcmp would also compare the padding inside termios.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// The second value allows cursor shapes, so giving the terminal back includes ESC [ 0 q to reset
// the shape. Members not named here keep their defaults.
const TerminalProfile kColour{ColourDepth::kAnsi16, true};
constexpr const char* kTerm = "xterm-256color";

TEST(TerminalDevice, TakesRawModeAndGivesTheTerminalBackAsFound) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  {
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    const termios raw = pty.Modes();
    // With ISIG off Ctrl-C arrives as a byte, not a signal. Below, ICRNL off keeps Enter as a
    // carriage return, IXON off lets Ctrl-S and Ctrl-Q through, and OPOST off stops the kernel
    // from rewriting line feeds.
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
  // Written when the device's scope ends: attributes reset, cursor shape reset, cursor shown, and
  // last the switch back from the alternate screen.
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
  // Succeeds only because the device above is gone, and because neither refused constructor kept
  // the one place there is.
  TerminalDevice monochrome(pty.Slave(), pty.Slave(),
                            TerminalProfile{ColourDepth::kMonochrome, false}, kTerm);
  EXPECT_EQ(monochrome.VideoMode(), 7);
}

TEST(TerminalDevice, KeysAndTheLoneEscape) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
  // Three keys in one write: ESC [ 1 ; 5 D is Ctrl-Left, extended code 115; the S after it must
  // not be swallowed by the sequence; and the UTF-8 bytes C3 A1 are á, which is 160 in code page
  // 437.
  pty.Type("\x1b[1;5DS\xc3\xa1");
  EXPECT_EQ(device.ReadKey(), KeyPress::Extended(115));
  EXPECT_EQ(device.ReadKey(), KeyPress('S'));
  EXPECT_EQ(device.ReadKey(), KeyPress(160));

  // An Esc with nothing after it might still be the start of a sequence, so the device gives it as
  // a key only after a short wait. The lower bound checks that wait, and the upper one leaves room
  // for a busy machine.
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
    // A refusal has to come before the device writes anything or changes a mode, as no destructor
    // runs for an object whose constructor threw.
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
    // Kept in a variable of its own so that it surely runs first; as two arguments of std::pair,
    // the looks could be taken in either order.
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
  // The look inside makes the device due to sleep at the next one. If done() didn't cancel that,
  // the timed look would last until the key comes after 1000 ms and fail the limit of 500. Reading
  // the q leaves nothing over for the next round.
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
  // ESC [ 200 ~ marks the start of a bracketed paste: input that wakes the wait but is no key.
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
  // Typed before the pause begins, so input already waiting must neither shorten the pause nor be
  // lost in it. ESC [ 6 ~ is Page Down, extended code 81.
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
      // Nothing is typed, so only the signal raised above can end this wait.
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

  // From here the device learns the new size from the signal, and it acts on it inside
  // KeyAvailable.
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
  // No Present follows the resize, so the device has to redraw the last frame by itself.
  EXPECT_FALSE(device.KeyAvailable());
  VtScreen large(100, 31);
  large.Feed(pty.Output());
  // The 80 by 25 frame is centred in 100 by 31: (100 - 80) / 2 = 10 columns are left free, so it
  // starts at column 11, and (31 - 25) / 2 = 3 rows, so it starts at row 4.
  EXPECT_EQ(ScreenDifference(large, frame, kColour, 11, 4), "");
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
  // Enter, Page Down and x are dropped, the Esc gets through although another byte follows it at
  // once, and the last Enter is dropped too. The next call therefore finds nothing.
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

  // Atomic because the reader thread counts while the test thread reads the counters.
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
  // RUSAGE_THREAD covers only the thread that asks, so both readings are taken in here, around
  // ShowHelp, which returns once a key is typed.
  std::thread reader([&] {
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    ShowHelp(console);
    ::getrusage(RUSAGE_THREAD, &after);
    // Each time the thread slept and was woken again.
    wakeUps = after.ru_nvcsw - before.ru_nvcsw;
  });
  std::string shown;
  // Each call to Output waits at least 10 ms for silence, so the hundred rounds give the panel a
  // second or more to appear before the test gives up.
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
  // One look that answers at once and one that sleeps until the key.
  EXPECT_LE(checksIdle, 2);
  // Writing the panel and waking for the key; the old 20 ms timer woke 150 times in 3 s.
  EXPECT_LE(wakeUps, 10);
}

// Writes what it is given a byte at a time, after failing with `error` the first `stalls` times.
class StallingTerminal : public SystemCalls {
 public:
  StallingTerminal(int error, int stalls) : error_(error), stalls_(stalls) {}
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    if (stalls_ > 0) {
      --stalls_;
      errno = error_;
      return -1;
    }
    // One byte at a time makes every longer write a partial one, so the caller has to carry on
    // from where the last one stopped. A count of zero stays zero.
    return SystemCalls::Write(fd, buffer, count == 0 ? 0 : 1);
  }
  void StallFor(int stalls) { stalls_ = stalls; }

 private:
  int error_;
  int stalls_;
};

constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?25h\x1b[?1049l";

// A terminal slow to take the last bytes still gets them all; one that will not take them is
// reported, soon, and its modes are given back all the same.
TEST(TerminalDevice, TheGiveBackIsRetriedThenReportedWhenItCannotBeWritten) {
  // The row with EIO stalls only once, so a second try would succeed; expecting no output there
  // shows that this error is not retried. EINTR and EAGAIN are retried, but within a limit, which
  // the rows with a million stalls check.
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
    // No stalls yet, so the device starts up undisturbed; StallFor sets them just before Release.
    // Declared ahead of the device, it is also destroyed after it.
    StallingTerminal calls(c.error, 0);
    TerminalDevice device(pty.Slave(), pty.Slave(), TerminalProfile{ColourDepth::kAnsi16, false},
                          kTerm, calls);
    pty.Output();
    calls.StallFor(c.stalls);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> failure = device.Release();
    EXPECT_LT(ElapsedMs(start), 2000);
    // Holds for every row: the modes go back even when the closing bytes can't be written.
    EXPECT_TRUE(SameModes(pty.Modes(), found));
    const std::string written = pty.Output();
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

// A signal that stops the reader comes in bursts (a shell's job control, a user's repeated kill):
// every stop of a burst that waits when the device looks is one suspension, not one each.
TEST(TerminalDevice, ABurstOfStopsSuspendsOnce) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
      for (int i = 0; i < 5; ++i) {
        ::raise(SIGTSTP);
        ::raise(SIGCONT);
      }
      ::raise(SIGWINCH);
      // The signals raised above are acted on here: the process stops once, and the parent wakes
      // it. The second pause gives any stop left over from the burst a chance to show as another
      // suspension.
      device.Pause(50);
      device.Pause(50);
    }
    ::_exit(0);
  }
  int stops = 0;
  int status = 0;
  for (;;) {
    // WUNTRACED makes waitpid return for a stop as well as for the end of the child, so each round
    // of the loop is either one suspension or the exit.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) break;
    ++stops;
    // The stopped reader has given the terminal back.
    EXPECT_TRUE(pty.Output().ends_with("\x1b[?1049l"));
    ::kill(child, SIGCONT);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stops, 1);
  // Taken again after the stop, and given back at the end.
  const std::string after = pty.Output();
  // Output read at the stop is already consumed, so this entry into the alternate screen can only
  // be the one after the child was continued.
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(after.ends_with("\x1b[?1049l"));
}

TEST(TerminalDevice, CrashSignalGivesTheTerminalBackThenEndsTheProcess) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Its destructor never runs: the child ends by the signal, or by _exit if the signal fails to
    // end it. The closing bytes and modes checked below therefore come from the handling of the
    // signal itself.
    TerminalDevice device(pty.Slave(), pty.Slave(), kColour, kTerm);
    ::raise(SIGABRT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The process must end by SIGABRT itself, not by a normal exit, so that whoever waits for it
  // still sees the crash.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  EXPECT_TRUE(SameModes(pty.Modes(), found));
  EXPECT_TRUE(pty.Output().ends_with("\x1b[?25h\x1b[?1049l"));
}

}  // namespace
}  // namespace lector
