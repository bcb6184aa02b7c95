// The key decoder on bytes arriving at times of the fuzzer's choosing. Input: records of a
// header byte (low 7 bits: twice the milliseconds since the record before; top bit: ask for
// keys just before these bytes come), a length byte (taken modulo 32) and that many bytes.
// What must hold: every byte decodes to keys or waits, no longer than the Esc wait; what is
// held never outgrows the longest sequence; every key is a character or a scan code; and
// after a lone Esc has waited its time, it is an Esc and the bytes after it decode as they
// would on their own. Besides, the whole input as one read, when its first byte cannot go on
// with a sequence, loses nothing behind Esc, ESC [ or ESC O: those are their typed keys, and the
// input decodes as it would alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

using lector::KeyDecoder;
using lector::KeyPress;
using lector::fuzz::Check;

void Drain(KeyDecoder& decoder, int64_t nowMs, std::vector<KeyPress>& keys) {
  while (const auto key = decoder.Next(nowMs)) {
    Check(key->character != 0 || key->scanCode != 0, "a key of nothing");
    keys.push_back(*key);
  }
  const int64_t wait = decoder.WaitMs(nowMs);
  Check(wait == -1 || (wait > 0 && wait <= KeyDecoder::kEscapeWaitMs),
        "Next gives nothing, yet WaitMs says it can decide");
  Check((wait == -1) == (decoder.HeldBytes() == 0), "WaitMs and HeldBytes disagree");
  Check(decoder.HeldBytes() <= KeyDecoder::kLongestSequence, "holds too many bytes");
}

// Feeds one record's bytes, asking for keys first where the record says so.
void Step(KeyDecoder& decoder, bool askFirst, std::string_view bytes, int64_t nowMs,
          std::vector<KeyPress>& keys) {
  if (askFirst) Drain(decoder, nowMs, keys);
  decoder.Feed(bytes, nowMs);
  Drain(decoder, nowMs, keys);
}

// Every key of bytes that come in one read: those decided at once, then those time decides.
std::vector<KeyPress> DecodeAtOnce(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyPress> keys;
  decoder.Feed(bytes, 1000);
  Drain(decoder, 1000, keys);
  Drain(decoder, 1000 + KeyDecoder::kEscapeWaitMs, keys);
  return keys;
}

void CheckTypedBefore(std::string_view before, std::vector<KeyPress> typed, std::string_view bytes,
                      const std::vector<KeyPress>& alone, const char* what) {
  typed.insert(typed.end(), alone.begin(), alone.end());
  Check(DecodeAtOnce(std::string(before) + std::string(bytes)) == typed, what);
}

void CheckNothingLostAfterEsc(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto first = static_cast<uint8_t>(bytes[0]);
  if (first >= 0x20 && first <= 0x7E) return;  // it may go on with a sequence
  const std::vector<KeyPress> alone = DecodeAtOnce(bytes);
  const KeyPress esc(27), altO = KeyPress::Extended(24);
  // Esc with a byte that begins a character is Alt with it, and Esc Esc may be Alt and a key.
  if (first != 0x1B &&
      (first < 0x80 || lector::ReadUtf8(bytes, 0).outcome != lector::Utf8Read::kCharacter)) {
    CheckTypedBefore("\x1b", {esc}, bytes, alone, "a byte after Esc is lost");
  }
  CheckTypedBefore("\x1b[", {esc, '['}, bytes, alone, "a byte after ESC [ is lost");
  CheckTypedBefore("\x1bO", {altO}, bytes, alone, "a byte after ESC O is lost");
  CheckTypedBefore("\x1b\x1b[", {esc, esc, '['}, bytes, alone, "a byte after ESC ESC [ is lost");
  CheckTypedBefore("\x1b\x1bO", {esc, altO}, bytes, alone, "a byte after ESC ESC O is lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::vector<KeyPress> keys;
  // The Esc held alone, when it came, and where its key goes in `keys`.
  std::optional<int64_t> loneEscMs;
  std::size_t escKeyAt = 0;
  // From the first bytes after the lone Esc's wait on, the same bytes fed to a new decoder.
  std::optional<KeyDecoder> fresh;
  std::vector<KeyPress> freshKeys;

  int64_t now = 1000;
  for (std::size_t at = 0; at + 2 <= size;) {
    const uint8_t header = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1] % 32u, size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    now += 2 * (header & 0x7F);
    const bool askFirst = (header & 0x80) != 0;

    if (loneEscMs && !fresh && !bytes.empty()) {
      // Bytes within the wait may belong to the Esc's sequence: no lone Esc then.
      if (now - *loneEscMs >= KeyDecoder::kEscapeWaitMs) {
        fresh.emplace();
      } else {
        loneEscMs.reset();
      }
    }
    Step(decoder, askFirst, bytes, now, keys);
    if (fresh) Step(*fresh, askFirst, bytes, now, freshKeys);
    if (!loneEscMs && bytes == "\x1b" && decoder.HeldBytes() == 1) {
      loneEscMs = now;
      escKeyAt = keys.size();
    }
  }
  now += KeyDecoder::kEscapeWaitMs;
  Drain(decoder, now, keys);
  Check(decoder.HeldBytes() == 0, "bytes held after the wait");
  if (loneEscMs) {
    Check(keys.size() > escKeyAt && keys[escKeyAt] == KeyPress(27),
          "a lone Esc that waited its time is not an Esc");
  }
  if (fresh) {
    Drain(*fresh, now, freshKeys);
    Check(std::vector<KeyPress>(keys.begin() + static_cast<std::ptrdiff_t>(escKeyAt) + 1,
                                keys.end()) == freshKeys,
          "the bytes after a lone Esc decode otherwise than on their own");
  }
  CheckNothingLostAfterEsc(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
