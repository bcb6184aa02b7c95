// The end-to-end suites' judge: the real reader's screen in tmux (or xterm) against a scripted
// run of the same keys on the same issue. Runs only when tests/e2e/run.sh or xterm.sh names a
// run in the environment:
//   LECTOR_E2E_ISSUE    folder with the issue's three files (copied; never changed)
//   LECTOR_E2E_SHELF    set: LECTOR_E2E_ISSUE is a shelf of issue folders, run in its chooser
//   LECTOR_E2E_KEYS     the keys typed, as tmux names them ("Enter NPage S-F3 x")
//   LECTOR_E2E_MODE     colour (16 ANSI colours), truecolour or mono
//   LECTOR_E2E_CHARSET  set: the terminal is in that single-byte charset (LECTOR_CHARSET's
//                       names), with DEC's line drawing where LECTOR_E2E_LINE_DRAWING is set;
//                       each cell must show what the painter sends for it there
//   LECTOR_E2E_CAPTURE  `tmux capture-pane -p -e -N` of the waiting reader (or xterm's print of
//                       it in that form): cells and colours
//   LECTOR_E2E_CURSOR   `#{cursor_flag} #{cursor_x} #{cursor_y}` of the same moment
//   LECTOR_E2E_STATUS   the reader's exit status, when it has ended
//   LECTOR_E2E_VARIAS   its VARIAS.DAT afterwards (on a shelf, that of the issue folder named
//                       as the file's folder)
//   LECTOR_E2E_PANE     the plain pane afterwards, which must hold the run's report
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/scripted_device.h"
#include "reader/shelf_chooser.h"
#include "reader/startup.h"
#include "support/judge_input.h"
#include "support/scripted_run.h"
#include "support/vt_screen.h"
#include "terminal/key_names.h"
#include "terminal/terminal_charset.h"

