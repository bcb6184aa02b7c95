#include "terminal/terminal_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/cp437.h"
#include "files/shown_name.h"
#include "terminal/terminal_charset.h"

namespace lector {

namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";

// A terminal that takes not a byte of a frame for this long has stopped reading: the frame is
// given up, so that the reader can still end. The give-back has less: the program is ending,
// and a terminal that is only busy takes its few bytes in far less.
constexpr int64_t kFrameStallMs = 1000;
constexpr int64_t kGiveBackStallMs = 200;
constexpr int64_t kRetryWaitMs = 20;

// The screen cleared in black (in the terminal's own colours for monochrome), the cursor home,
// the pen reset, the user's cursor shape, the cursor shown, the main screen. A terminal that
// ignores the alternate screen (GNU screen by default) is left cleared; one that has it shows
// its earlier screen again.
std::string GiveBackSequence(const TerminalProfile& profile, bool restoreShape) {
  std::string bytes = profile.colours == ColourDepth::kMonochrome
                          ? "\x1b[0m\x1b[2J\x1b[H"
                          : "\x1b[0;40m\x1b[2J\x1b[0m\x1b[H";
  // A frame cut short after its shift to line drawing would leave the shell drawing lines.
  if (profile.lineDrawing) bytes += '\x0f';
  if (restoreShape) bytes += "\x1b[0 q";
  bytes += "\x1b[?25h";
  bytes += "\x1b[?1049l";
  return bytes;
}

// Why a terminal cannot show the screens, or nothing when it can.
std::optional<std::string> Refusal(int outputFd, const char* term) {
  const std::string named = term == nullptr ? "TERM is not set"
                            : *term == '\0' ? "TERM is empty"
                                            : std::string("TERM=") + term;
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    return "this terminal cannot position the cursor (" + named + ")";
  }
  winsize size{};
  if (::ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return "this terminal cannot tell its size (" + named + ")";
  }
  return std::nullopt;
}

bool IsEsc(const KeyPress& key) {
  return key == KeyPress(key_code::kEsc);
}

