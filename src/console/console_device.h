// What shows the console's cells to a person and hands back keys.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace lector {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenCells = std::array<Cell, kScreenColumns * kScreenRows>;

// Cursor shape as the PC video hardware takes it: start and end scan line. A start line below
// or at the end line shows the cursor; the reader hides it with start 14, end 0.
struct CursorShape {
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  bool Visible() const { return startLine <= endLine; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

struct Frame {
  ScreenCells cells{};
  int cursorColumn = 1;  // screen position, 1-based
  int cursorRow = 1;
  CursorShape cursorShape;
  const Cell& At(int column, int row) const {
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }
  // The cells as one block of bytes: every wait of a polling loop compares whole screens, and
  // a cell by cell compare is what instrumented builds spend their time in.
  friend bool operator==(const Frame& a, const Frame& b) {
    static_assert(std::has_unique_object_representations_v<Cell>);
    return a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
           a.cursorShape == b.cursorShape &&
           std::memcmp(a.cells.data(), b.cells.data(), sizeof(a.cells)) == 0;
  }
};

// A key as the PC keyboard gives it: a character, or character 0 and a scan code.
struct KeyPress {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  constexpr KeyPress() = default;
  // A key with a character, written in tests and tables as 'S' or 13.
  constexpr KeyPress(int c)
      : character(static_cast<uint8_t>(c)) {}  // NOLINT(google-explicit-constructor)
  constexpr KeyPress(uint8_t c, uint8_t scan) : character(c), scanCode(scan) {}
  static constexpr KeyPress Extended(uint8_t scan) { return {0, scan}; }
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Codes of the keys that the screens name.
namespace key_code {
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
}  // namespace key_code

// Scan codes, the second code of a key without a character: the grey keys and F1 to F10.
namespace scan_code {
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63;
inline constexpr uint8_t kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
}  // namespace scan_code

// The screens of the reader that take keys.
enum class ScreenId : uint8_t { kTitle, kBookmarkQuestion, kContents, kReading, kHelp, kShelf };

// A key a screen takes, by the name the screen gives it (code page 437).
struct ScreenKey {
  KeyPress key;
  std::string_view name;
};

// The sixteen colours of the PC text screen by number; a foreground above 15 blinks.
namespace pc_colour {
inline constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3;
inline constexpr uint8_t kRed = 4, kMagenta = 5, kBrown = 6, kLightGrey = 7;
inline constexpr uint8_t kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11;
inline constexpr uint8_t kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
}  // namespace pc_colour

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Shows the frame; called only before a wait and at the end.
  virtual void Present(const Frame& frame) = 0;
  // Blocks until a key comes.
  virtual KeyPress ReadKey() = 0;
  // Blocks until a key comes, and leaves it for ReadKey.
  virtual void WaitForKey() = 0;
  // True when a key waits; answers at once.
  virtual bool KeyAvailable() = 0;
  virtual void Pause(uint16_t milliseconds) = 0;
  virtual void Beep() = 0;
  // The PC video mode in use: kMonochromeMode or kColourMode.
  virtual uint8_t VideoMode() = 0;
  // The screen now showing and the keys it names, for a device that offers them in its own
  // way; none where the screen takes any key. Told before the screen's first frame.
  virtual void ShowingScreen(ScreenId /*screen*/, std::span<const ScreenKey> /*keys*/) {}
};

// The PC's text modes that a device reports.
inline constexpr uint8_t kMonochromeMode = 7;
inline constexpr uint8_t kColourMode = 3;

}  // namespace lector
