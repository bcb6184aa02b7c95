/*
 * Checks the conversion between UTF-8 and code page 437 in both directions, and the reading and
 * writing of single UTF-8 characters. Literals are converted by _cp while compiling; run-time
 * strings go through Utf8ToCp437 and Cp437ToUtf8, and the last test feeds one into the other.
 * ReadUtf8 tells a broken sequence from a cut one, while DecodeUtf8 turns a broken one into U+FFFD
 * and moves a position on. The tests share no state, so their order does not matter.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_name.h"

namespace lector {
namespace {

using namespace lector::literals;

using testing::CaseName;

// Converted while compiling: a wrong table or decoder breaks the build, not only this test.
static_assert("Página"_cp.view() == "P\xA0gina");
static_assert("═║╔╗╚╝"_cp.view() == "\xCD\xBA\xC9\xBB\xC8\xBC");

TEST(Cp437LiteralTest, HoldsTheBytesTheScreenNeeds) {
  constexpr std::string_view spanish = "¿Año? ¡Sí! Ñandú, él, útil, ó"_cp;
  // The expected bytes are split into pieces because a hex escape takes in all hex digits after
  // it: \xA8 followed directly by A would be read as one escape, and so would \xA5 followed by the
  // a of "and".
  EXPECT_EQ(spanish,
            "\xA8"
            "A\xA4o? \xADS\xA1! \xA5"
            "and\xA3, \x82l, \xA3til, \xA2");
  EXPECT_EQ("PAGINA: "_cp.view(), "PAGINA: ");
  // Control characters stay the bytes the console acts on.
  EXPECT_EQ("\a\b\r\n"_cp.view(), "\x07\x08\x0D\x0A");
  EXPECT_EQ(""_cp.view().size(), 0u);
}

// In cp437, nullopt means that the string as a whole has no conversion; an empty string is a
// successful result, as the Empty case shows.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::optional<std::string> cp437;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Utf8Case.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8ToCp437Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToCp437Test, ConvertsWhereCodePage437HasTheCharacter) {
  EXPECT_EQ(Utf8ToCp437(GetParam().utf8), GetParam().cp437);
}

// One character without a form fails the whole string: "1 €" yields nullopt, not "1 ". The
// overlong rows spell a slash, 0x2F, in two and three bytes, which must not pass as a slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToCp437Test,
    ::testing::Values(Utf8Case{"Ascii", "Pagina 12", "Pagina 12"}, Utf8Case{"AAcute", "á", "\xA0"},
                      Utf8Case{"SpanishLetters", "éíóúñÑüÜ¿¡",
                               "\x82\xA1\xA2\xA3\xA4\xA5\x81\x9A\xA8\xAD"},
                      Utf8Case{"DoubleFrame", "╔═╗║╚╝", "\xC9\xCD\xBB\xBA\xC8\xBC"},
                      Utf8Case{"SingleFrameAndShades", "┌─┐░▒▓█", "\xDA\xC4\xBF\xB0\xB1\xB2\xDB"},
                      Utf8Case{"NoBreakSpaceIsFF", "\u00A0", "\xFF"},
                      Utf8Case{"ScreenGlyphsOfLowBytes", "☺♥•◘", "\x01\x03\x07\x08"},
                      Utf8Case{"HouseIs7F", "⌂", "\x7F"},
                      Utf8Case{"GreekAndMaths", "αßπ±≥√²■", "\xE0\xE1\xE3\xF1\xF2\xFB\xFD\xFE"},
                      Utf8Case{"EuroHasNoForm", "1 €", std::nullopt},
                      Utf8Case{"AcuteAHasNoUppercaseForm", "Á", std::nullopt},
                      Utf8Case{"BrokenSequence", "a\xC3", std::nullopt},
                      Utf8Case{"StrayContinuationByte", "a\x80z", std::nullopt},
                      Utf8Case{"LeadByteBeforeAscii", "\xC3(", std::nullopt},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", std::nullopt},
                      Utf8Case{"OverlongSlashInThreeBytes", "\xE0\x80\xAF", std::nullopt},
                      Utf8Case{"Empty", "", ""}),
    CaseName());

TEST(AppendUtf8Test, UsesTheShortestFormAtEachBoundary) {
  // The rows sit on both sides of each change of length: 0x7F still takes one byte and 0x80 two,
  // 0x7FF two and 0x800 three, 0xFFFF three and 0x10000 four.
  const std::pair<char32_t, std::string> cases[] = {
      {0x7F, "\x7F"},          {0x80, "\xC2\x80"},       {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
  };
  for (const auto& [c, utf8] : cases) {
    std::string out;
    AppendUtf8(out, c);
    EXPECT_EQ(out, utf8) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

// The one decoder is usable while compiling, as the literals above need.
static_assert(ReadUtf8("\xE2\x95\x94", 0).character == 0x2554);
// The payload bits of C0 AF are 00000 and 101111, which is 0x2F; that value fits in one byte, so
// the two-byte form is refused.
static_assert(ReadUtf8("\xC0\xAF", 0).outcome == Utf8Read::kInvalid);

// An invalid read covers the bytes that could still have begun a character, and at least one: E2
// 95 before A gives 2, but E0 80 gives 1 because 80 can never follow E0. Cut short means the text
// ended while a character was still possible, so ED alone is cut, and ED A0, already a surrogate,
// is invalid.
TEST(ReadUtf8Test, StrictUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    Utf8Read::Outcome outcome;
    // Compared only when the outcome is kCharacter; the zero in the other rows is a filler.
    char32_t character;
    std::size_t length;
  } cases[] = {
      {"ASCII", "A", Utf8Read::kCharacter, 'A', 1},
      {"NUL", std::string(1, '\0'), Utf8Read::kCharacter, 0, 1},
      {"smallest of two bytes", "\xC2\x80", Utf8Read::kCharacter, 0x80, 2},
      {"largest of two bytes", "\xDF\xBF", Utf8Read::kCharacter, 0x7FF, 2},
      {"smallest of three bytes", "\xE0\xA0\x80", Utf8Read::kCharacter, 0x800, 3},
      {"just below the surrogates", "\xED\x9F\xBF", Utf8Read::kCharacter, 0xD7FF, 3},
      {"just above the surrogates", "\xEE\x80\x80", Utf8Read::kCharacter, 0xE000, 3},
      {"largest of three bytes", "\xEF\xBF\xBF", Utf8Read::kCharacter, 0xFFFF, 3},
      {"smallest of four bytes", "\xF0\x90\x80\x80", Utf8Read::kCharacter, 0x10000, 4},
      {"largest code point", "\xF4\x8F\xBF\xBF", Utf8Read::kCharacter, 0x10FFFF, 4},
      {"only the first character", "\xC3\xA1\xC3\xA9", Utf8Read::kCharacter, 0xE1, 2},
      {"overlong of two bytes", "\xC0\xAF", Utf8Read::kInvalid, 0, 1},
      {"overlong lead C1", "\xC1\xBF", Utf8Read::kInvalid, 0, 1},
      {"overlong of three bytes", "\xE0\x80\xAF", Utf8Read::kInvalid, 0, 1},
      {"overlong of three bytes, top", "\xE0\x9F\xBF", Utf8Read::kInvalid, 0, 1},
      {"overlong of four bytes", "\xF0\x8F\xBF\xBF", Utf8Read::kInvalid, 0, 1},
      {"first surrogate", "\xED\xA0\x80", Utf8Read::kInvalid, 0, 1},
      {"last surrogate", "\xED\xBF\xBF", Utf8Read::kInvalid, 0, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", Utf8Read::kInvalid, 0, 1},
      {"lead F5", "\xF5\x80\x80\x80", Utf8Read::kInvalid, 0, 1},
      {"byte FF", "\xFF", Utf8Read::kInvalid, 0, 1},
      {"stray continuation", "\x80", Utf8Read::kInvalid, 0, 1},
      {"two bytes broken by ASCII",
       "\xC3"
       "A",
       Utf8Read::kInvalid, 0, 1},
      {"three bytes broken at the third",
       "\xE2\x95"
       "A",
       Utf8Read::kInvalid, 0, 2},
      {"four bytes broken at the fourth",
       "\xF0\x9F\x98"
       "A",
       Utf8Read::kInvalid, 0, 3},
      {"a new lead inside", "\xE2\xC3\xA1", Utf8Read::kInvalid, 0, 1},
      {"cut after the lead", "\xC3", Utf8Read::kCutShort, 0, 1},
      {"cut in three bytes", "\xE2\x95", Utf8Read::kCutShort, 0, 2},
      {"cut in four bytes", "\xF0\x9F\x98", Utf8Read::kCutShort, 0, 3},
      {"cut surrogate lead could still be valid", "\xED", Utf8Read::kCutShort, 0, 1},
      {"cut overlong is invalid at once", "\xE0\x80", Utf8Read::kInvalid, 0, 1},
      {"cut surrogate is invalid at once", "\xED\xA0", Utf8Read::kInvalid, 0, 1},
  };
  for (const auto& c : cases) {
    const Utf8Read read = ReadUtf8(c.bytes, 0);
    EXPECT_EQ(read.outcome, c.outcome) << c.name;
    EXPECT_EQ(read.length, c.length) << c.name;
    if (c.outcome == Utf8Read::kCharacter) {
      EXPECT_EQ(read.character, c.character) << c.name;
    }
  }
}

TEST(ReadUtf8Test, ForShowingBadBytesAreTheReplacementCharacter) {
  const std::string text =
      "\xE2\x95"
      "A\xC3\xA1";
  // DecodeUtf8 moves this on by the bytes it used: from 0 to 2 past the broken pair, to 3 past A,
  // and to 5 past the two bytes of á.
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(text, pos), 0xFFFDu);
  EXPECT_EQ(pos, 2u) << "the byte that broke the character is read anew";
  EXPECT_EQ(DecodeUtf8(text, pos), char32_t{'A'});
  EXPECT_EQ(DecodeUtf8(text, pos), 0xE1u);
  EXPECT_EQ(pos, text.size());
}

TEST(Cp437ToUtf8Test, ShowsEveryByteAsItsGlyph) {
  EXPECT_EQ(Cp437ToUtf8("P\xA0gina"), "Página");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");
  EXPECT_EQ(Cp437ToUtf8("\x07\x0D"), "•♪");
}

// A byte comes back only if no other byte shares its glyph, so this also shows that the 255 glyphs
// differ; 0xFF, for one, gives a no-break space and not the blank of 0x20.
TEST(Cp437ToUtf8Test, EveryByteButZeroComesBack) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << "byte " << b;
  }
  // Zero shows as a blank, which reads back as the blank byte.
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, '\0'))), " ");
}

}  // namespace
}  // namespace lector
