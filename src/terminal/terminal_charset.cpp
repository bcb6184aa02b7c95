/*
 * Builds glyph tables for the single-byte charsets and settles which charset a terminal is in. The
 * tables are made once, by turning each CP437 byte into its character and looking that up in the
 * target codeset, with line drawing or ASCII as fallbacks; GlyphsOf then merely picks one. The
 * choice starts in ChooseCharset from the environment. Where that asks for a probe,
 * FindCursorReport reads the reply, AnsweredCharset weighs it against the locale, and WithCharset
 * writes the outcome into the profile.
 */
#include "terminal/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>

#include "console/cp437.h"

namespace lector {

namespace {

// The characters of a single-byte codeset's bytes 0x80 to 0xFF; 0 where a byte is none (C1).
using UpperHalf = std::array<char32_t, 128>;

// Starts at 0x20 so that 0x80 to 0x9F stay 0, which ByteIn takes as no character. From there a
// byte is its own code point: index 0x69 holds U+00E9.
constexpr UpperHalf kLatin1Upper = [] {
  UpperHalf upper{};
  for (std::size_t k = 0x20; k < upper.size(); ++k) upper[k] = static_cast<char32_t>(0x80 + k);
  return upper;
}();

// Latin-1 with eight places replaced; byte 0xA4, index 0x24, becomes the euro sign U+20AC.
constexpr UpperHalf kLatin9Upper = [] {
  UpperHalf upper = kLatin1Upper;
  constexpr std::pair<uint8_t, char32_t> kChanged[] = {
      {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
      {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
  for (const auto& [byte, character] : kChanged) upper[byte - 0x80u] = character;
  return upper;
}();

constexpr UpperHalf kCp437Upper = [] {
  UpperHalf upper{};
  for (std::size_t k = 0; k < upper.size(); ++k) upper[k] = kCp437Glyphs[0x80 + k];
  return upper;
}();

// clang-format off
constexpr UpperHalf kCp850Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,};
// clang-format on

constexpr UpperHalf kNoUpper{};

// UTF-8 and ASCII share the all-zero half, so ByteIn finds nothing for them beyond printable
// ASCII.
constexpr const UpperHalf& UpperHalfOf(Charset charset) {
  switch (charset) {
    case Charset::kLatin1:
      return kLatin1Upper;
    case Charset::kLatin9:
      return kLatin9Upper;
    case Charset::kCp437:
      return kCp437Upper;
    case Charset::kCp850:
      return kCp850Upper;
    case Charset::kUtf8:
    case Charset::kAscii:
      break;
  }
  return kNoUpper;
}

// ASCII stand-ins for CP437's bytes 0x00 to 0x1F, and 0x80 to 0xFF.
constexpr std::string_view kLowStandIns = " oo*****#o#oodd*><|!PS-|^v><+-^v";
// Eight rows of sixteen, indexed by the byte less 0x80: 0x82 takes index 2, 'e'. The escaped
// question mark is still one character; it keeps the two of them and the '!' from spelling a
// trigraph.
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

constexpr char AsciiStandIn(uint8_t byte) {
  if (byte < 0x20) return kLowStandIns[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0x7F) return '^';  // the house
  return kHighStandIns[byte - 0x80u];
}

// DEC's line-drawing letters for CP437's shades and frames, 0xB0 to 0xDF; ' ' where none is
// like (the blocks). Double lines are drawn single.
constexpr uint8_t kFirstLineDrawn = 0xB0;
constexpr std::string_view kLineDrawingLetters =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl     ";

// Searches by character, not by byte, so the result may differ from the CP437 byte. Controls and
// 0x7F fall outside the ASCII range and match no entry in the upper halves.
constexpr std::optional<uint8_t> ByteIn(Charset charset, char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  const UpperHalf& upper = UpperHalfOf(charset);
  for (std::size_t k = 0; k < upper.size(); ++k) {
    if (upper[k] != 0 && upper[k] == c) return static_cast<uint8_t>(0x80 + k);
  }
  return std::nullopt;
}

// The codeset's own byte comes first, so line drawing is used just for what the codeset lacks.
// CP437's 0x82, U+00E9, goes out as 0xE9 in Latin-1, as 0x82 in CP850 and as 'e' in ASCII.
constexpr Utf8Glyph SingleByteGlyph(Charset charset, bool lineDrawing, uint8_t byte) {
  if (const auto own = ByteIn(charset, kCp437Glyphs[byte])) {
    return {{static_cast<char>(*own)}, 1};
  }
  if (lineDrawing && byte >= kFirstLineDrawn &&
      static_cast<std::size_t>(byte - kFirstLineDrawn) < kLineDrawingLetters.size()) {
    const char letter = kLineDrawingLetters[byte - kFirstLineDrawn];
    // The glyph carries its own shift out and back, so text after it is not read as line-drawing
    // letters. The three bytes still take one column.
    if (letter != ' ') return {{'\x0e', letter, '\x0f'}, 3};
  }
  return {{AsciiStandIn(byte)}, 1};
}

// The order here is the index into kSingleByteGlyphs, both where the tables are filled and where
// GlyphsOf looks one up.
constexpr std::array<Charset, 5> kSingleByte = {Charset::kLatin1, Charset::kLatin9, Charset::kCp437,
                                                Charset::kCp850, Charset::kAscii};

// Each single-byte charset without line drawing, then with it.
const std::array<GlyphTable, 2 * kSingleByte.size()> kSingleByteGlyphs = [] {
  std::array<GlyphTable, 2 * kSingleByte.size()> tables{};
  for (std::size_t k = 0; k < tables.size(); ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      // Ten tables: 0 to 4 without line drawing, 5 to 9 the same charsets with it. Table 7 is
      // CP437 with line drawing.
      tables[k][byte] = SingleByteGlyph(kSingleByte[k % kSingleByte.size()],
                                        k >= kSingleByte.size(), static_cast<uint8_t>(byte));
    }
  }
  return tables;
}();

struct Name {
  std::string_view name;  // lower case, without '-' and '_'
  Charset charset;
};
// Names are stored as CharsetNamed folds them; "ansix3.41968" is ANSI_X3.4-1968, the C library's
// name for ASCII in the C locale.
constexpr Name kNames[] = {
    {"utf8", Charset::kUtf8},     {"iso88591", Charset::kLatin1},
    {"latin1", Charset::kLatin1}, {"iso885915", Charset::kLatin9},
    {"latin9", Charset::kLatin9}, {"cp437", Charset::kCp437},
    {"ibm437", Charset::kCp437},  {"cp850", Charset::kCp850},
    {"ibm850", Charset::kCp850},  {"ascii", Charset::kAscii},
    {"usascii", Charset::kAscii}, {"ansix3.41968", Charset::kAscii},
};

// The codeset of a locale's name: language_TERRITORY.codeset@modifier.
std::string_view CodesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view codeset = name.substr(dot + 1);
  // Without an '@' the find gives npos, and substr then keeps the whole rest.
  // "es_ES.ISO-8859-15@euro" gives "ISO-8859-15".
  return codeset.substr(0, codeset.find('@'));
}

// The locale's name for LC_CTYPE, as setlocale reads the environment.
std::string_view LocaleName(const TerminalProfile::Lookup& environment) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = environment(variable);
    // An empty variable counts as unset and the next is tried. The view points into the
    // environment's string, which must outlive its use.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

const GlyphTable& GlyphsOf(const TerminalProfile& profile) {
  if (profile.charset == Charset::kUtf8) return kUtf8Glyphs;
  const auto at = std::find(kSingleByte.begin(), kSingleByte.end(), profile.charset);
  // Every charset but UTF-8 must be listed in kSingleByte: for a missing one k would be 5, which
  // selects a wrong table or, with line drawing, runs past the last.
  const std::size_t k = static_cast<std::size_t>(at - kSingleByte.begin());
  return kSingleByteGlyphs[k + (profile.lineDrawing ? kSingleByte.size() : 0)];
}

std::optional<Charset> CharsetNamed(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    // The cast matters because tolower is undefined for a negative char. "ISO_8859-1" folds to
    // "iso88591".
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const Name& known : kNames) {
    if (known.name == folded) return known.charset;
  }
  return std::nullopt;
}

// Each spelling returned folds to an entry of kNames, so CharsetNamed reads it back as the same
// charset.
std::string_view CharsetName(Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return "utf-8";
    case Charset::kLatin1:
      return "iso-8859-1";
    case Charset::kLatin9:
      return "iso-8859-15";
    case Charset::kCp437:
      return "cp437";
    case Charset::kCp850:
      return "cp850";
    case Charset::kAscii:
      break;
  }
  return "ascii";
}

