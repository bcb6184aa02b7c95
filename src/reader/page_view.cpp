#include "reader/page_view.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/cp437.h"
#include "files/record_file.h"
#include "reader/reading_keys.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

constexpr int16_t kFirstFiveDigitPage = 10000;
constexpr auto kHeaderBar = "│"_cp;

void WritePageNumber(Console& console, int16_t page) {
  console.MoveCursor(2, 1);
  SetBarColours(console);
  console.SetForeground(pc_colour::kBlack);
  console.WriteText("PAGINA: " + std::to_string(page) + "   ");
}

// The bar at column 14, then blanks up to column 79, so that no piece of a longer title shown
// before stays behind where only the issue name writes. A five-digit page number keeps its
// last digit where the bar would stand.
void WriteHeaderStrip(Console& console, int16_t page) {
  if (page >= kFirstFiveDigitPage) {
    console.MoveCursor(15, 1);
  } else {
    WriteAt(console, 14, 1, kHeaderBar.view(), TextStyle::kAsIs);
  }
  WriteBlanks(console, 65);
}

void WritePageText(Console& console, const PageRecord& page) {
  // Column by column, as the text has always gone onto the screen; a line at a time where no
  // byte can tell the two apart (a bell shows the screen as drawn so far, the others move), since
  // every character then lands on its own cell.
  const bool plain = console.WindowIsScreen() &&
                     std::none_of(page.lines.begin(), page.lines.end(), [](auto& line) {
                       return std::any_of(line.chars.begin(), line.chars.end(),
                                          [](uint8_t byte) { return ActsOnTheConsole(byte); });
                     });
  if (plain) {
    for (int line = 1; line <= kPageLines; ++line) {
      const auto& chars = page.lines[line - 1].chars;
      console.MoveCursor(4, static_cast<uint8_t>(line + 2));
      console.WriteText(
          std::string_view(reinterpret_cast<const char*>(chars.data()), chars.size()));
    }
    return;
  }
  for (int column = 4; column <= 77; ++column) {
    for (int line = 1; line <= kPageLines; ++line) {
      console.MoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(line + 2));
      const auto character = static_cast<char>(page.lines[line - 1].chars[column - 4]);
      console.WriteText(std::string_view(&character, 1));
    }
  }
}

void ReadPage(ReaderState& state, int16_t page) {
  std::array<uint8_t, kPageRecordSize> bytes{};
  state.pagesFile.SeekRecord(page - 1);
  state.pagesFile.ReadRecord(bytes);
  state.pageBuffer = DecodePage(bytes);
}

}  // namespace

void DrawReadingFrame(Console& console) {
  PaintScreen(console, "", "");
  WriteAt(console, 6, 25, screen_keys::KeyLine(ReadingKeys(), 3), TextStyle::kBar);
}

void ShowPage(Console& console, ReaderState& state, int16_t page) {
  WritePageNumber(console, page);
  WriteHeaderStrip(console, page);
  const Str74 sectionTitle = FindSection(state, page);
  const std::string_view name = state.issueName.Text();
  WriteAt(console, static_cast<int16_t>(80 - name.size()), 1, name, TextStyle::kAsIs);
  SetBarColours(console);
  const std::string_view title = sectionTitle.Text();
  WriteAt(console, static_cast<int16_t>(39 - title.size() / 2), 1, title, TextStyle::kAsIs);
  SetNormalColours(console);

  ReadPage(state, page);
  WritePageText(console, state.pageBuffer);

  if (page == state.markedPage) {
    WriteAt(console, 78, 25, "*", TextStyle::kAsIs);
  } else {
    WriteAt(console, 78, 25, " ", TextStyle::kBar);
  }
}

Str74 FindSection(const ReaderState& state, int16_t page) {
  const int row = state.SectionRow(page);
  if (row > 0 && !state.Entry(row).title.Text().empty()) return state.Entry(row).title;
  Str74 blank;
  blank.Assign(" ");
  return blank;
}

}  // namespace lector
