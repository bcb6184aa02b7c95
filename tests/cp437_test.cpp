/*
 * Checks the conversion between UTF-8 and code page 437 in literals, in run-time strings and back
 * again, and the writing of single code points as UTF-8. Converting to the code page can fail and
 * then gives nullopt; converting from it gives a glyph for each byte, which the last test uses to
 * send 255 byte values there and back.
 */
#include "platform/cp437.h"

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
  // constexpr compiles only if the literal's bytes have static storage, since a constant view
  // cannot point into a temporary.
  constexpr std::string_view spanish = "¿Año? ¡Sí! Ñandú, él, útil, ó"_cp;
  EXPECT_EQ(spanish,
            "\xA8"
            "A\xA4o? \xADS\xA1! \xA5"
            "and\xA3, \x82l, \xA3til, \xA2");
  EXPECT_EQ("PAGINA: "_cp.view(), "PAGINA: ");
  // Control characters stay the bytes the console acts on.
  EXPECT_EQ("\a\b\r\n"_cp.view(), "\x07\x08\x0D\x0A");
  EXPECT_EQ(""_cp.view().size(), 0u);
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::optional<std::string> cp437;
};
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8ToCp437Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToCp437Test, ConvertsWhereCodePage437HasTheCharacter) {
  EXPECT_EQ(Utf8ToCp437(GetParam().utf8), GetParam().cp437);
}

// Byte 0x07 is reached in two ways: a literal keeps \a as it is, while here the glyph • is
// converted to it. A sequence that breaks off, such as C3 at the end or before a parenthesis,
// fails the whole string instead of being skipped.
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
                      Utf8Case{"Empty", "", ""}),
    CaseName());

TEST(AppendUtf8Test, UsesTheShortestFormAtEachBoundary) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x7F, "\x7F"},          {0x80, "\xC2\x80"},       {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
  };
  for (const auto& [c, utf8] : cases) {
    // AppendUtf8 adds to what is there, so each case needs a string of its own.
    std::string out;
    AppendUtf8(out, c);
    // The cast prints a number; since C++20 a char32_t cannot be streamed to a narrow stream.
    EXPECT_EQ(out, utf8) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(Cp437ToUtf8Test, ShowsEveryByteAsItsGlyph) {
  EXPECT_EQ(Cp437ToUtf8("P\xA0gina"), "Página");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");
  EXPECT_EQ(Cp437ToUtf8("\x07\x0D"), "•♪");
}

TEST(Cp437ToUtf8Test, EveryByteButZeroComesBack) {
  // The counter is an int because an 8-bit type could not reach 256 to end the loop.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << "byte " << b;
  }
  // Zero shows as a blank, which reads back as the blank byte.
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, '\0'))), " ");
}

}  // namespace
}  // namespace lector
