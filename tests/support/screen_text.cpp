/*
 * Writes a frame out as two texts, its glyphs and its attribute letters, and compares both with
 * what a test expects. ScreenIs cuts expected and actual text into rows by the same function, so
 * blanks at row ends never count, and gathers the differing rows of both texts into one message.
 */
#include "support/screen_text.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

#include "console/cp437.h"

namespace lector::testing {
namespace {

struct Letter {
  uint8_t attribute;
  char letter;
};
constexpr std::array<Letter, 6> kSchemeLetters = {{
    {0x1F, 'N'},
    {0x1E, 'H'},
    {0x1A, 'G'},
    {0x12, 'D'},
    {0x74, 'B'},
    {0x70, 'K'},
}};

char AttributeLetter(uint8_t attribute) {
  // The scheme letters are capitals, so 'B' for 0x74 is not mistaken for 'b', 0x0B. Two attributes
  // that both show as '?' compare equal in the map.
  if (attribute < 0x10) return "0123456789abcdef"[attribute];
  for (const Letter& l : kSchemeLetters) {
    if (l.attribute == attribute) return l.letter;
  }
  return '?';
}

std::string TrimEnd(std::string_view row) {
  const std::size_t end = row.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : row.substr(0, end + 1));
}

std::vector<std::string> Rows(std::string_view text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a closing line break end is npos, and substr stops at the end of the text. With one,
    // no empty row is added after it.
    const std::size_t end = text.find('\n', start);
    rows.push_back(TrimEnd(text.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

// The column (from 1) of the first character where the rows differ.
// As written in a test, the line break after R"( is not a row.
std::vector<std::string> ExpectedRows(std::string_view text) {
  // One break goes, not more, so an empty first row can still be written.
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return Rows(text);
}

// Steps through both rows a character at a time, so 'é' is one column though two bytes. Where one
// row is the start of the other, the answer is the column after the shorter: "ab" against "abc"
// gives 3.
std::size_t FirstDifference(std::string_view expected, std::string_view actual) {
  std::size_t e = 0, a = 0, column = 1;
  while (e < expected.size() && a < actual.size()) {
    if (DecodeUtf8(expected, e) != DecodeUtf8(actual, a)) return column;
    ++column;
  }
  return column;
}

void Compare(std::ostringstream& out, int& differing, const char* what,
             const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  for (std::size_t row = 0; row < std::max(expected.size(), actual.size()); ++row) {
    // "(none)" keeps a missing row apart from an empty one, so the expected text must spell out
    // the screen's empty bottom rows too.
    const std::string e = row < expected.size() ? expected[row] : "(none)";
    const std::string a = row < actual.size() ? actual[row] : "(none)";
    if (e == a) continue;
    ++differing;
    const std::size_t column = FirstDifference(e, a);
    out << what << " of row " << row + 1 << ", from column " << column << ":\n"
        << "  expected |" << e << "|\n"
        << "  actual   |" << a << "|\n"
        << "            " << std::string(column - 1, ' ') << "^\n";
  }
}

}  // namespace

std::string ScreenText(const Frame& frame) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string bytes;
    for (int column = 1; column <= kScreenColumns; ++column) {
      bytes += static_cast<char>(frame.At(column, row).character);
    }
    text += TrimEnd(Cp437ToUtf8(bytes)) + '\n';
  }
  return text;
}

std::string AttributeMap(const Frame& frame) {
  std::string map;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      map += AttributeLetter(frame.At(column, row).attribute);
    }
    map += '\n';
  }
  return map;
}

::testing::AssertionResult ScreenIs(const Frame& frame, std::string_view text,
                                    std::string_view attributes) {
  std::ostringstream out;
  int differing = 0;
  Compare(out, differing, "text", ExpectedRows(text), Rows(ScreenText(frame)));
  Compare(out, differing, "attributes", ExpectedRows(attributes), Rows(AttributeMap(frame)));
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differing rows: " << differing << "\n" << out.str();
}

}  // namespace lector::testing
