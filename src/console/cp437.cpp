/*
 * Converts between code page 437 bytes and UTF-8 through the glyph table; every byte has a
 * character, but text converts back only where each character is valid and has a byte, and 0x00
 * comes back as 0x20 because it shows as a blank.
 */
#include "console/cp437.h"

namespace lector {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // No glyph in the table lies above U+FFFF, so three bytes for each are enough.
  out.reserve(bytes.size() * 3);
  for (char b : bytes) AppendUtf8(out, kCp437Glyphs[static_cast<uint8_t>(b)]);
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Read read = ReadUtf8(utf8, pos);
    if (read.outcome != Utf8Read::kCharacter) return std::nullopt;
    pos += read.length;
    const auto byte = Cp437FromUnicode(read.character);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace lector
