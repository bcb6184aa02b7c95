/*
 * Shows 80 x 25 text frames on a terminal and turns its input into keys. Present stores the frame
 * and has the painter work out the bytes for the cells that changed. ReadKey, KeyAvailable and
 * Pause all go through Wait, which polls the input and a self-pipe; signal handlers only put a
 * byte in that pipe, and the real work is done in OnSignal, outside the handler. A static record
 * shared with the handlers lets a crash restore the terminal without touching the device object.
 * Take and GiveBack bracket each period in which the terminal is held, including around a suspend.
 */
#include "platform/terminal_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"

namespace lector {

/* ===== Output encoding ===== */

namespace {

// PC colour number to ANSI colour number: the PC counts blue, green, red; ANSI red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The text-mode palette, as the PC's video hardware shows it (brown is not dark yellow).
constexpr std::array<uint32_t, 16> kPaletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Builds a direct-colour parameter list: prefix 38 with 0xAA5500 gives "38;2;170;85;0".
std::string RgbParameters(int prefix, uint32_t rgb) {
  return std::to_string(prefix) + ";2;" + std::to_string((rgb >> 16) & 0xFF) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

// The terminal's rendition of one attribute byte.
struct Pen {
  std::string foreground;  // SGR parameters; empty on a monochrome display
  std::string background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The low four bits are the foreground, the next three the background and the top bit is blink.
// Attribute 0x1E has foreground 14 and background 1: with kAnsi8Bold it becomes "33", "44" and
// bold, with kAnsi16 "93" and "44", with kTrueColour "38;2;255;255;85" and "48;2;0;0;170".
Pen PenFor(uint8_t attribute, ColourDepth colours) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0;
  switch (colours) {
    case ColourDepth::kMonochrome:
      // A monochrome display shows intensity and, for a light grey background, reverse video.
      pen.bold = (foreground & 0x08) != 0;
      // Other backgrounds look the same as black here, so attributes that differ only in those
      // colours yield equal pens and need no sequence.
      pen.reverse = background == 7;
      break;
    case ColourDepth::kAnsi8Bold:
      pen.foreground = std::to_string(30 + kAnsiColour[foreground & 0x07]);
      pen.background = std::to_string(40 + kAnsiColour[background]);
      pen.bold = (foreground & 0x08) != 0;
      break;
    case ColourDepth::kAnsi16:
      pen.foreground = std::to_string(foreground < 8 ? 30 + kAnsiColour[foreground]
                                                     : 90 + kAnsiColour[foreground - 8]);
      pen.background = std::to_string(40 + kAnsiColour[background]);
      break;
    case ColourDepth::kTrueColour:
      pen.foreground = RgbParameters(38, kPaletteRgb[foreground]);
      pen.background = RgbParameters(48, kPaletteRgb[background]);
      break;
  }
  return pen;
}

void AddParameter(std::string& sgr, std::string_view parameter) {
  if (!sgr.empty()) sgr += ';';
  sgr += parameter;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// A count of 1 is left out because it is the default for the moves used here: Csi(1, 'C') is
// "\x1b[C", one byte shorter than with the number.
std::string Csi(int n, char final) {
  std::string sequence = "\x1b[";
  if (n != 1) AppendNumber(sequence, n);
  sequence += final;
  return sequence;
}

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";

// Reset pen, the user's cursor shape, cursor shown, main screen.
std::string GiveBackSequence(bool restoreShape) {
  std::string bytes = "\x1b[0m";
  if (restoreShape) bytes += "\x1b[0 q";
  bytes += kShowCursor;
  bytes += "\x1b[?1049l";
  return bytes;
}

}  // namespace

TerminalProfile TerminalProfile::FromEnvironment(const char* term, const char* colorTerm,
                                                 const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colourName = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  const bool dumb = termName.empty() || termName == "dumb";
  // Monochrome is decided first, so NO_COLOR wins over a COLORTERM of "truecolor". A NO_COLOR that
  // is set but empty does not count. A terminal that matches no branch keeps the default of
  // sixteen colours.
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
  return FromEnvironment(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
}

void AppendGlyph(std::string& out, uint8_t character) {
  const char32_t glyph = kCp437Glyphs[character];
  // Code points below 0x80 are their own single UTF-8 byte.
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else {
    AppendUtf8(out, glyph);
  }
}

// Compares the two pens as rendered, not the attribute bytes. From 0x07 to 0x0F with kAnsi8Bold
// both foregrounds are "37", so only bold changes and the result is "\x1b[1m"; from 0x07 to 0x02
// on a monochrome display nothing differs and the result is empty.
std::string AttributeSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours) {
  const Pen next = PenFor(to, colours);
  std::string sgr;
  if (!from) {
    // With the old pen unknown, the leading 0 clears whatever is set, so only the attributes that
    // are on need to follow.
    sgr = "0";
    if (!next.foreground.empty()) AddParameter(sgr, next.foreground);
    if (!next.background.empty()) AddParameter(sgr, next.background);
    if (next.bold) AddParameter(sgr, "1");
    if (next.blink) AddParameter(sgr, "5");
    if (next.reverse) AddParameter(sgr, "7");
  } else {
    const Pen last = PenFor(*from, colours);
    if (next.foreground != last.foreground) AddParameter(sgr, next.foreground);
    if (next.background != last.background) AddParameter(sgr, next.background);
    // Each attribute has its own off code (22, 25, 27), which leaves the colours and the other
    // attributes alone.
    if (next.bold != last.bold) AddParameter(sgr, next.bold ? "1" : "22");
    if (next.blink != last.blink) AddParameter(sgr, next.blink ? "5" : "25");
    if (next.reverse != last.reverse) AddParameter(sgr, next.reverse ? "7" : "27");
  }
  if (sgr.empty()) return sgr;
  return "\x1b[" + sgr + "m";
}

std::string CursorMove(std::optional<std::pair<int, int>> from, int column, int row) {
  // The absolute move is the starting candidate because it works from any position. Coordinates
  // equal to 1 are dropped where the default supplies them, so the top-left corner is just
  // "\x1b[H".
  std::string best = "\x1b[";
  if (row != 1 || column != 1) {
    AppendNumber(best, row);
    if (column != 1) {
      best += ';';
      AppendNumber(best, column);
    }
  }
  best += 'H';
  if (!from) return best;
  const auto [fromColumn, fromRow] = *from;
  std::vector<std::string> candidates;
  // From column 10 to column 12 on row 5 the absolute move "\x1b[5;12H" takes 7 bytes, "\x1b[12G"
  // 5 and "\x1b[2C" 4, so the last one is chosen.
  if (row == fromRow) {
    if (column > fromColumn) candidates.push_back(Csi(column - fromColumn, 'C'));
    if (column < fromColumn) candidates.push_back(Csi(fromColumn - column, 'D'));
    candidates.push_back(Csi(column, 'G'));
    if (column == 1) candidates.push_back("\r");
  } else if (column == fromColumn) {
    candidates.push_back(row > fromRow ? Csi(row - fromRow, 'B') : Csi(fromRow - row, 'A'));
  }
  // A line feed from the row above cannot scroll: that row is not the terminal's last.
  if (column == 1 && row == fromRow + 1) candidates.push_back("\r\n");
  for (const std::string& candidate : candidates) {
    if (candidate.size() < best.size()) best = candidate;
  }
  return best;
}

/* ===== Frame painter ===== */

void FramePainter::SetOrigin(int column, int row) {
  // Cells already drawn would stand at the wrong place under a new origin, so the next Paint has
  // to start from a cleared screen.
  if (column != originColumn_ || row != originRow_) known_ = false;
  originColumn_ = column;
  originRow_ = row;
}

// Resetting the cursor's visibility and style makes the next Paint send them again. shapeChanged_
// stays as it is, since the user's shape still has to be restored on leaving.
void FramePainter::Forget() {
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_.reset();
  cursorStyle_.reset();
}

// Each cursor move made while painting cells goes through here, which keeps at_ in step with the
// bytes already put in out.
void FramePainter::MoveTo(int column, int row, std::string& out) {
  if (at_ && at_->first == column && at_->second == row) return;
  out += CursorMove(at_, column, row);
  at_ = {column, row};
}

// Appends to out what turns shown_ into the frame, then records the frame as shown. The caller has
// to send those bytes, or the record no longer matches the terminal.
void FramePainter::Paint(const Frame& frame, std::string& out) {
  if (!known_) {
    // Clearing does not move the cursor to a known place, so at_ is dropped and the first move is
    // absolute; the unknown pen makes the first SGR sequence a full one.
    out += kResetAndClear;
    pen_.reset();
    at_.reset();
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto index = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      const Cell& cell = frame.cells[index];
      if (known_ && shown_[index] == cell) continue;
      MoveTo(originColumn_ + column - 1, originRow_ + row - 1, out);
      // An empty pen_ differs from every attribute, so the first cell written after a reset always
      // sets its pen.
      if (pen_ != cell.attribute) {
        out += AttributeSgr(pen_, cell.attribute, profile_.colours);
        pen_ = cell.attribute;
      }
      AppendGlyph(out, cell.character);
      // After the last column a terminal as wide as the screen holds a pending wrap.
      if (column == kScreenColumns) {
        // Terminals differ in where the cursor counts as being in that state, so the position is
        // treated as unknown and the next move is absolute.
        at_.reset();
      } else {
        at_ = {originColumn_ + column, originRow_ + row - 1};
      }
    }
  }
  shown_ = frame.cells;
  known_ = true;

  if (frame.cursorShape.Visible()) {
    // Moved last, because writing cells has left the cursor elsewhere. Frame coordinates count
    // from 1: with the origin at column 21, frame column 1 is terminal column 21.
    MoveTo(originColumn_ + frame.cursorColumn - 1, originRow_ + frame.cursorRow - 1, out);
    // DECSCUSR 1 is a blinking block, 3 a blinking underline, as the PC's cursor blinks.
    const int lines = frame.cursorShape.endLine - frame.cursorShape.startLine + 1;
    const int style = lines >= 4 ? 1 : 3;
    if (profile_.cursorShapes && cursorStyle_ != style) {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
      cursorStyle_ = style;
      shapeChanged_ = true;
    }
    // An unknown visibility compares unequal to true and to false, so the sequence is sent in both
    // branches after Forget.
    if (cursorVisible_ != true) out += kShowCursor;
    cursorVisible_ = true;
  } else {
    if (cursorVisible_ != false) out += kHideCursor;
    cursorVisible_ = false;
  }
}

void FramePainter::PaintSizeNotice(int columns, int rows, std::string& out) {
  static constexpr std::string_view kLines[] = {"Ventana demasiado pequeña",
                                                "Necesito al menos 80 x 25"};
  out += kResetAndClear;
  out += kHideCursor;
  // With 10 rows the notice starts on row 5. With a single row it starts on row 1 and the loop
  // stops after the first line.
  const int top = std::max(1, (rows - 2) / 2 + 1);
  for (int i = 0; i < 2 && top + i <= rows; ++i) {
    // Cut to the width by characters, not bytes.
    std::string line;
    // Counts decoded characters, each taken as one column, so the two-byte "ñ" adds 1. A
    // 25-character line in 60 columns starts at column 18.
    int width = 0;
    for (std::size_t pos = 0; pos < kLines[i].size();) {
      const std::size_t start = pos;
      DecodeUtf8(kLines[i], pos);
      if (width == columns) break;
      line.append(kLines[i].substr(start, pos - start));
      ++width;
    }
    out += CursorMove(std::nullopt, std::max(1, (columns - width) / 2 + 1), top + i);
    out += line;
  }
  // The notice has overwritten the screen, so the next Paint must clear and draw every cell. The
  // cursor is known to be hidden, as that was just sent.
  known_ = false;
  pen_.reset();
  at_.reset();
  cursorVisible_ = false;
}

/* ===== Signals ===== */

namespace {

// Signal handlers reach only static storage, so this is the one record they share with the
// device: the self-pipe that wakes the device's wait, and what gives the terminal back when the
// program crashes. Only one device holds the terminal at a time.
struct SignalLink {
  // Negative while no device has a pipe; the handler then drops the signal.
  volatile sig_atomic_t pipeWrite = -1;
  volatile sig_atomic_t holding = 0;
  int inputFd = -1;
  int outputFd = -1;
  termios found{};
  // Built beforehand, because a crash handler must not allocate memory. The longest sequence is 23
  // bytes.
  char giveBack[40]{};
  std::size_t giveBackLength = 0;
  bool active = false;
  // The actions found at installation, indexed by signal number, for RestoreAll and the crash
  // handler.
  struct sigaction previous[NSIG] {};
};

SignalLink gSignalLink;

// Signals that the device handles at its next wait, through the self-pipe.
constexpr int kWaitSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
// Signals that end the process at once: the terminal is given back, then the signal goes on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void OnWaitSignal(int signal) {
  // The interrupted code may be about to read errno, which the write below can change.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (gSignalLink.pipeWrite >= 0) {
    // The pipe does not block, so a full one loses the byte instead of stalling the program inside
    // a handler.
    const ssize_t ignored = ::write(gSignalLink.pipeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// The signal is blocked while its handler runs, so the raise at the end takes effect on return,
// when the previous action is already back in place.
void OnCrashSignal(int signal) {
  if (gSignalLink.holding) {
    // Cleared first, so that another crash signal arriving during the restore does not start it
    // again.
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
  // SA_RESTART lets interrupted reads and writes resume. poll is not restarted and returns early,
  // which the loops around Wait allow for.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &gSignalLink.previous[signal]);
}

void RestoreAll() {
  for (int signal : kWaitSignals) ::sigaction(signal, &gSignalLink.previous[signal], nullptr);
  for (int signal : kCrashSignals) ::sigaction(signal, &gSignalLink.previous[signal], nullptr);
  ::sigaction(SIGINT, &gSignalLink.previous[SIGINT], nullptr);
}

// The monotonic clock is unaffected by changes to the system time, so deadlines do not jump.
int64_t NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t NowMs() {
  return NowUs() / 1000;
}

}  // namespace

/* ===== Terminal device ===== */

TerminalDevice::TerminalDevice(int inputFd, int outputFd, TerminalProfile profile)
    : input_(inputFd), output_(outputFd), profile_(profile), painter_(profile) {
  // The checks that throw come before the terminal or any signal action is changed, since the
  // destructor does not run for a constructor that throws.
  if (!::isatty(input_) || !::isatty(output_)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  if (gSignalLink.active) throw std::runtime_error("the terminal is already held");
  if (::tcgetattr(input_, &found_) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") +
                             std::strerror(errno));
  }
  if (::pipe2(signalPipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }

  // The shared record is filled before the handlers are installed, as a signal may arrive as soon
  // as the first one is.
  gSignalLink.active = true;
  gSignalLink.inputFd = input_;
  gSignalLink.outputFd = output_;
  gSignalLink.found = found_;
  const std::string giveBack = GiveBackSequence(profile_.cursorShapes);
  std::memcpy(gSignalLink.giveBack, giveBack.data(), giveBack.size());
  gSignalLink.giveBackLength = giveBack.size();
  gSignalLink.pipeWrite = signalPipe_[1];
  for (int signal : kWaitSignals) Install(signal, OnWaitSignal);
  for (int signal : kCrashSignals) Install(signal, OnCrashSignal);
  // The break key is off: an interrupt from outside does nothing either.
  Install(SIGINT, SIG_IGN);

  // Taken only once the crash handlers are in place, so that they can undo raw mode and the
  // alternate screen.
  Take();
  MeasureAndRedraw();
}

TerminalDevice::~TerminalDevice() {
  GiveBack();
  // The old actions return before the pipe is closed, so OnWaitSignal cannot write to a descriptor
  // that is gone.
  RestoreAll();
  gSignalLink.pipeWrite = -1;
  ::close(signalPipe_[0]);
  ::close(signalPipe_[1]);
  gSignalLink.active = false;
}

void TerminalDevice::Take() {
  // Starts from the modes found at construction, so taking the terminal repeatedly gives the same
  // result.
  termios raw = found_;
  // With ICRNL off Enter arrives as a carriage return, and with IXON off Ctrl-S and Ctrl-Q arrive
  // as input.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Without output processing a line feed no longer returns to column 1, which is why CursorMove
  // sends "\r\n".
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // With ISIG off Ctrl-C and Ctrl-Z arrive as bytes and raise no signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(input_, TCSANOW, &raw);
  holding_ = true;
  gSignalLink.holding = 1;
  WriteAll(kEnterAlternateScreen);
  painter_.Forget();
}

void TerminalDevice::GiveBack() {
  // Makes a second call do nothing, as when the destructor runs after the terminal has already
  // been given back.
  if (!holding_) return;
  // Cleared before writing, so that a crash from here on does not send the sequence a second time.
  gSignalLink.holding = 0;
  WriteAll(GiveBackSequence(painter_.ShapeChanged()));
  ::tcsetattr(input_, TCSADRAIN, &found_);
  holding_ = false;
}

void TerminalDevice::WriteAll(std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is sent in further rounds. When the
  // terminal accepts nothing for the moment, the loop waits up to 100 ms for room and tries again.
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{output_, POLLOUT, 0};
      ::poll(&ready, 1, 100);
    } else {
      return;  // the terminal is gone; there is no one left to show anything to
    }
  }
}

void TerminalDevice::Wait(int64_t timeoutMs) {
  std::array<pollfd, 2> fds = {{{input_, POLLIN, 0}, {signalPipe_[0], POLLIN, 0}}};
  // poll takes an int, so a longer timeout is cut to INT_MAX; any negative one means no limit.
  const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX));
  // An interrupted poll returns -1 and skips this block; the signal's byte stays in the pipe for
  // the next Wait.
  if (::poll(fds.data(), fds.size(), timeout) > 0) {
    if (fds[1].revents & POLLIN) {
      unsigned char signals[32];
      ssize_t count;
      // Empties the pipe, which does not block, so several signals are handled in their order of
      // arrival.
      while ((count = ::read(signalPipe_[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < count; ++i) OnSignal(signals[i]);
      }
    }
    // Input is tested before hangup, so bytes that arrived before the terminal went away are still
    // read.
    if (fds[0].revents & POLLIN) {
      ReadInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      endSignal_ = endSignal_ ? endSignal_ : SIGHUP;
    }
  }
  // The decoder is asked even after a timeout, with the current time, until it has no further key
  // to give.
  const int64_t now = NowMs();
  while (const auto key = decoder_.Next(now)) keys_.push_back(*key);
}

void TerminalDevice::ReadInput() {
  char bytes[256];
  // Called only when poll reports input, so the read does not normally block. Anything beyond 256
  // bytes makes the next poll return at once.
  const ssize_t count = ::read(input_, bytes, sizeof bytes);
  if (count > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), NowMs());
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input on a terminal is a hangup.
    endSignal_ = endSignal_ ? endSignal_ : SIGHUP;
  }
}

void TerminalDevice::OnSignal(int signal) {
  switch (signal) {
    case SIGWINCH:
      MeasureAndRedraw();
      break;
    case SIGTSTP:
      Suspend();
      break;
    // Also runs after Suspend, because the SIGCONT that resumes the program goes through the pipe
    // as well; the modes and the picture are then simply set again.
    case SIGCONT:
      // Whoever stopped us may have changed the terminal meanwhile.
      Take();
      MeasureAndRedraw();
      break;
    default:
      // The first ending signal is kept and later ones are ignored. Nothing is thrown here;
      // ThrowIfSignalled does that once the wait is over.
      if (endSignal_ == 0) endSignal_ = signal;
  }
}

// The default action has to be installed for the raise to stop the process, since the device's own
// handler would only write to the pipe. The terminal is given back first, so the shell finds it in
// its usual state.
void TerminalDevice::Suspend() {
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
  // A failed query or a zero size keeps the last known size, which is 80 x 25 at the start.
  if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  tooSmall_ = columns_ < kScreenColumns || rows_ < kScreenRows;
  if (!tooSmall_) {
    // Centres the frame: a terminal of 120 x 40 puts its top-left cell at column 21, row 8.
    painter_.SetOrigin((columns_ - kScreenColumns) / 2 + 1, (rows_ - kScreenRows) / 2 + 1);
  }
  // A resize may have moved or cut what was on the screen, so nothing shown before can be relied
  // on.
  painter_.Forget();
  Redraw();
}

void TerminalDevice::Redraw() {
  std::string out;
  if (tooSmall_) {
    // Before the first Present there is no frame, and a terminal that is large enough gets no
    // output.
    painter_.PaintSizeNotice(columns_, rows_, out);
  } else if (lastFrame_) {
    painter_.Paint(*lastFrame_, out);
  }
  WriteAll(out);
}

void TerminalDevice::ThrowIfSignalled() const {
  // endSignal_ is not cleared, so every later call that checks it throws again.
  if (endSignal_ != 0) throw TerminalSignal{endSignal_};
}

void TerminalDevice::Present(const Frame& frame) {
  // Kept even when the terminal is too small, so that enlarging it shows the latest frame.
  lastFrame_ = frame;
  if (tooSmall_) return;
  std::string out;
  painter_.Paint(frame, out);
  WriteAll(out);
}

KeyPress TerminalDevice::ReadKey() {
  for (;;) {
    // Checked before the queue, so an ending signal takes precedence over keys already waiting.
    ThrowIfSignalled();
    // Keys typed while the terminal is too small stay queued, and the loop goes on until it has
    // been enlarged.
    if (KeyReady()) break;
    Wait(decoder_.WaitMs(NowMs()));
  }
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalDevice::KeyAvailable() {
  ThrowIfSignalled();
  if (KeyReady()) return true;
  const int64_t held = decoder_.WaitMs(NowMs());
  // Waits once, for the shorter of the decoder's own delay and 20 ms: a delay of 5 gives 5, a
  // negative one gives 20. A caller that polls in a loop therefore sleeps between calls.
  Wait(held >= 0 ? std::min<int64_t>(held, kAvailableWaitMs) : kAvailableWaitMs);
  ThrowIfSignalled();
  return KeyReady();
}

void TerminalDevice::Pause(uint16_t milliseconds) {
  // Microseconds, so that the pause is never short by a part of a millisecond.
  const int64_t deadline = NowUs() + int64_t{milliseconds} * 1000;
  for (;;) {
    ThrowIfSignalled();
    const int64_t now = NowUs();
    if (now >= deadline) return;
    // Rounded up to whole milliseconds: 1 µs left waits 1 ms, 1500 µs wait 2 ms. Rounding down
    // would give a timeout of 0 and spin until the deadline.
    const int64_t left = (deadline - now + 999) / 1000;
    const int64_t held = decoder_.WaitMs(now / 1000);
    // Keys and signals are taken in during the pause; keys stay queued for ReadKey and do not
    // shorten it.
    Wait(held >= 0 ? std::min(held, left) : left);
  }
}

void TerminalDevice::Beep() {
  WriteAll("\a");
}

uint8_t TerminalDevice::VideoMode() {
  // The PC's BIOS numbers: 7 is monochrome text, 3 is 80-column colour text.
  return profile_.colours == ColourDepth::kMonochrome ? 7 : 3;
}

}  // namespace lector