namespace lector {
namespace {

using testing::Environment;
using testing::ReadBytes;

using testing::kDefault;
using testing::kRgb;

// What the terminal should show for an attribute, as the capture gives it back.
struct ExpectedPen {
  int foreground, background;
  bool bold, reverse;
};

ExpectedPen PenFor(uint8_t attribute, const std::string& mode) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr int kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  if (mode == "mono") return {kDefault, kDefault, (fg & 8) != 0, bg == 7};
  if (mode == "truecolour") return {kRgb | kPalette[fg], kRgb | kPalette[bg], false, false};
  return {(fg & 8) | kAnsi[fg & 7], kAnsi[bg], false, false};
}

// DEC's line-drawing glyphs for the letters the painter shifts into it.
char32_t LineDrawingGlyph(char letter) {
  static constexpr std::pair<char, char32_t> kGlyphs[] = {
      {'a', U'▒'}, {'j', U'┘'}, {'k', U'┐'}, {'l', U'┌'}, {'m', U'└'}, {'n', U'┼'},
      {'q', U'─'}, {'t', U'├'}, {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'}, {'x', U'│'}};
  for (const auto& [known, glyph] : kGlyphs) {
    if (known == letter) return glyph;
  }
  return 0;
}

// A character's bytes in a charset, by the C library's converter rather than the painter's
// tables; empty where the charset has none.
std::string Iconv(const std::string& to, const std::string& from, const std::string& in) {
  const iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no converter from " << from << " to " << to;
    return {};
  }
  std::string input = in, output(16, '\0');
  char* inAt = input.data();
  char* outAt = output.data();
  std::size_t inLeft = input.size(), outLeft = output.size();
  const bool done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
  iconv_close(converter);
  if (!done) return {};
  output.resize(output.size() - outLeft);
  return output;
}

// What each CP437 byte shows as: its glyph in UTF-8; in a single-byte charset, the painter's
// bytes for it read back in that charset, a line-drawing letter as DEC's glyph.
struct Shown {
  std::array<std::string, 256> glyphs;
  std::string charset;  // empty: UTF-8
};

Shown ShownFor(const std::string& charsetName, bool lineDrawing) {
  Shown shown;
  if (charsetName.empty()) {
    for (int byte = 0; byte < 256; ++byte) AppendUtf8(shown.glyphs[byte], kCp437Glyphs[byte]);
    return shown;
  }
  const auto charset = CharsetNamed(charsetName);
  if (!charset) {
    ADD_FAILURE() << "no charset " << charsetName;
    return shown;
  }
  shown.charset = charsetName;
  TerminalProfile profile;
  profile.charset = *charset;
  profile.lineDrawing = lineDrawing;
  const GlyphTable& table = GlyphsOf(profile);
  for (int byte = 0; byte < 256; ++byte) {
    const Utf8Glyph& glyph = table[byte];
    const std::string sent(glyph.bytes.data(), glyph.size);
    if (sent.size() == 3 && sent.front() == '\x0e' && sent.back() == '\x0f') {
      AppendUtf8(shown.glyphs[byte], LineDrawingGlyph(sent[1]));
    } else {
      shown.glyphs[byte] = Iconv("UTF-8", charsetName, sent);
    }
    if (shown.glyphs[byte].empty()) ADD_FAILURE() << "CP437 " << byte << " shows as nothing";
  }
  return shown;
}

// Whatever the table says, a cell shows its own character where the charset has it, else a
// stated stand-in: a line or + - | for a frame, # (or DEC's shade) for a block or a shade,
// ASCII for the rest, a letter for a letter.
bool IsStatedStandIn(const Shown& shown, uint8_t byte) {
  std::string own;
  AppendUtf8(own, kCp437Glyphs[byte]);
  const std::string& got = shown.glyphs[byte];
  if (shown.charset.empty() || !Iconv(shown.charset, "UTF-8", own).empty()) return got == own;
  const char32_t c = kCp437Glyphs[byte];
  const auto gotIs = [&](char32_t glyph) {
    std::string text;
    AppendUtf8(text, glyph);
    return got == text;
  };
  if (c >= 0x2500 && c < 0x2580) {
    if (got == "+" || got == "-" || got == "|") return true;
    for (const char letter : std::string_view("jklmnqtuvwx")) {
      if (gotIs(LineDrawingGlyph(letter))) return true;
    }
    return false;
  }
  if (c >= 0x2580 && c < 0x25A0) return got == "#" || gotIs(U'▒');
  if (got.size() != 1 || got[0] < 0x20 || got[0] >= 0x7F) return false;
  const bool letter = (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x192;
  return !letter || std::isalpha(static_cast<unsigned char>(got[0]));
}

std::string FrameRowText(const Frame& frame, int row, const Shown& glyphs) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += glyphs.glyphs[frame.At(column, row).character];
  }
  return text;
}

void CompareScreen(const Frame& frame, const testing::VtScreen& shown, const std::string& mode,
                   const Shown& glyphs) {
  int wrongText = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const uint8_t byte = frame.At(column, row).character;
      EXPECT_TRUE(IsStatedStandIn(glyphs, byte))
          << "CP437 " << int(byte) << " at (" << column << ", " << row << ") shows as ["
          << glyphs.glyphs[byte] << "] in " << glyphs.charset;
    }
    const std::string want = FrameRowText(frame, row, glyphs);
    const std::string got = shown.RowText(row);
    if (want != got) {
      ++wrongText;
      ADD_FAILURE() << "row " << row << "\n  scripted: [" << want << "]\n  terminal: [" << got
                    << "]";
    }
  }
  if (wrongText > 0) return;
  int wrongColours = 0;
  for (int row = 1; row <= kScreenRows && wrongColours < 5; ++row) {
    for (int column = 1; column <= kScreenColumns && wrongColours < 5; ++column) {
      const Cell& cell = frame.At(column, row);
      const testing::VtCell& got = shown.At(column, row);
      const ExpectedPen want = PenFor(cell.attribute, mode);
      // A blank shows no foreground, bold or blink, so only its background counts: an erased
      // cell keeps nothing else.
      const bool blank = got.glyph == U' ' || got.glyph == 0xA0;
      // tmux's capture and xterm's print leave out the cells erased, whatever their background:
      // where the reader erases, such a blank cannot be judged here (the painter's tests do).
      if (mode == "erasing" && blank && got.background == kDefault) continue;
      const bool same = got.background == want.background && got.reverse == want.reverse &&
                        (blank || (got.foreground == want.foreground && got.bold == want.bold &&
                                   got.blink == ((cell.attribute & 0x80) != 0)));
      if (!same) {
        ++wrongColours;
        ADD_FAILURE() << "cell (" << column << ", " << row << ") attribute 0x" << std::hex
                      << int(cell.attribute) << std::dec << ": terminal fg " << got.foreground
                      << " bg " << got.background << " bold " << got.bold << " reverse "
                      << got.reverse << " blink " << got.blink << "; want fg " << want.foreground
                      << " bg " << want.background << " bold " << want.bold << " reverse "
                      << want.reverse;
      }
    }
  }
}

