#include "browser_keys.h"

#include <array>
#include <utility>

#include "console/cp437.h"
#include "terminal/key_decoder.h"

namespace lector {
namespace {

constexpr std::array<std::pair<std::string_view, NamedKey>, 20> kNamedKeys = {{
    {"ArrowUp", NamedKey::kUp},     {"ArrowDown", NamedKey::kDown},
    {"ArrowLeft", NamedKey::kLeft}, {"ArrowRight", NamedKey::kRight},
    {"Home", NamedKey::kHome},      {"End", NamedKey::kEnd},
    {"PageUp", NamedKey::kPageUp},  {"PageDown", NamedKey::kPageDown},
    {"Insert", NamedKey::kInsert},  {"Delete", NamedKey::kDelete},
    {"F1", NamedKey::kF1},          {"F2", NamedKey::kF2},
    {"F3", NamedKey::kF3},          {"F4", NamedKey::kF4},
    {"F5", NamedKey::kF5},          {"F6", NamedKey::kF6},
    {"F7", NamedKey::kF7},          {"F8", NamedKey::kF8},
    {"F9", NamedKey::kF9},          {"F10", NamedKey::kF10},
}};

// The one character a key types, or nothing when `key` names a key rather than a character.
std::optional<char32_t> TypedCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::size_t at = 0;
  const char32_t c = DecodeUtf8(key, at);
  if (at != key.size() || c < 0x20) return std::nullopt;
  return c;
}

// Keys that give the reader nothing to do and the browser something: find again (F3), reload
// (F5, Ctrl+F5), the address bar (F6), back and forward (Alt+Left, Alt+Right), the tab before
// (Ctrl+Page Up). Shift+F3, Alt+F6 and Ctrl+Page Down have commands, and stay the reader's.
bool BrowsersOwn(std::string_view key, int modifiers) {
  using key_modifier::kAlt, key_modifier::kCtrl, key_modifier::kShift;
  const int held = modifiers & (kShift | kAlt | kCtrl);
  if (key == "F5") return held == 0 || held == kCtrl;
  if (key == "F3" || key == "F6") return held == 0;
  if (key == "ArrowLeft" || key == "ArrowRight") return held == kAlt;
  if (key == "PageUp") return held == kCtrl;
  return false;
}

}  // namespace

std::optional<KeyPress> KeyFromBrowser(std::string_view key, int modifiers) {
  if ((modifiers & key_modifier::kMeta) || BrowsersOwn(key, modifiers)) return std::nullopt;
  for (const auto& [name, named] : kNamedKeys) {
    if (key == name) return NamedKeyPress(named, modifiers);
  }
  if (key == "Enter") return KeyPress(key_code::kEnter);
  if (key == "Escape") return KeyPress(key_code::kEsc);
  if (key == "Backspace") return KeyPress(key_code::kBackspace);
  const auto typed = TypedCharacter(key);
  if (!typed) return std::nullopt;
  // AltGr arrives as Ctrl and Alt together, and types a character; either one alone is a
  // shortcut of the browser's.
  const int ctrlAlt = modifiers & (key_modifier::kCtrl | key_modifier::kAlt);
  if (ctrlAlt != 0 && ctrlAlt != (key_modifier::kCtrl | key_modifier::kAlt)) return std::nullopt;
  const auto byte = Cp437FromUnicode(*typed);
  if (!byte) return std::nullopt;
  return KeyPress(*byte);
}

}  // namespace lector
