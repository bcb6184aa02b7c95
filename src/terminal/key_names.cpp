/*
 * Resolves a key's textual name into the key press the decoder would produce. KeyNamed tries the
 * table's character names first, then a lone character, then strips one modifier prefix and looks
 * for a key without a character. What is left must be a plain character under Ctrl or Alt. A name
 * that fits none of these gives nothing.
 */
#include "terminal/key_names.h"

#include <array>
#include <charconv>
#include <variant>

#include "terminal/key_decoder.h"

namespace lector {
namespace {

// Names of keys: a character, or a key without one whose codes, alone and with modifiers, are
// the decoder's.
struct KeyName {
  std::string_view name;
  // The alternative held decides which lookup can find the entry: Listed skips those of the other
  // kind.
  std::variant<uint8_t, NamedKey> key;
};

constexpr std::array<KeyName, 22> kKeyNames = {{
    {"Enter", uint8_t{key_code::kEnter}},
    {"Escape", uint8_t{key_code::kEsc}},
    {"Esc", uint8_t{key_code::kEsc}},
    {"BSpace", uint8_t{key_code::kBackspace}},
    {"Backspace", uint8_t{key_code::kBackspace}},
    {"Tab", uint8_t{9}},
    {"Space", uint8_t{' '}},
    {"BTab", NamedKey::kShiftTab},
    {"Home", NamedKey::kHome},
    {"Up", NamedKey::kUp},
    {"PPage", NamedKey::kPageUp},
    {"PgUp", NamedKey::kPageUp},
    {"Left", NamedKey::kLeft},
    {"Right", NamedKey::kRight},
    {"End", NamedKey::kEnd},
    {"Down", NamedKey::kDown},
    {"NPage", NamedKey::kPageDown},
    {"PgDn", NamedKey::kPageDown},
    {"IC", NamedKey::kInsert},
    {"Insert", NamedKey::kInsert},
    {"DC", NamedKey::kDelete},
    {"Delete", NamedKey::kDelete},
}};

// The key of that name in the table, of the kind asked for.
template <typename Kind>
std::optional<Kind> Listed(std::string_view name) {
  for (const KeyName& named : kKeyNames) {
    if (named.name == name && std::holds_alternative<Kind>(named.key)) {
      return std::get<Kind>(named.key);
    }
  }
  return std::nullopt;
}

std::optional<NamedKey> KeyWithoutCharacter(std::string_view name) {
  if (const auto key = Listed<NamedKey>(name)) return key;
  // F1 to F12.
  if (name.size() < 2 || name[0] != 'F') return std::nullopt;
  int n = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  // The digits must run to the end of the name, so "F5x" fails, and a number outside 1 to 12 is
  // refused.
  if (error != std::errc() || end != name.data() + name.size() || n < 1 || n > 12) {
    return std::nullopt;
  }
  // Relies on kF1 to kF12 standing in sequence in NamedKey: "F3" gives kF1 + 2.
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

// tmux's prefixes: S- Shift, C- Ctrl, M- Alt.
int Modifier(char prefix) {
  switch (prefix) {
    case 'S':
      return key_modifier::kShift;
    case 'C':
      return key_modifier::kCtrl;
    case 'M':
      return key_modifier::kAlt;
    default:
      return 0;
  }
}

}  // namespace

std::optional<KeyPress> KeyNamed(std::string_view name) {
  if (const auto character = Listed<uint8_t>(name)) return KeyPress(*character);
  if (name.size() == 1) return KeyPress(static_cast<uint8_t>(name[0]));
  int modifiers = 0;
  std::string_view base = name;
  // One prefix is taken off, so "C-S-Up" leaves "S-Up", which matches nothing.
  if (base.size() > 2 && base[1] == '-' && Modifier(base[0]) != 0) {
    modifiers = Modifier(base[0]);
    base.remove_prefix(2);
  }
  if (const auto key = KeyWithoutCharacter(base)) return NamedKeyPress(*key, modifiers);
  if (base.size() != 1 || modifiers == 0) return std::nullopt;
  const char c = base[0];
  // Ctrl with a letter is its place in the alphabet: "C-c" gives 3.
  if (modifiers == key_modifier::kCtrl && c >= 'a' && c <= 'z') return KeyPress(c - 'a' + 1);
  if (modifiers == key_modifier::kAlt) {
    if (const auto scan = AltScanCode(c)) return KeyPress::Extended(*scan);
  }
  return std::nullopt;
}

}  // namespace lector
