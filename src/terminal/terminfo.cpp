/*
 * Finds a terminal's compiled terminfo entry on disk and reduces it to the flags in TerminfoFlags.
 * ReadTerminfo builds a path from each folder that Folders lists, in order of precedence, and
 * hands the first file that ReadEntry can open to ParseTerminfo. That function takes the sizes
 * from the header, works out where each table starts and checks the whole against the entry's
 * length before it reads a capability by its index. A lookup that fails gives nullopt, never a
 * partly filled result.
 */
#include "terminal/terminfo.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/hex.h"

namespace lector {
namespace {

// term(5): the capabilities' places in the compiled tables.
constexpr int kAutoMargins = 1;        // boolean
constexpr int kPendingWrap = 4;        // boolean
constexpr int kBackColourErase = 28;   // boolean
constexpr int kEnterAcs = 25;          // string: smacs
constexpr int kEraseChars = 37;        // string
constexpr int kExitAcs = 38;           // string: rmacs
constexpr int kAcsChars = 146;         // string: acsc
constexpr int kRepeatChar = 121;       // string
constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr std::size_t kLargestEntry = 1 << 16;

// Reads a little-endian 16-bit number with its sign, so the bytes FF FF give -1. The casts to
// uint8_t keep a byte above 7F from being sign-extended into the other half. Nothing is checked
// here: the caller must know that at + 1 lies within bytes.
int Short(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<uint8_t>(bytes[at]);
  const auto high = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<int16_t>(low | high << 8);
}

// The DEC graphics the painter draws frames with, each of which acsc must map to itself.
constexpr std::string_view kLineDrawingChars = "aqxlkmjtuvwn";

// The two strings must belong to the same pair: SO with ESC ( B is refused.
bool DrawsLines(std::string_view enter, std::string_view exit, std::string_view acsc) {
  if (!((enter == "\x0e" && exit == "\x0f") || (enter == "\x1b(0" && exit == "\x1b(B"))) {
    return false;
  }
  for (const char c : kLineDrawingChars) {
    bool mapped = false;
    // acsc is a list of pairs, the DEC character and then what this terminal wants for it, hence
    // the step of two. A last character without a partner is ignored.
    for (std::size_t k = 0; k + 1 < acsc.size(); k += 2) mapped |= acsc[k] == c && acsc[k + 1] == c;
    if (!mapped) return false;
  }
  return true;
}

std::optional<std::string> ReadEntry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(kLargestEntry);
  // A file shorter than the buffer ends the read early, and gcount then gives its true size. A
  // longer one is cut at 65536 bytes, and ParseTerminfo judges what is left.
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<std::string> Folders(const char* terminfo, const char* terminfoDirs, const char* home) {
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo",
                                            "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (terminfo != nullptr && terminfo[0] != '\0') folders.emplace_back(terminfo);
  if (home != nullptr && home[0] != '\0') folders.push_back(std::string(home) + "/.terminfo");
  if (terminfoDirs != nullptr) {
    // An empty member stands for the system's folders.
    std::string_view rest = terminfoDirs;
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      // "/a::/b" gives /a, the three system folders, then /b.
      if (folder.empty()) {
        folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
      } else {
        folders.emplace_back(folder);
      }
      // This test must come before the prefix is removed: npos + 1 wraps to 0, which would remove
      // nothing and loop for ever.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
  return folders;
}

}  // namespace

std::optional<TerminfoFlags> ParseTerminfo(std::string_view entry) {
  constexpr std::size_t kHeader = 12;
  if (entry.size() < kHeader) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int namesSize = Short(entry, 2);
  const int booleanCount = Short(entry, 4);
  const int numberCount = Short(entry, 6);
  const int stringCount = Short(entry, 8);
  const int tableSize = Short(entry, 10);
  // A negative size would become a huge one when cast to size_t below.
  if (namesSize < 0 || booleanCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0) {
    return std::nullopt;
  }
  const std::size_t booleans = kHeader + static_cast<std::size_t>(namesSize);
  std::size_t numbers = booleans + static_cast<std::size_t>(booleanCount);
  // With 20 bytes of names and 37 booleans, the booleans start at 32 and end at 69, so the numbers
  // start at 70.
  numbers += numbers % 2;  // numbers start on an even byte
  const std::size_t strings =
      numbers + static_cast<std::size_t>(numberCount) * (magic == kLegacyMagic ? 2 : 4);
  const std::size_t table = strings + 2 * static_cast<std::size_t>(stringCount);
  // This one check keeps the reads below in bounds, as the tables lie one after another. The sizes
  // are at most 32767 each, so the sums cannot overflow.
  if (table + static_cast<std::size_t>(tableSize) > entry.size()) return std::nullopt;

  auto boolean = [&](int index) {
    // An entry may store fewer booleans than the standard has, so an index past its count means
    // false, as does a byte other than 1.
    return booleanCount > index && entry[booleans + static_cast<std::size_t>(index)] == 1;
  };
  // A negative offset is an absent or cancelled string.
  auto text = [&](int index) -> std::optional<std::string_view> {
    if (stringCount <= index) return std::nullopt;
    const int offset = Short(entry, strings + 2 * static_cast<std::size_t>(index));
    if (offset < 0 || offset >= tableSize) return std::nullopt;
    const std::string_view rest = entry.substr(table + static_cast<std::size_t>(offset),
                                               static_cast<std::size_t>(tableSize - offset));
    // A string without a closing NUL runs to the end of the table, as substr accepts npos.
    return rest.substr(0, rest.find('\0'));
  };
  auto string = [&](int index) { return text(index).has_value(); };
  TerminfoFlags flags;
  flags.backColourErase = boolean(kBackColourErase);
  flags.autoMargins = boolean(kAutoMargins);
  flags.pendingWrap = boolean(kPendingWrap);
  flags.repeat = string(kRepeatChar);
  flags.eraseChars = string(kEraseChars);
  flags.lineDrawing = DrawsLines(text(kEnterAcs).value_or(""), text(kExitAcs).value_or(""),
                                 text(kAcsChars).value_or(""));
  return flags;
}

std::optional<TerminfoFlags> ReadTerminfo(std::string_view term, const char* terminfo,
                                          const char* terminfoDirs, const char* home) {
  // A name is one path component.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  const std::string letter(1, term[0]);
  const std::string hex = HexBytes(letter);
  for (const std::string& folder : Folders(terminfo, terminfoDirs, home)) {
    // The letter's folder on most systems, its hex code on some.
    for (const std::string& sub : {letter, hex}) {
      if (const auto entry = ReadEntry(folder + "/" + sub + "/" + std::string(term))) {
        // The first file that opens decides: if it does not parse, the result is nullopt and later
        // folders are not tried.
        return ParseTerminfo(*entry);
      }
    }
  }
  return std::nullopt;
}

}  // namespace lector
