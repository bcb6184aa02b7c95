// Turns the bytes a terminal sends for keys into PC key codes: a character, or 0 and a scan
// code. Time comes in as an argument, so the lone-Esc rule is exact and testable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_device.h"

namespace lector {

// Keys without a character, as terminals and browsers name them.
enum class NamedKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kShiftTab,
};

// Modifier bits as xterm numbers them, less one: CSI 1;5A is Ctrl+Up.
namespace key_modifier {
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;
}

// The PC code of a key without a character, held with the modifiers.
KeyPress NamedKeyPress(NamedKey key, int modifiers);
// The PC scan code of Alt with a letter (either case), a digit, '-' or '='.
std::optional<uint8_t> AltScanCode(char c);

class KeyDecoder {
 public:
  // How long an Esc, or a sequence cut short, waits for the rest before it counts as typed.
  static constexpr int64_t kEscapeWaitMs = 50;
  // Longer than any sequence a terminal sends for a key: a sequence still unfinished beyond
  // this is dropped with the rest of it, so that no stream of bytes can grow what is held.
  static constexpr std::size_t kLongestSequence = 32;

  // Adds the bytes read at nowMs (any clock in milliseconds, the same for every call).
  void Feed(std::string_view bytes, int64_t nowMs);
  // The next whole key, if there is one by nowMs. Unknown sequences are dropped whole.
  std::optional<KeyPress> Next(int64_t nowMs);
  // Milliseconds from nowMs until Next can decide the bytes it holds, 0 when it can now, and
  // -1 when it holds nothing, so a caller knows how long it may block.
  int64_t WaitMs(int64_t nowMs) const;
  // Bytes held for the rest of a sequence: at most kLongestSequence once Next has returned
  // nothing.
  std::size_t HeldBytes() const { return buffer_.size(); }

 private:
  // The next key of the held bytes; with `cut`, no more bytes will come to finish them.
  std::optional<KeyPress> Take(bool cut);
  void SkipRestOfSequence(bool cut);

  std::string buffer_;
  // Keys of bytes that had waited their full time when more bytes came, and so were decided.
  std::deque<KeyPress> decided_;
  bool skipping_ = false;  // the bytes to come end a sequence too long to be a key
  int64_t lastFeedMs_ = 0;
};

}  // namespace lector
