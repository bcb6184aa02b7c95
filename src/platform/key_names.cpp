/*
 * Turns a key's written name, such as "C-Left", "S-F3" or "M-x", into the key press it stands for.
 * KeyNamed tries the fixed table, then a single character, then the function keys, and last Ctrl
 * or Alt with one letter or digit. A name that fits none of these gives nullopt.
 */
#include "platform/key_names.h"

#include <array>
#include <charconv>

namespace lector {
namespace {

struct NamedKey {
  std::string_view name;
  KeyPress key;
};

constexpr KeyPress Scan(uint8_t code) {
  return KeyPress::Extended(code);
}

// Names match exactly, case included, and several spellings may share a key. F11 and F12 are
// listed because their codes do not follow on from F10's 68.
constexpr std::array<NamedKey, 32> kNamedKeys = {{
    {"Enter", key_code::kEnter},
    {"Escape", key_code::kEsc},
    {"Esc", key_code::kEsc},
    {"BSpace", key_code::kBackspace},
    {"Backspace", key_code::kBackspace},
    {"Tab", 9},
    {"Space", ' '},
    {"BTab", Scan(15)},
    {"Home", Scan(71)},
    {"Up", Scan(72)},
    {"PPage", Scan(73)},
    {"PgUp", Scan(73)},
    {"Left", Scan(75)},
    {"Right", Scan(77)},
    {"End", Scan(79)},
    {"Down", Scan(80)},
    {"NPage", Scan(81)},
    {"PgDn", Scan(81)},
    {"IC", Scan(82)},
    {"Insert", Scan(82)},
    {"DC", Scan(83)},
    {"Delete", Scan(83)},
    {"C-Left", Scan(115)},
    {"C-Right", Scan(116)},
    {"C-End", Scan(117)},
    {"C-NPage", Scan(118)},
    {"C-PgDn", Scan(118)},
    {"C-Home", Scan(119)},
    {"C-PPage", Scan(132)},
    {"C-PgUp", Scan(132)},
    {"F11", Scan(133)},
    {"F12", Scan(134)},
}};

// Alt with a letter gives the letter key's scan code, counted along the keyboard's rows.
constexpr std::array<std::string_view, 3> kLetterRows = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// The code of each row's first letter; "s", second in its row, gives 30 + 1 = 31.
constexpr std::array<uint8_t, 3> kLetterRowStarts = {16, 30, 44};

std::optional<KeyPress> AltLetter(char letter) {
  for (std::size_t row = 0; row < kLetterRows.size(); ++row) {
    const std::size_t at = kLetterRows[row].find(letter);
    if (at != std::string_view::npos) return Scan(static_cast<uint8_t>(kLetterRowStarts[row] + at));
  }
  return std::nullopt;
}

// F1 to F10, alone (59) or with Shift (84), Ctrl (94) or Alt (104).
std::optional<KeyPress> FunctionKey(std::string_view name) {
  // Each base is one below the code of F1, so the number is simply added: "S-F3" gives 83 + 3 =
  // 86.
  uint8_t base = 58;
  if (name.starts_with("S-")) base = 83;
  if (name.starts_with("C-")) base = 93;
  if (name.starts_with("M-")) base = 103;
  if (base != 58) name.remove_prefix(2);
  if (name.size() < 2 || name[0] != 'F') return std::nullopt;
  int n = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  // The digits must run to the end of the name, so "F1x" is refused, as are "F0" and "F11".
  if (error != std::errc() || end != name.data() + name.size() || n < 1 || n > 10) {
    return std::nullopt;
  }
  return Scan(static_cast<uint8_t>(base + n));
}

}  // namespace

std::optional<KeyPress> KeyNamed(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) return named.key;
  }
  // The cast keeps a byte above 127 from turning negative where char is signed.
  if (name.size() == 1) return KeyPress(static_cast<uint8_t>(name[0]));
  if (const auto function = FunctionKey(name)) return function;
  if (name.size() == 3 && name[1] == '-') {
    const char c = name[2];
    const bool lower = c >= 'a' && c <= 'z';
    // Ctrl with a letter gives its place in the alphabet: "C-c" is 3, and "C-i" is 9, the same as
    // Tab.
    if (name[0] == 'C' && lower) return KeyPress(c - 'a' + 1);
    if (name[0] == 'M' && lower) return AltLetter(c);
    // Alt with 1 to 9 gives 120 to 128, with 0 gives 129.
    if (name[0] == 'M' && c >= '1' && c <= '9') return Scan(static_cast<uint8_t>(120 + c - '1'));
    if (name[0] == 'M' && c == '0') return Scan(129);
  }
  return std::nullopt;
}

}  // namespace lector