TEST(TerminalCapture, MatchesTheScriptedRun) {
  if (std::getenv("LECTOR_E2E_KEYS") == nullptr) {
    GTEST_SKIP() << "run by tests/e2e/run.sh";
  }
  const std::string mode =
      Environment("LECTOR_E2E_MODE").empty() ? "colour" : Environment("LECTOR_E2E_MODE");
  std::vector<KeyPress> keys;
  std::istringstream names(Environment("LECTOR_E2E_KEYS"));
  for (std::string name; names >> name;) {
    const auto key = KeyNamed(name);
    ASSERT_TRUE(key) << "no PC key for the tmux name " << name;
    keys.push_back(*key);
  }

  const std::filesystem::path issue = Environment("LECTOR_E2E_ISSUE");
  ASSERT_TRUE(std::filesystem::is_directory(issue)) << issue;
  const bool shelf = !Environment("LECTOR_E2E_SHELF").empty();
  testing::TempFolder folder;
  std::filesystem::copy(issue, folder.Path(), std::filesystem::copy_options::recursive);
  ScriptedDevice device(keys, mode == "mono" ? 7 : 3);
  ReaderState state;
  testing::RunResult result;
  if (shelf) {
    std::vector<ProgramExit> told;
    try {
      RunShelf(device, IssuesToChoose(folder.Path()), told);
    } catch (const ProgramExit& end) {
      result = {true, end.status, end.report, end.reason};
    } catch (const ScriptEnd&) {
    }
  } else {
    result = testing::RunReaderWith(device, state);
  }

  if (const std::string capture = Environment("LECTOR_E2E_CAPTURE"); !capture.empty()) {
    ASSERT_FALSE(result.ended) << "the scripted run ended with status " << result.status;
    testing::VtScreen shown(kScreenColumns, kScreenRows);
    shown.LoadCapture(ReadBytes(capture));
    ASSERT_TRUE(shown.Unknown().empty()) << "capture: " << shown.Unknown().front();
    CompareScreen(device.LastFrame(), shown, mode,
                  ShownFor(Environment("LECTOR_E2E_CHARSET"),
                           !Environment("LECTOR_E2E_LINE_DRAWING").empty()));
  }
  if (const std::string cursor = Environment("LECTOR_E2E_CURSOR"); !cursor.empty()) {
    std::istringstream in(ReadBytes(cursor));
    int visible = -1, x = -1, y = -1;
    in >> visible >> x >> y;
    const Frame& frame = device.LastFrame();
    EXPECT_EQ(visible == 1, frame.cursorShape.Visible()) << "cursor shown";
    if (frame.cursorShape.Visible()) {
      EXPECT_EQ(x + 1, frame.cursorColumn);
      EXPECT_EQ(y + 1, frame.cursorRow);
    }
  }
  if (const std::string status = Environment("LECTOR_E2E_STATUS"); !status.empty()) {
    ASSERT_TRUE(result.ended) << "the scripted run was still waiting for a key";
    EXPECT_EQ(result.status, std::stoi(status));
  }
  if (const std::string varias = Environment("LECTOR_E2E_VARIAS"); !varias.empty()) {
    std::filesystem::path scripted = folder.Path();
    if (shelf) scripted /= std::filesystem::path(varias).parent_path().filename();
    EXPECT_EQ(ReadBytes(scripted / std::string(kIssueFileName)), ReadBytes(varias))
        << "VARIAS.DAT differs from the scripted run's";
  }
  if (const std::string pane = Environment("LECTOR_E2E_PANE"); !pane.empty()) {
    ASSERT_FALSE(result.report.empty()) << "the scripted run made no report";
    std::string line = result.report;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_THAT(ReadBytes(pane), ::testing::HasSubstr(line)) << "the shell shows no " << line;
  }
}

}  // namespace
}  // namespace lector