// The terminal opened again, for writing on a description of the device's own: its writes can
// then be made not to wait without touching the flags that the shell shares. -1 where it cannot
// be opened (a terminal of another user's, no /proc).
int OpenOwnWriter(int outputFd) {
  const std::string path = "/proc/self/fd/" + std::to_string(outputFd);
  return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

/* ===== Signals ===== */

namespace {

// Signal handlers reach only static storage, so this is the one record they share with the
// device: the self-pipe that wakes the device's wait, and what gives the terminal back when the
// program crashes. Only one device holds the terminal at a time.
struct SignalLink {
  volatile sig_atomic_t pipeWrite = -1;
  volatile sig_atomic_t holding = 0;
  int inputFd = -1;
  int outputFd = -1;
  termios found{};
  char giveBack[64]{};
  std::size_t giveBackLength = 0;
  bool active = false;
  struct sigaction previous[NSIG] {};
};

SignalLink gSignalLink;

// Signals that the device handles at its next wait, through the self-pipe.
constexpr int kWaitSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
// Signals that end the process at once: the terminal is given back, then the signal goes on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void OnWaitSignal(int signal) {
  const int savedErrno = errno;
  // Noted first, so that whatever the byte wakes finds it: a write stuck on the terminal, a
  // call interrupted over and over.
  if (signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT) NoteEndingSignal(signal);
  const auto byte = static_cast<unsigned char>(signal);
  if (gSignalLink.pipeWrite >= 0) {
    const ssize_t ignored = ::write(gSignalLink.pipeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void OnCrashSignal(int signal) {
  if (gSignalLink.holding) {
    gSignalLink.holding = 0;
    const ssize_t ignored =
        ::write(gSignalLink.outputFd, gSignalLink.giveBack, gSignalLink.giveBackLength);
    (void)ignored;
    ::tcsetattr(gSignalLink.inputFd, TCSANOW, &gSignalLink.found);
  }
  ::sigaction(signal, &gSignalLink.previous[signal], nullptr);
  ::raise(signal);
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &gSignalLink.previous[signal]);
}

void RestoreAll() {
  for (int signal : kWaitSignals) ::sigaction(signal, &gSignalLink.previous[signal], nullptr);
  for (int signal : kCrashSignals) ::sigaction(signal, &gSignalLink.previous[signal], nullptr);
  ::sigaction(SIGINT, &gSignalLink.previous[SIGINT], nullptr);
}

}  // namespace

/* ===== Terminal device ===== */

TerminalDevice::TerminalDevice(int inputFd, int outputFd, TerminalProfile profile, const char* term,
                               SystemCalls& calls)
    : input_(inputFd), output_(outputFd), calls_(&calls), profile_(profile), painter_(profile) {
  if (!::isatty(input_) || !::isatty(output_)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  if (const auto refusal = Refusal(output_, term)) throw std::runtime_error(*refusal);
  if (gSignalLink.active) throw std::runtime_error("the terminal is already held");
  if (::tcgetattr(input_, &found_) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") +
                             std::strerror(errno));
  }
  if (::pipe2(signalPipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  // Where it cannot be opened again, the writes go to the output itself, each once there is
  // room: one bigger than the room left then waits in the system until the terminal takes it
  // or a signal comes.
  writer_ = OpenOwnWriter(output_);
  if (writer_ < 0) writer_ = output_;
  ForgetEndingSignal();

  gSignalLink.active = true;
  gSignalLink.inputFd = input_;
  gSignalLink.outputFd = writer_;
  gSignalLink.found = found_;
  const std::string giveBack = GiveBackSequence(profile_, profile_.cursorShapes);
  std::memcpy(gSignalLink.giveBack, giveBack.data(), giveBack.size());
  gSignalLink.giveBackLength = giveBack.size();
  gSignalLink.pipeWrite = signalPipe_[1];
  for (int signal : kWaitSignals) Install(signal, OnWaitSignal);
  for (int signal : kCrashSignals) Install(signal, OnCrashSignal);
  // The break key is off: an interrupt from outside does nothing either.
  Install(SIGINT, SIG_IGN);

  Take();
  MeasureAndRedraw();
}

TerminalDevice::~TerminalDevice() {
  GiveBack();
  RestoreAll();
  gSignalLink.pipeWrite = -1;
  ::close(signalPipe_[0]);
  ::close(signalPipe_[1]);
  if (writer_ != output_) ::close(writer_);
  ForgetEndingSignal();
  gSignalLink.active = false;
}

void TerminalDevice::Take() {
  if (released_) return;
  termios raw = found_;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(input_, TCSANOW, &raw);
  holding_ = true;
  gSignalLink.holding = 1;
  WriteAll(kEnterAlternateScreen);
  if (profile_.askCharset) AskCharset();
  if (ShiftsLineDrawing(profile_)) WriteAll(kLineDrawingIntoG1);
  painter_.Forget();
}

void TerminalDevice::AskCharset() {
  WriteAll(kCharsetProbe);
  // Keys typed meanwhile go to the decoder; the report does not.
  std::string heard;
  std::optional<CursorReport> report;
  const int64_t deadline = NowMs() + kProbeWaitMs;
  for (int64_t left = kProbeWaitMs; !report && left > 0; left = deadline - NowMs()) {
    pollfd input{input_, POLLIN, 0};
    if (calls_->Poll(&input, 1, static_cast<int>(left)) <= 0 || !(input.revents & POLLIN)) {
      continue;
    }
    char bytes[64];
    const ssize_t count = ::read(input_, bytes, sizeof bytes);
    if (count <= 0) break;
    heard.append(bytes, static_cast<std::size_t>(count));
    report = FindCursorReport(heard);
  }
  std::optional<int> moved;
  if (report) {
    moved = report->column - 1;
    heard.erase(report->begin, report->end - report->begin);
  }
  decoder_.Feed(heard, NowMs());
  profile_ = WithCharset(profile_, AnsweredCharset(moved, profile_.charset));
  painter_ = FramePainter(profile_);
}

std::optional<std::string> TerminalDevice::GiveBack() {
  if (!holding_) return std::nullopt;
  gSignalLink.holding = 0;
  holding_ = false;
  std::optional<std::string> failure;
  const int error = WriteAll(GiveBackSequence(profile_, painter_.ShapeChanged()), true);
  if (error != 0) failure = std::strerror(error);
  // Output that did not go is not waited for: a terminal that takes nothing would hold a drain
  // for ever.
  const int when = error == 0 ? TCSADRAIN : TCSANOW;
  int modes = ::tcsetattr(input_, when, &found_);
  for (int tries = 1; modes != 0 && errno == EINTR && tries < kMostInterruptedTries; ++tries) {
    modes = ::tcsetattr(input_, when, &found_);
  }
  if (modes != 0 && !failure) failure = std::string("its modes: ") + std::strerror(errno);
  return failure;
}

std::optional<std::string> TerminalDevice::Release() {
  released_ = true;
  std::optional<std::string> failure = GiveBack();
  if (failure) StopWaitingOnTerminal();
  return failure;
}

void TerminalDevice::StopWaitingOnTerminal() {
  struct stat terminal {};
  if (writer_ == output_ || ::fstat(writer_, &terminal) != 0) return;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat other {};
    if (::fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == terminal.st_rdev) {
      ::dup2(writer_, fd);
    }
  }
}

int TerminalDevice::WriteAll(std::string_view bytes, bool givingBack) {
  const int64_t patienceMs = givingBack ? kGiveBackStallMs : kFrameStallMs;
  // After a frame given up, the next ones get a look each and no wait, until the terminal
  // takes bytes again.
  int64_t deadline = NowMs() + (stuck_ && !givingBack ? 0 : patienceMs);
  bool watchSignals = !givingBack;
  int error = EAGAIN;
  // The device's own description does not wait: it is written at once, and waited on only once
  // full, so that a frame the terminal has room for costs one call.
  const bool writesAtOnce = writer_ != output_;
  bool tryFirst = writesAtOnce;
  while (!bytes.empty()) {
    if (!givingBack && EndingSignalCame()) return EINTR;
    const int64_t left = std::max<int64_t>(deadline - NowMs(), 0);
    const bool tried = tryFirst;
    const bool ready = tried || AwaitOutput(left, watchSignals);
    tryFirst = false;
    if (ready) {
      const ssize_t written = calls_->Write(writer_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        stuck_ = false;
        deadline = NowMs() + patienceMs;
        tryFirst = writesAtOnce;
        continue;
      }
      if (written == 0 && !givingBack) return EIO;  // a terminal that takes nothing is gone
      error = written == 0 ? EAGAIN : errno;
      if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) return error;
    }
    if (left == 0) {
      stuck_ = !givingBack;
      return error;
    }
    // A descriptor that says it is ready and still takes nothing is waited on all the same.
    if (ready && !tried) {
      calls_->Poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left, kRetryWaitMs)));
    }
  }
  return 0;
}

