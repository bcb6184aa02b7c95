// Names and messages as both programs print them: a folder named by someone else must not
// drive the terminal it is printed to.
#pragma once

#include <string>
#include <string_view>

namespace lector {

// A control character for a terminal: C0, DEL and C1.
constexpr bool IsTerminalControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The text as a terminal shows it without taking orders from it: control characters and bytes
// that are not UTF-8 as \xHH, the rest as it is. For one line; a line's end is the caller's.
std::string Shown(std::string_view text);

}  // namespace lector
