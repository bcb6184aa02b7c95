// A screen's keys as one table, a row a key: what the key does and what the screen calls it.
// The screen's dispatch, its key line, its help and the keys told to the device all read the
// rows, so that a key is added in one place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_device.h"

namespace lector {

template <class Command>
struct KeyRow {
  KeyPress key;  // a letter is taken in either case
  Command command;
  std::string_view help{};     // its line in the help panel
  std::string_view keyLine{};  // its item on the key line, "A:Ayuda"
  std::string_view name{};     // what the device calls it, where not the key line's word
};

namespace screen_keys {

constexpr uint8_t UpperCase(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code;
}

// The reading screen's way: the console's code alone, so that a scan code does what the
// character of the same code does (Page Down, 81, as Q).
template <class Rows>
const typename Rows::value_type* RowOfCode(const Rows& rows, uint8_t code) {
  const auto it = std::find_if(rows.begin(), rows.end(), [code](const auto& row) {
    return row.key.character != 0 ? UpperCase(row.key.character) == UpperCase(code)
                                  : row.key.scanCode == code;
  });
  return it == rows.end() ? nullptr : &*it;
}

// The contents screen's way: a character, or a 0 and the scan code after it.
template <class Rows>
const typename Rows::value_type* RowOfKey(const Rows& rows, KeyPress key) {
  const auto it = std::find_if(rows.begin(), rows.end(), [key](const auto& row) {
    if (row.key.character == 0 || key.character == 0) return row.key == key;
    return UpperCase(row.key.character) == UpperCase(key.character);
  });
  return it == rows.end() ? nullptr : &*it;
}

// The items of the rows that have one, in the rows' order, `gap` blanks apart.
template <class Rows>
std::string KeyLine(const Rows& rows, std::size_t gap) {
  std::string line;
  for (const auto& row : rows) {
    if (row.keyLine.empty()) continue;
    if (!line.empty()) line.append(gap, ' ');
    line += row.keyLine;
  }
  return line;
}

// The keys that page through the issue or its contents, first among the keys told to the
// device, which shows them in that order: a phone's bar has them under the thumb.
inline constexpr std::array<KeyPress, 7> kMovingKeys = {KeyPress::Extended(scan_code::kUp),
                                                        KeyPress::Extended(scan_code::kDown),
                                                        KeyPress::Extended(scan_code::kPageDown),
                                                        KeyPress::Extended(scan_code::kPageUp),
                                                        KeyPress::Extended(scan_code::kHome),
                                                        KeyPress::Extended(scan_code::kEnd),
                                                        KeyPress(key_code::kEnter)};

// The keys told to the device: the rows that have a name or a key-line item (then named by the
// word after its colon), the moving keys first.
template <class Rows>
std::vector<ScreenKey> NamedKeys(const Rows& rows) {
  std::vector<ScreenKey> keys;
  for (const auto& row : rows) {
    const std::size_t colon = row.keyLine.find(':');
    const std::string_view word =
        colon == std::string_view::npos ? std::string_view() : row.keyLine.substr(colon + 1);
    const std::string_view name = row.name.empty() ? word : row.name;
    if (!name.empty()) keys.push_back({row.key, name});
  }
  const auto rank = [](const ScreenKey& key) {
    return std::find(kMovingKeys.begin(), kMovingKeys.end(), key.key) - kMovingKeys.begin();
  };
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const ScreenKey& a, const ScreenKey& b) { return rank(a) < rank(b); });
  return keys;
}

}  // namespace screen_keys
}  // namespace lector
