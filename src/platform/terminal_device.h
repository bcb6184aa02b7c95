// The console device of a real terminal: the model's cells as UTF-8 and ANSI colours, keys as
// PC codes, and the terminal given back as it was found on every way out.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/key_decoder.h"

namespace lector {

// SIGTERM, SIGHUP or SIGQUIT came from outside (or the terminal went away, as SIGHUP): the wait
// that meets it throws this, so that main ends the run the orderly way.
struct TerminalSignal {
  int signal;
};

// kAnsi8Bold: eight colours, the bright foregrounds through bold, as the Linux console takes
// them.
enum class ColourDepth { kMonochrome, kAnsi8Bold, kAnsi16, kTrueColour };

// What the terminal can show, as its environment declares it.
struct TerminalProfile {
  ColourDepth colours = ColourDepth::kAnsi16;
  bool cursorShapes = true;  // understands DECSCUSR (CSI n SP q)

  // From TERM, COLORTERM and NO_COLOR; a null pointer is an unset variable.
  static TerminalProfile FromEnvironment(const char* term, const char* colorTerm,
                                         const char* noColor);
  static TerminalProfile FromEnvironment();
};

// The UTF-8 a cell's CP437 byte shows as.
void AppendGlyph(std::string& out, uint8_t character);

// The SGR sequence that changes the terminal's pen from one attribute byte to another; from
// nullopt (pen unknown) it sets everything. Empty when nothing visible changes.
std::string AttributeSgr(std::optional<uint8_t> from, uint8_t to, ColourDepth colours);

// The shortest cursor move from a known terminal position (1-based), or from anywhere.
std::string CursorMove(std::optional<std::pair<int, int>> from, int column, int row);

// What the terminal shows and the bytes that turn it into the next frame: changed cells only,
// a move only where the next changed cell is not the next one on its row, an SGR sequence only
// where the attribute changes.
class FramePainter {
 public:
  explicit FramePainter(TerminalProfile profile) : profile_(profile) {}

  // The terminal cell (1-based) where the frame's top-left cell stands.
  void SetOrigin(int column, int row);
  // The terminal's contents are unknown (new, resized, resumed): the next Paint clears and
  // writes every cell.
  void Forget();
  void Paint(const Frame& frame, std::string& out);
  // A short notice in place of the screen, for a terminal smaller than 80 x 25.
  void PaintSizeNotice(int columns, int rows, std::string& out);
  // Whether a cursor shape was set, so that leaving must restore the user's.
  bool ShapeChanged() const { return shapeChanged_; }

 private:
  void MoveTo(int column, int row, std::string& out);

  TerminalProfile profile_;
  int originColumn_ = 1;
  int originRow_ = 1;
  bool known_ = false;
  ScreenCells shown_{};
  std::optional<uint8_t> pen_;
  std::optional<std::pair<int, int>> at_;  // terminal cursor, in terminal cells
  std::optional<bool> cursorVisible_;
  std::optional<int> cursorStyle_;
  bool shapeChanged_ = false;
};

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes the terminal on these descriptors. Throws std::runtime_error when they are not a
  // terminal or another device holds one.
  explicit TerminalDevice(int inputFd = 0, int outputFd = 1,
                          TerminalProfile profile = TerminalProfile::FromEnvironment());
  // Gives the terminal back as it was found.
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void Present(const Frame& frame) override;
  KeyPress ReadKey() override;
  // Blocks up to kAvailableWaitMs when no key waits.
  bool KeyAvailable() override;
  void Pause(uint16_t milliseconds) override;
  void Beep() override;
  uint8_t VideoMode() override;

  static constexpr int kAvailableWaitMs = 20;

 private:
  void Take();
  void GiveBack();
  void WriteAll(std::string_view bytes);
  // Blocks until input, a signal or timeoutMs (-1: no limit); takes in what came.
  void Wait(int64_t timeoutMs);
  void ReadInput();
  void OnSignal(int signal);
  void Suspend();
  void MeasureAndRedraw();
  void Redraw();
  void ThrowIfSignalled() const;
  bool KeyReady() const { return !keys_.empty() && !tooSmall_; }

  int input_;
  int output_;
  TerminalProfile profile_;
  termios found_{};
  FramePainter painter_;
  KeyDecoder decoder_;
  std::deque<KeyPress> keys_;
  std::optional<Frame> lastFrame_;
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
  bool tooSmall_ = false;
  bool holding_ = false;
  int endSignal_ = 0;
  std::array<int, 2> signalPipe_{-1, -1};
};

}  // namespace lector
