/*
 * Draws a bracketed field and edits a number in it key by key until Enter, when the text becomes
 * an int16. The text and the cell position p move together, so Backspace and the next digit act on
 * the same place.
 */
#include "reader/page_field.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/leave.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

constexpr std::size_t kTextCapacity = 60;
// The field's text before the first key: Enter on the untouched field gives -1.
constexpr std::string_view kUntouched = "-1";

bool IsDigit(uint8_t code) {
  return code >= '0' && code <= '9';
}

// Leading zeros count for nothing; a field too wide for an int16 gives its largest value.
int16_t TextValue(const std::string& text) {
  if (text == kUntouched) return -1;
  int32_t value = 0;
  for (char digit : text) {
    value = value * 10 + (digit - '0');
    // Tested after each digit, so value stays at or below 327679 and cannot overflow an int32:
    // 32768 gives 32767.
    if (value > INT16_MAX) return INT16_MAX;
  }
  return static_cast<int16_t>(value);
}

int16_t Column(int16_t x, int16_t offset) {
  return static_cast<int16_t>(x + offset);
}

}  // namespace

int16_t ReadPageNumber(Console& console, ReaderState& state, int16_t x, int16_t y, int16_t width) {
  SetBarColours(console);
  std::string text(kUntouched);
  // The cell the next digit takes, counted from 1; width + 1 means the field is full.
  int16_t p = 1;

  WriteAt(console, Column(x, -1), y, "[", TextStyle::kInForce);
  for (int16_t i = 0; i < width; ++i) console.WriteText(" ");
  WriteAt(console, Column(x, width), y, "]", TextStyle::kInForce);

  uint8_t code = 0;
  do {
    console.MoveCursor(static_cast<uint8_t>(x + p - 1), static_cast<uint8_t>(y));
    code = console.ReadKeyCode();
    if (code == key_code::kEsc) {
      LeaveReader(console, state);
    } else if (code == key_code::kBackspace) {
      if (p == 1) {
        Beep(console);
      } else {
        // With 123 typed, p goes from 4 to 3, the third cell is blanked and the text becomes 12.
        --p;
        WriteAt(console, Column(x, static_cast<int16_t>(p - 1)), y, " ", TextStyle::kInForce);
        // A text cut short at its capacity keeps what it has.
        text.resize(std::min(text.size(), static_cast<std::size_t>(p - 1)));
      }
    } else if (code != key_code::kEnter) {
      // The first key other than Enter, Esc or Backspace drops the -1 even when it is refused: a
      // letter and then Enter give 0.
      if (text == kUntouched) text.clear();
      if (p == width + 1 || !IsDigit(code)) {
        Beep(console);
      } else {
        const char digit = static_cast<char>(code);
        WriteAt(console, Column(x, static_cast<int16_t>(p - 1)), y, std::string_view(&digit, 1),
                TextStyle::kInForce);
        if (text.size() < kTextCapacity) text += digit;
        ++p;
      }
    }
  } while (code != key_code::kEnter);

  // Only the brackets are blanked; the digits stay on the screen for the caller to clear.
  WriteAt(console, Column(x, -1), y, " ", TextStyle::kInForce);
  WriteAt(console, Column(x, width), y, " ", TextStyle::kInForce);
  return TextValue(text);
}

}  // namespace lector