CharsetChoice ChooseCharset(const TerminalProfile::Lookup& environment,
                            const std::function<std::string()>& loadCodeset) {
  const char* word = environment("LECTOR_CHARSET");
  if (word != nullptr) {
    // A word that names no known charset is passed over, and the locale decides as if it were not
    // set.
    if (const auto charset = CharsetNamed(word)) return {*charset, false};
  }
  const std::string_view name = LocaleName(environment);
  if (name == "C" || name == "POSIX") return {Charset::kAscii, true};
  const std::string_view named = CodesetOfName(name);
  // Held in a local of the whole function because the view handed to CharsetNamed points into it.
  const std::string loaded = named.empty() ? loadCodeset() : std::string();
  return {CharsetNamed(named.empty() ? std::string_view(loaded) : named).value_or(Charset::kAscii),
          true};
}

std::string LoadedCodeset() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // An empty codeset matches no name, so a locale that cannot be loaded ends as ASCII in
  // ChooseCharset.
  if (locale == static_cast<locale_t>(0)) return {};
  // Copied before freelocale, as the string nl_langinfo_l returns belongs to the locale.
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

// Typed keys may surround the report, so it is searched for anywhere, and begin and end mark the
// bytes to cut out. A report whose end has not arrived gives nothing.
std::optional<CursorReport> FindCursorReport(std::string_view bytes) {
  const std::string prefix = "\x1b[" + std::to_string(kProbeRow) + ";";
  for (std::size_t at = bytes.find(prefix); at != std::string_view::npos;
       at = bytes.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    int column = 0;
    // The bound stops the number at 99999 at most, so it cannot overflow. A longer one leaves a
    // digit where 'R' should stand and is refused.
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9' && column < 10000) {
      column = column * 10 + (bytes[end++] - '0');
    }
    if (end > at + prefix.size() && end < bytes.size() && bytes[end] == 'R') {
      return CursorReport{at, end + 1, column};
    }
  }
  return std::nullopt;
}

// Takes columns moved, not the column reported: from column 1, a report of column 3 is 2 moved. If
// the locale said UTF-8, that answer disproves it and names no other codeset, hence ASCII.
Charset AnsweredCharset(std::optional<int> columnsMoved, Charset locale) {
  if (!columnsMoved) return locale;
  if (*columnsMoved == 1) return Charset::kUtf8;
  return locale == Charset::kUtf8 ? Charset::kAscii : locale;
}

TerminalProfile WithCharset(TerminalProfile profile, Charset charset) {
  profile.charset = charset;
  profile.askCharset = false;
  if (charset != Charset::kUtf8) {
    // Lowers repeat by one step, so it is meant to run once per profile: a second call with a
    // single-byte charset would turn kAscii into kNone.
    profile.repeat = profile.repeat == Repeat::kAnyGlyph ? Repeat::kAscii : Repeat::kNone;
  }
  return profile;
}

// Must agree with GlyphsOf, which ignores lineDrawing in UTF-8.
bool ShiftsLineDrawing(const TerminalProfile& profile) {
  return profile.charset != Charset::kUtf8 && profile.lineDrawing;
}

}  // namespace lector