bool TerminalDevice::AwaitOutput(int64_t timeoutMs, bool& watchSignals) {
  std::array<pollfd, 2> fds = {
      {{writer_, POLLOUT, 0}, {watchSignals ? signalPipe_[0] : -1, POLLIN, 0}}};
  const int timeout = static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX));
  if (calls_->Poll(fds.data(), fds.size(), timeout) <= 0) return false;
  // Any signal ends this wait; one that does not end the run is left for the next Wait.
  if (fds[1].revents & POLLIN) watchSignals = false;
  // A terminal gone says so at the write.
  return (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

bool TerminalDevice::EndingSignalCame() {
  if (endSignal_ == 0) endSignal_ = EndingSignal();
  return endSignal_ != 0;
}

void TerminalDevice::Wait(int64_t timeoutMs) {
  std::array<pollfd, 3> fds = {
      {{input_, POLLIN, 0}, {signalPipe_[0], POLLIN, 0}, {watchFd_, POLLIN, 0}}};
  const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX));
  const bool woken = calls_->Poll(fds.data(), fds.size(), timeout) > 0;
  // One look at the clock for all that the wake brought.
  const int64_t nowMs = NowMs();
  if (woken) {
    // Input first: what was typed before a resize was typed at the screen shown until then.
    if (fds[0].revents & POLLIN) {
      ReadInput(nowMs);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      endSignal_ = endSignal_ ? endSignal_ : SIGHUP;
    }
    TakeDecodedKeys(nowMs);
    if (fds[1].revents & POLLIN) TakeSignals();
  }
  TakeDecodedKeys(nowMs);
  if (woken && fds[2].revents != 0) watchReady_();
}

