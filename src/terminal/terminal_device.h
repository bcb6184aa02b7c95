// The console device of a real terminal: the model's cells as UTF-8 and ANSI colours, keys as
// PC codes, and the terminal given back as it was found on every way out.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_device.h"
#include "files/system_calls.h"
#include "terminal/frame_painter.h"
#include "terminal/key_decoder.h"

namespace lector {

// SIGTERM, SIGHUP or SIGQUIT came from outside (or the terminal went away, as SIGHUP): the wait
// that meets it throws this, so that main ends the run the orderly way.
struct TerminalSignal {
  int signal;
};

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes the terminal on these descriptors, named `term` (TERM, null when unset). Throws
  // std::runtime_error, before writing anything, when they are not a terminal, when the
  // terminal cannot position the cursor or tell its size, or when another device holds one.
  // Output, the waits and the clock go through `calls` (tests put in failing writes, or a clock
  // that moves only when the device waits).
  explicit TerminalDevice(int inputFd = 0, int outputFd = 1,
                          TerminalProfile profile = TerminalProfile::FromEnvironment(),
                          const char* term = std::getenv("TERM"),
                          SystemCalls& calls = PosixSystemCalls());
  // Gives the terminal back as it was found, unless Release has.
  ~TerminalDevice() override;
  // Gives the terminal back now: nothing when it is back as it was found, else what failed, in
  // words (the terminal may still show the reader's screen). The device takes it no more. After
  // a failure, what the program still writes on standard output or error, where they are this
  // terminal, does not wait on it: on a terminal that takes nothing it is lost.
  std::optional<std::string> Release();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void Present(const Frame& frame) override;
  KeyPress ReadKey() override;
  // Sleeps until a key or a signal comes; a lone Esc or a sequence cut short is settled within.
  void WaitForKey() override;
  // Takes in what was typed, without waiting.
  bool KeyAvailable() override;
  void Pause(uint16_t milliseconds) override;
  void Beep() override;
  uint8_t VideoMode() override;

  // Wakes the waits on fd too (-1: none): once what else the wait brought is taken in, ready is
  // called when fd can be read, and what it throws comes out of the wait.
  void Watch(int fd, std::function<void()> ready);
  // A line of UTF-8 for the user beside the screen, on the row under it where the terminal has
  // one, else over row 24 until the next key is read; empty: none.
  void ShowNote(std::string text);

 private:
  void Take();
  // Whether the terminal takes UTF-8, from where a probe leaves its cursor; the painter then
  // writes in the charset found.
  void AskCharset();
  std::optional<std::string> GiveBack();
  // All the bytes, waiting out a terminal that takes them slowly; 0, or the error that stopped
  // the writing: EAGAIN when the terminal took nothing for too long (a frame a second, the
  // give-back less), EINTR when a signal that ends the run came.
  int WriteAll(std::string_view bytes, bool givingBack = false);
  // Whether the terminal takes bytes now, waiting up to timeoutMs for it, and while
  // watchSignals, for a signal.
  bool AwaitOutput(int64_t timeoutMs, bool& watchSignals);
  bool EndingSignalCame();
  void WriteFrame(std::string_view bytes);
  void StopWaitingOnTerminal();
  // Blocks until input, a signal or timeoutMs (-1: no limit); takes in what came.
  void Wait(int64_t timeoutMs);
  void ReadInput(int64_t nowMs);
  // Acts once on each signal that came since the last look, however many times it came.
  void TakeSignals();
  std::string DrainSignals();
  // Keys typed while the screen cannot show are dropped, all but Esc, so that nothing acts on
  // a screen nobody saw.
  void TakeDecodedKeys(int64_t nowMs);
  void Suspend();
  void MeasureAndRedraw();
  void Redraw();
  void ThrowIfSignalled() const;
  bool NoteBelow() const { return rows_ > kScreenRows; }
  void PaintNoteRow(std::string& out) const;
  void PaintFrame(const Frame& frame, std::string& out);
  bool KeyReady() const { return !keys_.empty(); }
  int64_t NowMs() const { return calls_->MonotonicUs() / 1000; }

  int input_;
  int output_;
  int writer_ = -1;  // the terminal's own description that does not wait, else output_
  SystemCalls* calls_;
  TerminalProfile profile_;
  termios found_{};
  FramePainter painter_;
  KeyDecoder decoder_;
  std::deque<KeyPress> keys_;
  std::optional<Frame> lastFrame_;
  std::string out_;  // a frame's bytes; kept, so that a frame does not grow a string anew
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
  bool tooSmall_ = false;
  bool holding_ = false;
  bool released_ = false;
  bool stuck_ = false;  // the terminal took none of the last frame
  int endSignal_ = 0;
  std::array<int, 2> signalPipe_{-1, -1};
  int watchFd_ = -1;
  std::function<void()> watchReady_;
  std::string note_;
};

}  // namespace lector
