// Turns the bytes a terminal sends for keys into PC key codes: a character, or 0 and a scan
// code. Time comes in as an argument, so the lone-Esc rule is exact and testable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"

namespace lector {

class KeyDecoder {
 public:
  // How long an Esc, or a sequence cut short, waits for the rest before it counts as typed.
  static constexpr int64_t kEscapeWaitMs = 50;

  // Adds the bytes read at nowMs (any clock in milliseconds, the same for every call).
  void Feed(std::string_view bytes, int64_t nowMs);
  // The next whole key, if there is one by nowMs. Unknown sequences are dropped whole.
  std::optional<KeyPress> Next(int64_t nowMs);
  // Milliseconds from nowMs until Next can decide the bytes it holds, 0 when it can now, and
  // -1 when it holds nothing, so a caller knows how long it may block.
  int64_t WaitMs(int64_t nowMs) const;

 private:
  std::string buffer_;
  int64_t lastFeedMs_ = 0;
};

}  // namespace lector