void TerminalDevice::TakeDecodedKeys(int64_t nowMs) {
  while (const auto key = decoder_.Next(nowMs)) {
    if (!tooSmall_ || IsEsc(*key)) keys_.push_back(*key);
  }
}

void TerminalDevice::ReadInput(int64_t nowMs) {
  char bytes[256];
  const ssize_t count = ::read(input_, bytes, sizeof bytes);
  if (count > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), nowMs);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input on a terminal is a hangup.
    endSignal_ = endSignal_ ? endSignal_ : SIGHUP;
  }
}

std::string TerminalDevice::DrainSignals() {
  std::string signals;
  char bytes[32];
  ssize_t count;
  while ((count = ::read(signalPipe_[0], bytes, sizeof bytes)) > 0) {
    signals.append(bytes, static_cast<std::size_t>(count));
  }
  return signals;
}

void TerminalDevice::TakeSignals() {
  bool stop = false;
  bool resumed = false;
  bool resized = false;
  const auto note = [&](std::string_view signals) {
    for (const char byte : signals) {
      const int signal = static_cast<unsigned char>(byte);
      if (signal == SIGTSTP) {
        stop = true;
      } else if (signal == SIGCONT) {
        resumed = true;
      } else if (signal == SIGWINCH) {
        resized = true;
      } else if (endSignal_ == 0) {
        endSignal_ = signal;
      }
    }
  };
  note(DrainSignals());
  // The run is ending: a stop now would only hold up the end.
  if (stop && endSignal_ == 0) {
    Suspend();
    // The stops of the same burst, and the continue that ended this one, are done with: one
    // suspension a burst, not one for every signal of it.
    stop = resumed = resized = false;
    note(DrainSignals());
    if (resized) MeasureAndRedraw();
  } else if (resumed) {
    // Whoever stopped us may have changed the terminal meanwhile.
    Take();
    MeasureAndRedraw();
  } else if (resized) {
    MeasureAndRedraw();
  }
}

void TerminalDevice::Suspend() {
  // Stopped all the same where the terminal cannot be given back: SIGCONT takes it again.
  GiveBack();
  struct sigaction standard {};
  struct sigaction mine {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGTSTP, &standard, &mine);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &mine, nullptr);
  Take();
  MeasureAndRedraw();
}

void TerminalDevice::MeasureAndRedraw() {
  winsize size{};
  if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  tooSmall_ = columns_ < kScreenColumns || rows_ < kScreenRows;
  if (tooSmall_) {
    std::erase_if(keys_, [](const KeyPress& key) { return !IsEsc(key); });
  } else {
    painter_.FitTo(columns_, rows_);
  }
  painter_.Forget();
  Redraw();
}

void TerminalDevice::Redraw() {
  std::string out;
  if (tooSmall_) {
    painter_.PaintSizeNotice(columns_, rows_, out);
  } else if (lastFrame_) {
    PaintFrame(*lastFrame_, out);
  }
  // A repaint may have cleared the row under the screen.
  if (!tooSmall_ && NoteBelow() && !note_.empty()) PaintNoteRow(out);
  WriteFrame(out);
}

void TerminalDevice::WriteFrame(std::string_view bytes) {
  // A frame cut short leaves the screen unknown: the next one is painted whole.
  if (WriteAll(bytes) != 0) painter_.Forget();
}

void TerminalDevice::ThrowIfSignalled() const {
  if (endSignal_ != 0) throw TerminalSignal{endSignal_};
}

