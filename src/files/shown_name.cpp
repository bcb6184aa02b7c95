/*
 * Goes through a text in ReadUtf8's steps, copying a character's bytes as they are or spelling
 * them out.
 */
#include "files/shown_name.h"

#include "console/cp437.h"
#include "console/hex.h"

namespace lector {

std::string Shown(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Read read = ReadUtf8(text, pos);
    const std::string_view bytes = text.substr(pos, read.length);
    if (read.outcome == Utf8Read::kCharacter && !IsTerminalControl(read.character)) {
      out += bytes;
    } else {
      out += HexBytes(bytes, "\\x");
    }
    // A length of 0 would loop here for ever.
    pos += read.length;
  }
  return out;
}

}  // namespace lector
