// The PC text console: 80 x 25 cells, one window, one cursor, one current attribute.
// Positions are (column, row) from (1, 1), relative to the active window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/console_device.h"

namespace lector {

// A byte that does more than show on its cell: the bell, backspace, line feed and return.
constexpr bool ActsOnTheConsole(uint8_t byte) {
  return byte < 14 && ((1u << byte) & ((1u << 7) | (1u << 8) | (1u << 10) | (1u << 13))) != 0;
}

class Console {
 public:
  explicit Console(ConsoleDevice& device);

  void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
  void MoveCursor(uint8_t x, uint8_t y);
  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void ClearWindow();
  void ClearLineEnd();
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  uint8_t ReadKeyCode();
  // Until a key waits; it stays for ReadKeyCode.
  void WaitForKey();
  bool KeyAvailable();
  // Tells the device, where the screen is another than the last one told.
  void ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys);
  void Pause(uint16_t milliseconds);

  uint8_t TextAttribute() const { return textAttribute_; }
  // Whether the window is the whole screen: nothing written inside it then wraps or scrolls
  // before the last column and row.
  bool WindowIsScreen() const {
    return windowLeft_ == 1 && windowTop_ == 1 && windowRight_ == kScreenColumns &&
           windowBottom_ == kScreenRows;
  }
  // Cursor position relative to the window.
  int WhereX() const { return cursorColumn_ - windowLeft_ + 1; }
  int WhereY() const { return cursorRow_ - windowTop_ + 1; }

  // The video hardware behind the console.
  uint8_t VideoMode() { return device_.VideoMode(); }
  void SetCursorShape(CursorShape shape) { frame_.cursorShape = shape; }

  // Shows the cells to the device, unless the device shows them already; the console does it
  // itself before every wait.
  void Present();
  const Frame& Screen() const { return frame_; }

 private:
  void WriteByte(uint8_t byte);
  void LineFeed();
  void ScrollWindowUp();
  void BlankWindowRows(int first, int last);
  Cell& CellAt(int column, int row) {
    return frame_.cells[(row - 1) * kScreenColumns + column - 1];
  }

  ConsoleDevice& device_;
  Frame frame_;
  std::optional<Frame> presented_;
  int windowLeft_ = 1, windowTop_ = 1, windowRight_ = kScreenColumns, windowBottom_ = kScreenRows;
  int cursorColumn_ = 1, cursorRow_ = 1;  // screen positions
  uint8_t textAttribute_ = 0x07;
  int pendingScanCode_ = -1;
  std::optional<ScreenId> screen_;
};

}  // namespace lector