void TerminalDevice::Present(const Frame& frame) {
  lastFrame_ = frame;
  if (tooSmall_) return;
  out_.clear();
  PaintFrame(frame, out_);
  WriteFrame(out_);
}

KeyPress TerminalDevice::ReadKey() {
  WaitForKey();
  const KeyPress key = keys_.front();
  keys_.pop_front();
  if (!note_.empty() && !NoteBelow()) ShowNote({});
  return key;
}

void TerminalDevice::WaitForKey() {
  for (;;) {
    ThrowIfSignalled();
    if (KeyReady()) return;
    Wait(decoder_.WaitMs(NowMs()));
  }
}

bool TerminalDevice::KeyAvailable() {
  ThrowIfSignalled();
  if (!KeyReady()) Wait(0);
  return KeyReady();
}

void TerminalDevice::Pause(uint16_t milliseconds) {
  // Microseconds, so that the pause is never short by a part of a millisecond.
  const int64_t deadline = calls_->MonotonicUs() + int64_t{milliseconds} * 1000;
  for (;;) {
    ThrowIfSignalled();
    const int64_t now = calls_->MonotonicUs();
    if (now >= deadline) return;
    const int64_t left = (deadline - now + 999) / 1000;
    const int64_t held = decoder_.WaitMs(now / 1000);
    Wait(held >= 0 ? std::min(held, left) : left);
  }
}

void TerminalDevice::Beep() {
  WriteAll("\a");
}

uint8_t TerminalDevice::VideoMode() {
  return profile_.colours == ColourDepth::kMonochrome ? kMonochromeMode : kColourMode;
}

/* ===== What a caller adds: a descriptor to watch, a note ===== */

namespace {

constexpr uint8_t kNoteAttribute = 0x4F;  // bright white on red

// The note as the cells of row 24, cut to the row, a character without a glyph as '?'.
void PutNoteOver(std::string_view note, Frame& frame) {
  Cell* row = &frame.cells[(kScreenRows - 2) * kScreenColumns];
  std::fill(row, row + kScreenColumns, Cell{' ', kNoteAttribute});
  for (std::size_t pos = 0, column = 0; pos < note.size() && column < kScreenColumns; ++column) {
    const Utf8Read read = ReadUtf8(note, pos);
    pos += read.length;
    const auto byte =
        read.outcome == Utf8Read::kCharacter ? Cp437FromUnicode(read.character) : std::nullopt;
    const bool shows = byte && *byte >= 0x20 && *byte != 0x7F;
    row[column].character = shows ? *byte : '?';
  }
}

}  // namespace

void TerminalDevice::Watch(int fd, std::function<void()> ready) {
  watchFd_ = fd;
  watchReady_ = std::move(ready);
}

void TerminalDevice::ShowNote(std::string text) {
  note_ = std::move(text);
  if (tooSmall_) return;
  std::string out;
  if (NoteBelow()) {
    PaintNoteRow(out);
  } else if (lastFrame_) {
    PaintFrame(*lastFrame_, out);
  }
  WriteAll(out);
}

void TerminalDevice::PaintFrame(const Frame& frame, std::string& out) {
  if (note_.empty() || NoteBelow()) return painter_.Paint(frame, out);
  Frame over = frame;
  PutNoteOver(Shown(note_), over);
  painter_.Paint(over, out);
}

void TerminalDevice::PaintNoteRow(std::string& out) const {
  const auto [column, row] = painter_.Origin();
  // Saved and restored around the note, so that the painter's cursor and pen stay as it knows.
  out +=
      ""
      "7";
  out += "[" + std::to_string(row + kScreenRows) + ";" + std::to_string(column) + "H[0m";
  const std::string shown = Shown(note_);
  std::size_t end = 0;
  for (int k = 0; k < kScreenColumns && end < shown.size(); ++k) {
    end += ReadUtf8(shown, end).length;
  }
  out.append(shown, 0, end);
  out +=
      "[K"
      "8";
}

}  // namespace lector
