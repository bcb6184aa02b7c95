#include "terminal/key_decoder.h"

#include <array>

#include "console/cp437.h"

namespace lector {
namespace {

constexpr char kEsc = 0x1B;

// The PC scan code of each key without a character, alone and with a modifier.
// The BIOS gives Shift with a grey key the plain code; where Alt and Ctrl are both held, Alt wins.
struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 23> kScanCodes = {{
    {scan_code::kUp, scan_code::kUp, 141, 152},
    {scan_code::kDown, scan_code::kDown, 145, 160},
    {scan_code::kLeft, scan_code::kLeft, 115, 155},
    {scan_code::kRight, scan_code::kRight, 116, 157},
    {scan_code::kHome, scan_code::kHome, 119, 151},
    {scan_code::kEnd, scan_code::kEnd, 117, 159},
    {scan_code::kPageUp, scan_code::kPageUp, 132, 153},
    {scan_code::kPageDown, scan_code::kPageDown, 118, 161},
    {scan_code::kInsert, scan_code::kInsert, 146, 162},
    {scan_code::kDelete, scan_code::kDelete, 147, 163},
    {scan_code::kF1, 84, 94, 104},
    {scan_code::kF2, 85, 95, 105},
    {scan_code::kF3, 86, 96, 106},
    {scan_code::kF4, 87, 97, 107},
    {scan_code::kF5, 88, 98, 108},
    {scan_code::kF6, 89, 99, 109},
    {scan_code::kF7, 90, 100, 110},
    {scan_code::kF8, 91, 101, 111},
    {scan_code::kF9, 92, 102, 112},
    {scan_code::kF10, 93, 103, 113},
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 15, 15},      // Shift+Tab
}};

using key_modifier::kAlt;
using key_modifier::kCtrl;
using key_modifier::kMeta;
using key_modifier::kShift;

NamedKey FunctionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

enum class Outcome { kKey, kDrop, kIncomplete };

struct Parse {
  Outcome outcome;
  std::size_t length = 0;
  KeyPress key{};
};

Parse Key(std::size_t length, KeyPress key) {
  return {Outcome::kKey, length, key};
}
Parse Drop(std::size_t length) {
  return {Outcome::kDrop, length, {}};
}
constexpr Parse kIncomplete{Outcome::kIncomplete};

bool IsParameterByte(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
uint8_t At(std::string_view bytes, std::size_t i) {
  return static_cast<uint8_t>(bytes[i]);
}

// What a key reads of a sequence's parameters: how many, the first two and the last.
struct CsiParameters {
  std::size_t count = 0;
  int first = 1;
  int second = 1;
  int last = 1;
};

// Decimal parameters separated by ';'; empty ones count as 1. Nothing for private forms.
std::optional<CsiParameters> Parameters(std::string_view text) {
  CsiParameters values;
  const auto take = [&values](int value) {
    if (values.count == 0) values.first = value;
    if (values.count == 1) values.second = value;
    values.last = value;
    ++values.count;
  };
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      take(any ? value : 1);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else {
      return std::nullopt;
    }
  }
  if (any || values.count != 0) take(any ? value : 1);
  return values;
}

// The modifier bits of an xterm modifier parameter (2 is Shift, 5 Ctrl, 3 Alt, ...).
int ModifierBits(int parameter) {
  return parameter >= 2 ? parameter - 1 : 0;
}

// The keys of CSI n ~ and of rxvt's CSI n ^, CSI n $ and CSI n @.
std::optional<KeyPress> TildeKey(int n, int modifiers) {
  switch (n) {
    case 1:
    case 7:
      return NamedKeyPress(NamedKey::kHome, modifiers);
    case 2:
      return NamedKeyPress(NamedKey::kInsert, modifiers);
    case 3:
      return NamedKeyPress(NamedKey::kDelete, modifiers);
    case 4:
    case 8:
      return NamedKeyPress(NamedKey::kEnd, modifiers);
    case 5:
      return NamedKeyPress(NamedKey::kPageUp, modifiers);
    case 6:
      return NamedKeyPress(NamedKey::kPageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return NamedKeyPress(FunctionKey(n - 10), modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return NamedKeyPress(FunctionKey(n - 11), modifiers);
    case 23:
      return NamedKeyPress(NamedKey::kF11, modifiers);
    case 24:
      return NamedKeyPress(NamedKey::kF12, modifiers);
    // rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 to F20.
    case 25:
    case 26:
      return NamedKeyPress(FunctionKey(n - 22), modifiers | kShift);
    case 28:
    case 29:
      return NamedKeyPress(FunctionKey(n - 23), modifiers | kShift);
    case 31:
    case 32:
    case 33:
    case 34:
      return NamedKeyPress(FunctionKey(n - 24), modifiers | kShift);
    default:
      return std::nullopt;
  }
}

// The keys named by a final letter, in CSI and in SS3 (ESC O) sequences.
std::optional<KeyPress> LetterKey(char final, int modifiers, bool ss3) {
  switch (final) {
    case 'A':
      return NamedKeyPress(NamedKey::kUp, modifiers);
    case 'B':
      return NamedKeyPress(NamedKey::kDown, modifiers);
    case 'C':
      return NamedKeyPress(NamedKey::kRight, modifiers);
    case 'D':
      return NamedKeyPress(NamedKey::kLeft, modifiers);
    case 'H':
      return NamedKeyPress(NamedKey::kHome, modifiers);
    case 'F':
      return NamedKeyPress(NamedKey::kEnd, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return NamedKeyPress(FunctionKey(final - 'P' + 1), modifiers);
    case 'Z':
      return NamedKeyPress(NamedKey::kShiftTab, modifiers);
    // rxvt: Shift+arrows as CSI a to d, Ctrl+arrows as SS3 a to d.
    case 'a':
      return NamedKeyPress(NamedKey::kUp, modifiers | (ss3 ? kCtrl : kShift));
    case 'b':
      return NamedKeyPress(NamedKey::kDown, modifiers | (ss3 ? kCtrl : kShift));
    case 'c':
      return NamedKeyPress(NamedKey::kRight, modifiers | (ss3 ? kCtrl : kShift));
    case 'd':
      return NamedKeyPress(NamedKey::kLeft, modifiers | (ss3 ? kCtrl : kShift));
    default:
      break;
  }
  if (!ss3) return std::nullopt;
  // The keypad in application mode.
  if (final == 'M') return KeyPress(13);
  if (final >= 'p' && final <= 'y') return KeyPress('0' + (final - 'p'));
  static constexpr std::string_view kKeypadSigns = "*+,-./";
  if (final >= 'j' && final <= 'o') return KeyPress(kKeypadSigns[final - 'j']);
  if (final == 'X') return KeyPress('=');
  return std::nullopt;
}

// A control sequence from its introducer: ESC [ or ESC O at bytes[0..1]; heldModifiers adds to
// what the sequence itself says.
Parse ParseSequence(std::string_view bytes, int heldModifiers) {
  const bool ss3 = bytes[1] == 'O';
  std::size_t i = 2;
  if (!ss3 && bytes.size() > 2 && bytes[2] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (bytes.size() < 4) return kIncomplete;
    const char c = bytes[3];
    if (c >= 'A' && c <= 'E') return Key(4, NamedKeyPress(FunctionKey(c - 'A' + 1), heldModifiers));
    return Drop(IsFinalByte(At(bytes, 3)) ? 4 : 3);
  }
  while (i < bytes.size() && IsParameterByte(At(bytes, i))) ++i;
  const std::size_t parametersEnd = i;
  if (i >= bytes.size()) return kIncomplete;
  if (!(bytes[i] == '$' && !ss3)) {
    while (i < bytes.size() && IsIntermediateByte(At(bytes, i))) ++i;
    if (i >= bytes.size()) return kIncomplete;
    // A byte that cannot end a sequence cuts it short; it stays for the next key.
    if (!IsFinalByte(At(bytes, i))) return Drop(i);
  }
  const std::size_t length = i + 1;
  // Intermediate bytes belong to no key (rxvt's '$' for Shift is taken as a final above).
  if (i != parametersEnd) return Drop(length);
  const auto parameters = Parameters(bytes.substr(2, parametersEnd - 2));
  if (!parameters) return Drop(length);
  const CsiParameters& p = *parameters;
  const char final = bytes[i];

  std::optional<KeyPress> key;
  if (!ss3 && (final == '~' || final == '^' || final == '$' || final == '@') && p.count != 0) {
    int modifiers = heldModifiers | (p.count >= 2 ? ModifierBits(p.second) : 0);
    if (final == '^') modifiers |= kCtrl;
    if (final == '$') modifiers |= kShift;
    if (final == '@') modifiers |= kCtrl | kShift;
    key = TildeKey(p.first, modifiers);
  } else if (ss3) {
    // Old xterms put the modifier alone: ESC O 5 P; newer ones as ESC O 1;5 P.
    key = LetterKey(final, heldModifiers | (p.count == 0 ? 0 : ModifierBits(p.last)), true);
  } else if (p.count <= 2 && (p.count == 0 || p.first == 1)) {
    key = LetterKey(final, heldModifiers | (p.count == 2 ? ModifierBits(p.second) : 0), false);
  }
  if (!key) return Drop(length);
  return Key(length, *key);
}

// A character typed as UTF-8 at bytes[start]: its CP437 byte, or dropped when it has none.
Parse ParseUtf8(std::string_view bytes, std::size_t start) {
  const Utf8Read read = ReadUtf8(bytes, start);
  if (read.outcome == Utf8Read::kCutShort) return kIncomplete;
  const std::size_t end = start + read.length;
  // After an Esc, a byte that begins no character makes no Alt key: the Esc is typed.
  if (read.outcome == Utf8Read::kInvalid) return start > 0 ? Key(1, KeyPress(27)) : Drop(end);
  const auto byte = Cp437FromUnicode(read.character);
  if (!byte) return Drop(end);
  if (start > 0) return Drop(end);  // Alt with a character the PC has no code for
  return Key(read.length, KeyPress(*byte));
}

// ESC [ or ESC O at bytes[0..1] followed by a byte no sequence goes on with: no terminal sent
// it, so the bytes are typed keys.
bool IntroducerCutAtOnce(std::string_view bytes) {
  return bytes.size() > 2 && (At(bytes, 2) < 0x20 || At(bytes, 2) >= 0x7F);
}

// ESC [ or ESC O as typed keys: Esc (the '[' is then read alone), or Alt+O.
Parse IntroducerAlone(char introducer) {
  if (introducer == 'O') return Key(2, KeyPress::Extended(*AltScanCode('O')));
  return Key(1, KeyPress(27));
}

Parse ParseEscape(std::string_view bytes) {
  if (bytes.size() < 2) return kIncomplete;
  const char second = bytes[1];
  if (second == '[' || second == 'O') {
    return IntroducerCutAtOnce(bytes) ? IntroducerAlone(second) : ParseSequence(bytes, 0);
  }
  if (second == kEsc) {
    // rxvt sends Alt with a key's sequence as ESC before it.
    if (bytes.size() < 3) return kIncomplete;
    if ((bytes[2] != '[' && bytes[2] != 'O') || IntroducerCutAtOnce(bytes.substr(1))) {
      return Key(1, KeyPress(27));
    }
    Parse inner = ParseSequence(bytes.substr(1), kAlt);
    if (inner.outcome != Outcome::kIncomplete) inner.length += 1;
    return inner;
  }
  // Esc typed quickly before Enter, Tab, Backspace and the like (or a terminal's Alt with one):
  // both keys count.
  if (At(bytes, 1) < 0x20 || At(bytes, 1) == 0x7F) return Key(1, KeyPress(27));
  if (const auto scan = AltScanCode(second)) return Key(2, KeyPress::Extended(*scan));
  if (At(bytes, 1) >= 0x80) return ParseUtf8(bytes, 1);
  return Drop(2);  // Alt with a key the PC gives no code for
}

Parse ParseAt(std::string_view bytes) {
  const uint8_t first = At(bytes, 0);
  if (first == 0x1B) return ParseEscape(bytes);
  if (first == 127 || first == 8) return Key(1, KeyPress(8));
  // Ctrl+@ gives 0 on the PC keyboard as an extended key with scan code 3.
  if (first == 0) return Key(1, KeyPress::Extended(3));
  if (first < 0x80) return Key(1, KeyPress(first));
  return ParseUtf8(bytes, 0);
}

// What the held bytes mean once no more come: a lone Esc (also one before another, or before
// half a character), Alt+O, or a cut-off sequence that is dropped.
Parse ParseCut(std::string_view bytes) {
  if (bytes[0] != kEsc) return Drop(bytes.size());
  if (bytes.size() == 1 || bytes[1] == kEsc || At(bytes, 1) >= 0x80) return Key(1, KeyPress(27));
  if (bytes.size() == 2 && bytes[1] == 'O') return IntroducerAlone('O');
  return Drop(bytes.size());
}

}  // namespace

// Alt+letter and Alt+digit: the letter's scan code, counted along the keyboard's rows.
std::optional<uint8_t> AltScanCode(char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kRowStarts[] = {16, 30, 44};
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 3; ++r) {
    const auto at = kRows[r].find(lower);
    if (at != std::string_view::npos) return static_cast<uint8_t>(kRowStarts[r] + at);
  }
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return std::nullopt;
}

KeyPress NamedKeyPress(NamedKey key, int modifiers) {
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
  if (modifiers & (key_modifier::kAlt | key_modifier::kMeta)) return KeyPress::Extended(codes.alt);
  if (modifiers & key_modifier::kCtrl) return KeyPress::Extended(codes.ctrl);
  if (modifiers & key_modifier::kShift) return KeyPress::Extended(codes.shift);
  return KeyPress::Extended(codes.plain);
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  if (bytes.empty()) return;
  // Bytes that have waited their full time are keys (or nothing) already, whether or not
  // anyone asked: what comes now cannot finish them. An Esc then a key after a pause is two keys.
  if (nowMs - lastFeedMs_ >= kEscapeWaitMs) {
    while (const auto key = Take(true)) decided_.push_back(*key);
  }
  buffer_.append(bytes);
  lastFeedMs_ = nowMs;
}

std::optional<KeyPress> KeyDecoder::Next(int64_t nowMs) {
  if (!decided_.empty()) {
    const KeyPress key = decided_.front();
    decided_.pop_front();
    return key;
  }
  return Take(nowMs - lastFeedMs_ >= kEscapeWaitMs);
}

std::optional<KeyPress> KeyDecoder::Take(bool cut) {
  if (skipping_) SkipRestOfSequence(cut);
  while (!buffer_.empty()) {
    Parse parse = ParseAt(buffer_);
    if (parse.outcome == Outcome::kIncomplete) {
      // Unfinished, the held bytes are all one sequence.
      if (cut) {
        parse = ParseCut(buffer_);
      } else if (buffer_.size() > kLongestSequence) {
        buffer_.clear();
        skipping_ = true;
        return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
    buffer_.erase(0, parse.length);
    if (parse.outcome == Outcome::kKey) return parse.key;
  }
  return std::nullopt;
}

void KeyDecoder::SkipRestOfSequence(bool cut) {
  std::size_t i = 0;
  while (i < buffer_.size() &&
         (IsParameterByte(At(buffer_, i)) || IsIntermediateByte(At(buffer_, i)))) {
    ++i;
  }
  if (i < buffer_.size()) {
    if (IsFinalByte(At(buffer_, i))) ++i;
    skipping_ = false;
  } else if (cut) {
    skipping_ = false;  // a pause ends it too
  }
  buffer_.erase(0, i);
}

int64_t KeyDecoder::WaitMs(int64_t nowMs) const {
  if (!decided_.empty()) return 0;
  if (buffer_.empty()) return -1;
  if (skipping_ || ParseAt(buffer_).outcome != Outcome::kIncomplete ||
      buffer_.size() > kLongestSequence) {
    return 0;
  }
  const int64_t left = lastFeedMs_ + kEscapeWaitMs - nowMs;
  return left > 0 ? left : 0;
}

}  // namespace lector
