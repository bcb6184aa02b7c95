#include "terminal/terminal_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <random>
#include <string>

#include "console/cp437.h"
#include "support/painted_screen.h"
#include "support/vt_screen.h"
#include "terminal/frame_painter.h"

namespace lector {
namespace {

using testing::BlankFrame;
using testing::CellOf;
using testing::VtScreen;

constexpr Charset kSingleByte[] = {Charset::kLatin1, Charset::kLatin9, Charset::kCp437,
                                   Charset::kCp850, Charset::kAscii};

std::string_view IconvName(Charset charset) {
  return charset == Charset::kLatin9 ? "ISO-8859-15" : CharsetName(charset);
}

// The C library's converter, to judge our tables by: a codeset's byte as UTF-8, or one
// character's UTF-8 to a codeset's byte.
std::string Convert(std::string_view to, std::string_view from, std::string text) {
  const iconv_t converter = iconv_open(std::string(to).c_str(), std::string(from).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return "?unavailable";
  char out[16];
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* at = out;
  std::size_t outLeft = sizeof out;
  const bool done = iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  return done ? std::string(out, at) : std::string();
}

bool HaveIconv() {
  for (Charset charset : kSingleByte) {
    if (Convert(IconvName(charset), "UTF-8", "a") != "a") return false;
  }
  return true;
}

TerminalProfile In(Charset charset, bool lineDrawing = false) {
  TerminalProfile profile;
  profile.charset = charset;
  profile.lineDrawing = lineDrawing;
  return profile;
}

// DEC's line drawing as a terminal shows it after SO.
const std::map<char, char32_t> kDecGraphics = {{'a', U'▒'}, {'j', U'┘'}, {'k', U'┐'}, {'l', U'┌'},
                                               {'m', U'└'}, {'n', U'┼'}, {'q', U'─'}, {'t', U'├'},
                                               {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'}, {'x', U'│'}};

// Every CP437 byte in each codeset is one byte (or SO letter SI): the codeset's own byte for
// its character where the codeset has one, as iconv has it; else the stated stand-in.
TEST(TerminalCharset, EveryByteIsOneColumnInEachCodeset) {
  if (!HaveIconv()) GTEST_SKIP() << "this C library's iconv lacks one of the codesets";
  for (Charset charset : kSingleByte) {
    for (bool lineDrawing : {false, true}) {
      const GlyphTable& glyphs = GlyphsOf(In(charset, lineDrawing));
      for (int byte = 0; byte < 256; ++byte) {
        std::string utf8;
        AppendUtf8(utf8, kCp437Glyphs[byte]);
        const std::string own = Convert(IconvName(charset), "UTF-8", utf8);
        const Utf8Glyph& glyph = glyphs[byte];
        const std::string got(glyph.bytes.data(), glyph.size);
        const std::string where = std::string(CharsetName(charset)) +
                                  (lineDrawing ? " with line drawing" : "") + ", byte " +
                                  std::to_string(byte);
        const auto first = static_cast<uint8_t>(got[0]);
        if (own.size() == 1 && static_cast<uint8_t>(own[0]) >= 0x20 && own[0] != 0x7F) {
          EXPECT_EQ(got, own) << where;
        } else if (glyph.size == 3) {
          EXPECT_TRUE(lineDrawing) << where;
          EXPECT_EQ(got[0], '\x0e') << where;
          EXPECT_EQ(got[2], '\x0f') << where;
          ASSERT_TRUE(kDecGraphics.count(got[1])) << where;
        } else {
          ASSERT_EQ(glyph.size, 1) << where;
          EXPECT_TRUE(first >= 0x20 && first < 0x7F) << where << ": an ASCII stand-in";
        }
      }
    }
  }
}

// The stated stand-ins, and line drawing only where the codeset lacks the frame.
TEST(TerminalCharset, StandInsAndLineDrawing) {
  const struct {
    Charset charset;
    bool lineDrawing;
    uint8_t byte;
    std::string_view bytes;
  } cases[] = {
      {Charset::kAscii, false, 0xC9, "+"},  // ╔
      {Charset::kAscii, false, 0xCD, "-"},  // ═
      {Charset::kAscii, false, 0xBA, "|"},  // ║
      {Charset::kAscii, false, 0xC5, "+"},  // ┼
      {Charset::kAscii, false, 0xDB, "#"},  // █
      {Charset::kAscii, false, 0xB1, "#"},  // ▒
      {Charset::kAscii, false, 0x82, "e"},  // é
      {Charset::kAscii, false, 0x90, "E"},  // É
      {Charset::kAscii, false, 0xA5, "N"},  // Ñ
      {Charset::kAscii, false, 0x00, " "},
      {Charset::kAscii, false, 0xFF, " "},      // no-break space
      {Charset::kAscii, false, 0x10, ">"},      // ►
      {Charset::kLatin1, false, 0xA0, "\xe1"},  // á
      {Charset::kLatin1, false, 0xFF, "\xa0"},
      {Charset::kLatin1, false, 0x14, "\xb6"},  // ¶, a control byte on the PC
      {Charset::kLatin1, false, 0xC4, "-"},
      {Charset::kLatin1, true, 0xC4, "\x0eq\x0f"},
      {Charset::kLatin1, true, 0xC9, "\x0el\x0f"},  // double lines drawn single
      {Charset::kLatin1, true, 0xB2,
       "\x0e"
       "a\x0f"},
      {Charset::kLatin1, true, 0xDB, "#"},      // no block in DEC's set
      {Charset::kLatin9, false, 0x9C, "\xa3"},  // £
      {Charset::kCp437, true, 0xC9, "\xc9"},
      {Charset::kCp437, true, 0x01, "o"},          // ☺: a control byte in the codeset
      {Charset::kCp850, true, 0xD5, "\x0el\x0f"},  // ╒, which CP850 lacks
      {Charset::kCp850, false, 0xA1, "\xa1"},      // í
      {Charset::kCp850, false, 0x9B, "\xbd"},      // ¢ stands elsewhere in CP850...
      {Charset::kCp850, false, 0xBD, "+"},         // ...at ╜'s byte, which CP850 lacks
  };
  for (const auto& c : cases) {
    const Utf8Glyph& glyph = GlyphsOf(In(c.charset, c.lineDrawing))[c.byte];
    EXPECT_EQ(std::string_view(glyph.bytes.data(), glyph.size), c.bytes)
        << CharsetName(c.charset) << " byte " << int(c.byte);
  }
}

TEST(TerminalCharset, NamesOfCodesets) {
  const std::pair<std::string_view, std::optional<Charset>> cases[] = {
      {"UTF-8", Charset::kUtf8},
      {"utf8", Charset::kUtf8},
      {"ISO-8859-1", Charset::kLatin1},
      {"iso_8859_1", Charset::kLatin1},
      {"ISO-8859-15", Charset::kLatin9},
      {"cp437", Charset::kCp437},
      {"IBM850", Charset::kCp850},
      {"ANSI_X3.4-1968", Charset::kAscii},
      {"ascii", Charset::kAscii},
      {"KOI8-R", std::nullopt},
      {"", std::nullopt},
      {"ISO-8859-2", std::nullopt},
  };
  for (const auto& [name, charset] : cases) EXPECT_EQ(CharsetNamed(name), charset) << name;
  for (Charset charset : kSingleByte) EXPECT_EQ(CharsetNamed(CharsetName(charset)), charset);
}

// Where the charset comes from before the terminal is asked: the user's word, the locale's name,
// what the C library loaded.
TEST(TerminalCharset, ChoiceBeforeAsking) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    const char* name;
    Environment environment;
    std::string_view loaded;
    CharsetChoice choice;
  } cases[] = {
      {"the user's word, not asked",
       {{"LECTOR_CHARSET", "cp850"}, {"LANG", "es_ES.UTF-8"}},
       "UTF-8",
       {Charset::kCp850, false}},
      {"a word not known: asked", {{"LECTOR_CHARSET", "ebcdic"}}, "UTF-8", {Charset::kUtf8, true}},
      {"the locale's name",
       {{"LANG", "es_ES.ISO-8859-1"}},
       "ANSI_X3.4-1968",
       {Charset::kLatin1, true}},
      {"LC_ALL before LANG",
       {{"LC_ALL", "C"}, {"LANG", "es_ES.UTF-8"}},
       "ANSI_X3.4-1968",
       {Charset::kAscii, true}},
      {"LC_CTYPE with a modifier",
       {{"LC_CTYPE", "de_DE.ISO-8859-15@euro"}},
       "",
       {Charset::kLatin9, true}},
      {"a name without codeset: what was loaded",
       {{"LANG", "es_ES"}},
       "ISO-8859-1",
       {Charset::kLatin1, true}},
      {"nothing set", {}, "ANSI_X3.4-1968", {Charset::kAscii, true}},
      {"the C locale is ASCII, whatever loading says",
       {{"LANG", "C"}},
       "ISO-8859-1",
       {Charset::kAscii, true}},
      {"a codeset not known here: ASCII",
       {{"LANG", "ru_RU.KOI8-R"}},
       "KOI8-R",
       {Charset::kAscii, true}},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ChooseCharset(lookup, [&] { return std::string(c.loaded); }), c.choice) << c.name;
  }
}

// The probe's answer: moved 1 column is UTF-8 whatever the locale; moved 2 or 3 is not; no
// report follows the locale.
TEST(TerminalCharset, TheProbesDecision) {
  const struct {
    std::optional<int> moved;
    Charset locale;
    Charset charset;
  } cases[] = {
      {1, Charset::kAscii, Charset::kUtf8},
      {1, Charset::kLatin1, Charset::kUtf8},
      {2, Charset::kLatin1, Charset::kLatin1},
      {2, Charset::kUtf8, Charset::kAscii},
      {3, Charset::kCp850, Charset::kCp850},
      {3, Charset::kUtf8, Charset::kAscii},
      {0, Charset::kUtf8, Charset::kAscii},
      {std::nullopt, Charset::kLatin9, Charset::kLatin9},
      {std::nullopt, Charset::kUtf8, Charset::kUtf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsweredCharset(c.moved, c.locale), c.charset)
        << c.moved.value_or(-1) << " " << CharsetName(c.locale);
  }
}

TEST(TerminalCharset, FindsTheProbesReportAmongKeys) {
  const auto report = FindCursorReport("a\x1b[1;2R\x1b[6~\x1b[2;3Rb");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->begin, 11u);
  EXPECT_EQ(report->end, 17u);
  EXPECT_EQ(report->column, 3);
  for (std::string_view other : {"\x1b[1;2R", "\x1b[2;R", "\x1b[2;3", "\x1b[12;3R", ""}) {
    EXPECT_FALSE(FindCursorReport(other)) << other.substr(1);
  }
}

TEST(TerminalCharset, RepeatsOnlyOneByteGlyphsOutsideUtf8) {
  TerminalProfile xterm;
  xterm.repeat = Repeat::kAnyGlyph;
  EXPECT_EQ(WithCharset(xterm, Charset::kLatin1).repeat, Repeat::kAscii);
  EXPECT_EQ(WithCharset(xterm, Charset::kUtf8).repeat, Repeat::kAnyGlyph);
  TerminalProfile tmux;
  tmux.repeat = Repeat::kAscii;
  EXPECT_EQ(WithCharset(tmux, Charset::kLatin1).repeat, Repeat::kNone);
}

// A terminal in a single-byte codeset, as UTF-8 for the test terminal: each byte the codeset's
// character (iconv's), a letter between SO and SI DEC's line drawing.
std::string AsShown(std::string_view bytes, Charset charset) {
  std::string text;
  bool shifted = false;
  for (const char c : bytes) {
    if (c == '\x0e' || c == '\x0f') {
      shifted = c == '\x0e';
    } else if (shifted && kDecGraphics.count(c)) {
      AppendUtf8(text, kDecGraphics.at(c));
    } else if (static_cast<uint8_t>(c) >= 0x80) {
      text += Convert("UTF-8", IconvName(charset), std::string(1, c));
    } else {
      text += c;
    }
  }
  return text;
}

// Random frames of every byte, painted in each codeset to a terminal that shows one column for
// each byte: every cell shows what its byte's glyph is, in the cell where the frame has it.
TEST(TerminalCharset, PaintedFramesLandInTheirCellsInEachCodeset) {
  if (!HaveIconv()) GTEST_SKIP() << "this C library's iconv lacks one of the codesets";
  const TerminalProfile xterm{ColourDepth::kAnsi16, true, true, Repeat::kAnyGlyph, true, true};
  for (Charset charset : kSingleByte) {
    for (bool lineDrawing : {false, true}) {
      TerminalProfile profile = WithCharset(xterm, charset);
      profile.lineDrawing = lineDrawing;
      std::array<char32_t, 256> shows{};
      for (int byte = 0; byte < 256; ++byte) {
        const Utf8Glyph& glyph = GlyphsOf(profile)[byte];
        const std::string text = AsShown(std::string_view(glyph.bytes.data(), glyph.size), charset);
        std::size_t pos = 0;
        shows[byte] = DecodeUtf8(text, pos);
      }
      FramePainter painter(profile);
      VtScreen screen(80, 25, true);
      std::mt19937 random(11);
      Frame frame = BlankFrame(0x1F);
      std::string out;
      for (int round = 0; round < 25; ++round) {
        const int row = 1 + static_cast<int>(random() % 25);
        const auto attribute = static_cast<uint8_t>(random() % 128);
        for (int column = 1; column <= 80; ++column) {
          // Runs of one byte, so that repeats are tried too.
          const auto byte = static_cast<uint8_t>(random() % 4 ? random() % 256 : 0xCD);
          if (random() % 3 != 0) CellOf(frame, column, row) = Cell{byte, attribute};
        }
        out.clear();
        painter.Paint(frame, out);
        screen.Feed(AsShown(out, charset));
        const auto shownAs437 = [&](int column, int r) {
          testing::VtCell cell = screen.At(column, r);
          const uint8_t byte = frame.At(column, r).character;
          if (cell.glyph == shows[byte]) cell.glyph = kCp437Glyphs[byte];
          return cell;
        };
        ASSERT_EQ(testing::ScreenDifference(shownAs437, frame, profile, 1, 1), "")
            << CharsetName(charset) << (lineDrawing ? " with line drawing" : "") << ", round "
            << round;
        ASSERT_TRUE(screen.Unknown().empty()) << screen.Unknown().front();
      }
    }
  }
}

}  // namespace
}  // namespace lector
