/*
 * Keeps a text screen in memory: writing, clearing and scrolling change only the cells of frame_,
 * and the device gets them when Present runs, which comes before a wait for a key, a pause or the
 * bell. The drawing methods share the window, the cursor and the current attribute. Window and
 * cursor are held as screen positions, and the cursor never leaves the window, so CellAt can index
 * without a check. WriteText fills runs of plain bytes itself and leaves to WriteByte what may
 * move the cursor otherwise.
 */
#include "console/console.h"

#include <algorithm>
#include <array>

namespace lector {

Console::Console(ConsoleDevice& device) : device_(device) {
  frame_.cursorShape = CursorShape{6, 7};
}

void Console::SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  // A window that is empty or reaches past the screen is ignored, and the old window and cursor
  // stay.
  if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
  windowLeft_ = x1;
  windowTop_ = y1;
  windowRight_ = x2;
  windowBottom_ = y2;
  cursorColumn_ = x1;
  cursorRow_ = y1;
}

void Console::MoveCursor(uint8_t x, uint8_t y) {
  // With the window's left edge at 10, x = 5 is screen column 14.
  const int column = windowLeft_ + x - 1;
  const int row = windowTop_ + y - 1;
  if (x < 1 || y < 1 || column > windowRight_ || row > windowBottom_) return;
  cursorColumn_ = column;
  cursorRow_ = row;
}

void Console::SetForeground(uint8_t colour) {
  const uint8_t blink = colour > 15 ? 0x80 : 0x00;
  // The background bits stay; colour 20 on attribute 0x17 gives 0x10 | 0x04 | 0x80 = 0x94.
  textAttribute_ = static_cast<uint8_t>((textAttribute_ & 0x70) | (colour & 0x0F) | blink);
}

void Console::SetBackground(uint8_t colour) {
  // Three bits only, so colour 12 becomes 4; bit 7 stays the blink of the foreground.
  textAttribute_ = static_cast<uint8_t>((textAttribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::ClearWindow() {
  BlankWindowRows(windowTop_, windowBottom_);
  cursorColumn_ = windowLeft_;
  cursorRow_ = windowTop_;
}

void Console::ClearLineEnd() {
  for (int column = cursorColumn_; column <= windowRight_; ++column) {
    CellAt(column, cursorRow_) = Cell{' ', textAttribute_};
  }
}

void Console::WriteText(std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next != end) {
    // Bytes that only show go straight onto their cells, up to the window's last column; pages
    // are made of them. Kept in locals, which the cells' bytes cannot alias.
    const uint8_t attribute = textAttribute_;
    // The last column is left out because writing there wraps: from column 78 of 80, two bytes go
    // here and the third to WriteByte.
    const auto room = std::min<std::ptrdiff_t>(end - next, windowRight_ - cursorColumn_);
    const char* const stop = std::find_if(
        next, next + room, [](char byte) { return ActsOnTheConsole(static_cast<uint8_t>(byte)); });
    Cell* cell = &CellAt(cursorColumn_, cursorRow_);
    cursorColumn_ += static_cast<int>(stop - next);
    for (; next != stop; ++next) *cell++ = Cell{static_cast<uint8_t>(*next), attribute};
    if (next != end) WriteByte(static_cast<uint8_t>(*next++));
  }
}

void Console::WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

void Console::WriteByte(uint8_t byte) {
  switch (byte) {
    case 7:
      // Everything drawn so far shows before the sound.
      Present();
      device_.Beep();
      return;
    case 8:
      // Moves without erasing, and stops at the window's left edge.
      if (cursorColumn_ > windowLeft_) --cursorColumn_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursorColumn_ = windowLeft_;
      return;
    default:
      CellAt(cursorColumn_, cursorRow_) = Cell{byte, textAttribute_};
      if (++cursorColumn_ > windowRight_) {
        cursorColumn_ = windowLeft_;
        LineFeed();
      }
  }
}

void Console::LineFeed() {
  if (cursorRow_ < windowBottom_) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
}

void Console::ScrollWindowUp() {
  const int width = windowRight_ - windowLeft_ + 1;
  // From the top down, so that each row is copied before it is overwritten; a window of one row is
  // only blanked.
  for (int row = windowTop_; row < windowBottom_; ++row) {
    std::copy_n(&CellAt(windowLeft_, row + 1), width, &CellAt(windowLeft_, row));
  }
  BlankWindowRows(windowBottom_, windowBottom_);
}

// One row of blanks copied into each: cheaper than a cell at a time.
void Console::BlankWindowRows(int first, int last) {
  std::array<Cell, kScreenColumns> blanks;
  blanks.fill(Cell{' ', textAttribute_});
  for (int row = first; row <= last; ++row) {
    std::copy_n(blanks.begin(), windowRight_ - windowLeft_ + 1, &CellAt(windowLeft_, row));
  }
}

uint8_t Console::ReadKeyCode() {
  if (pendingScanCode_ >= 0) {
    const auto code = static_cast<uint8_t>(pendingScanCode_);
    pendingScanCode_ = -1;
    return code;
  }
  Present();
  const KeyPress key = device_.ReadKey();
  // A key without a character takes two calls: Page Down returns 0, then 81.
  if (key.character == 0) pendingScanCode_ = key.scanCode;
  return key.character;
}

void Console::WaitForKey() {
  // The second half of a key already read counts as a waiting key; the device would block for
  // another.
  if (pendingScanCode_ >= 0) return;
  Present();
  device_.WaitForKey();
}

bool Console::KeyAvailable() {
  if (pendingScanCode_ >= 0) return true;
  Present();
  return device_.KeyAvailable();
}

void Console::ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) {
  if (screen_ == screen) return;
  screen_ = screen;
  device_.ShowingScreen(screen, keys);
}

void Console::Pause(uint16_t milliseconds) {
  Present();
  device_.Pause(milliseconds);
}

void Console::Present() {
  // The cursor enters the frame only here, so Screen() shows its place as of the last Present.
  frame_.cursorColumn = cursorColumn_;
  frame_.cursorRow = cursorRow_;
  // A loop that looks for keys presents at every turn; most turns change nothing.
  if (presented_ == frame_) return;
  device_.Present(frame_);
  presented_ = frame_;
}

}  // namespace lector
