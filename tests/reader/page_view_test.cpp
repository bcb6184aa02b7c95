/*
 * Shows single pages on a scripted text screen and checks the cells that come out: the top bar,
 * the page text and the mark's star in the bottom bar. ReadingScreen writes an issue to a
 * temporary folder, loads it and draws the frame once; each Show then draws over what the page
 * before left, which is how leftovers come to light. Screen columns and rows count from 1, while
 * indices into a row string or a page record count from 0.
 */
#include "reader/page_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "console/cp437.h"
#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

// Text attributes with the background in the high digit and the letter colour in the low one: 0x74
// is red on light grey, 0x70 black on light grey, 0x1F white on blue.
constexpr uint8_t kBar = 0x74, kBarBlack = 0x70, kNormal = 0x1F;

// A loaded issue and a reading screen on which pages are shown one after another.
struct ReadingScreen {
  // The order matters: the issue must be on disk before LoadMagazine, and the video mode set
  // before the frame is drawn, as mode 7 calls for monochrome colours.
  explicit ReadingScreen(const Issue& issue, uint8_t videoMode = 3) {
    EXPECT_EQ(WriteIssue(folder.Path(), issue), "");
    device.SetVideoMode(videoMode);
    LoadMagazine(state);
    DrawReadingFrame(console);
  }
  const Frame& Show(int16_t page) {
    ShowPage(console, state, page);
    console.Present();
    return device.LastFrame();
  }
  std::string Header(int16_t page) { return RowText(Show(page), 1); }

  TempFolder folder;
  ScriptedDevice device;
  // Built from device, so it must stay declared after it: members are initialised in that order.
  Console console{device};
  ReaderState state;
};

Issue IssueWithTitles(int16_t pages, const std::vector<std::pair<int16_t, std::string>>& entries,
                      std::string name = "") {
  Issue issue = SampleIssue(pages, {}, 0, std::move(name));
  for (const auto& [start, title] : entries) {
    ContentsEntry entry;
    entry.title.Assign(title);
    entry.startPage = start;
    issue.entries.push_back(entry);
  }
  return issue;
}

TEST(ShowPage, PageNumberAndStripStandAtTheirColumns) {
  ReadingScreen screen(SampleIssue(200));
  for (const int16_t page : std::initializer_list<int16_t>{7, 12, 123}) {
    const Frame& frame = screen.Show(page);
    const std::string digits = std::to_string(page);
    EXPECT_EQ(RowText(frame, 1, 2, 9 + static_cast<int>(digits.size())), "PAGINA: " + digits);
    EXPECT_EQ(frame.At(14, 1).character, 0xB3);
    EXPECT_EQ(frame.At(2, 1).attribute, kBarBlack);
    EXPECT_EQ(frame.At(14, 1).attribute, kBarBlack);
  }
  screen.Show(100);
  // Going from 100 to 99 must wipe the third digit: it stood in column 12, where a leftover 0
  // would read as 990.
  EXPECT_EQ(RowText(screen.Show(99), 1, 2, 13), "PAGINA: 99  ");
}

TEST(ShowPage, IssueNameEndsAtColumn79) {
  ReadingScreen screen(SampleIssue(3, {}, 0, "Revista"));
  EXPECT_EQ(RowText(screen.Show(1), 1, 73, 80), "Revista ");
  EXPECT_EQ(screen.Show(1).At(73, 1).attribute, kBarBlack);
}

TEST(ShowPage, ALongNameCoversTheNumberAndTheTitleStillCovers) {
  // 74 letters ending at column 79 begin at column 6, over the last letters of PAGINA and the
  // number. The three-letter title then takes columns 38 to 40, and the bar attribute found at 38
  // shows that it was drawn over the name.
  const std::string name(74, 'N');
  ReadingScreen screen(IssueWithTitles(3, {{1, "Tit"}}, name));
  const std::string row = RowText(screen.Show(1), 1);
  EXPECT_EQ(row.substr(0, 5), " PAGI");
  EXPECT_EQ(row.substr(5, 32), std::string(32, 'N'));  // columns 6-37
  EXPECT_EQ(row.substr(37, 3), "Tit");                 // centred on column 39
  EXPECT_EQ(screen.device.LastFrame().At(38, 1).attribute, kBar);
}

TEST(ShowPage, SectionTitleIsTheFirstEntryWhoseRangeHoldsThePage) {
  struct Case {
    std::vector<std::pair<int16_t, std::string>> entries;
    int16_t page;
    std::string title;
  };
  // Each range runs up to the page before the next entry's start: 1 to 3, 4 to 8, and from 9 on.
  const std::vector<std::pair<int16_t, std::string>> starts{{1, "Uno"}, {4, "Dos"}, {9, "Tres"}};
  const Case cases[] = {
      {starts, 1, "Uno"},
      {starts, 3, "Uno"},
      {starts, 4, "Dos"},
      {starts, 8, "Dos"},
      {starts, 9, "Tres"},
      {starts, 300, "Tres"},
      {{{1, "Uno"}, {4, "Dos"}, {4, "Otra"}}, 5, "Otra"},  // an empty range never decides
      {{{1, ""}, {10, "A"}, {2, "B"}}, 3, " "},            // no fall-through past an empty title
      {{{3, "Uno"}}, 1, " "},                              // below the first start
      {{}, 2, " "},                                        // no entries at all
  };
  for (const Case& c : cases) {
    ReadingScreen screen(IssueWithTitles(300, c.entries));
    const std::string row = RowText(screen.Show(c.page), 1);
    SCOPED_TRACE(row);
    // The title is centred on column 39 with integer division: Tres starts at 39 - 4 / 2 = 37, Uno
    // at 38, and the lone blank that stands for no title at 39.
    const int start = 39 - static_cast<int>(c.title.size()) / 2;
    EXPECT_EQ(row.substr(start - 1, c.title.size()), c.title);
    EXPECT_EQ(screen.device.LastFrame().At(start, 1).attribute, kBar);
    EXPECT_EQ(FindSection(screen.state, c.page).Text(), c.title);
  }
}

TEST(FindSection, TheLastRangeEndsBeforePage10000) {
  ReaderState state;
  state.entryCount = 1;
  state.Entry(1).title.Assign("Tres");
  state.Entry(1).startPage = 9;
  EXPECT_EQ(FindSection(state, 9999).Text(), "Tres");
  EXPECT_EQ(FindSection(state, 10000).Text(), " ");
}

TEST(ShowPage, ALongTitleLeavesNothingBehindForTheNextPage) {
  const std::string longTitle(70, 'L');
  ReadingScreen screen(IssueWithTitles(4, {{1, longTitle}, {2, "Corto"}}));
  EXPECT_EQ(screen.Show(1).At(70, 1).character, 'L');
  // The long title covered columns 4 to 73 and Corto takes 37 to 41. Blanks at 60 to 79 and at 15
  // to 36 show that both sides were wiped.
  const std::string row = RowText(screen.Show(2), 1);
  EXPECT_EQ(row.substr(59, 20), std::string(20, ' '));
  EXPECT_EQ(row.substr(14, 22), std::string(22, ' '));
}

TEST(ShowPage, WritesAllSeventyFourPositionsOfEveryLineInNormalColours) {
  Issue issue = SampleIssue(2);
  PageRecord& page = issue.pages[0];
  page = MakePage({"abc"});
  page.lines[0].chars[10] = 'Z';  // past the length byte, shown all the same
  page.lines[20].chars[73] = 0xDB;
  ReadingScreen screen(issue);
  const Frame& frame = screen.Show(1);
  EXPECT_EQ(RowText(frame, 3, 4, 14), "abc       Z");
  EXPECT_EQ(frame.At(77, 23).character, 0xDB);
  EXPECT_EQ(frame.At(4, 3).attribute, kNormal);
  EXPECT_EQ(frame.At(77, 23).attribute, kNormal);
  EXPECT_EQ(frame.At(3, 3).attribute, 0x1E);  // outside the page area: untouched highlight
}

TEST(ShowPage, ControlBytesActAsControls) {
  Issue issue = SampleIssue(2);
  issue.pages[1].lines[4].chars[5] = 7;   // beeps
  issue.pages[1].lines[6].chars[9] = 10;  // moves the cursor, draws nothing
  issue.pages[1].lines[8].chars[2] = 13;
  ReadingScreen screen(issue);
  screen.Show(1);
  const std::size_t beepsBefore = screen.device.Beeps().size();
  const Frame& frame = screen.Show(2);
  EXPECT_EQ(screen.device.Beeps().size(), beepsBefore + 1);
  // Each cell keeps what page 1 showed there.
  EXPECT_EQ(frame.At(9, 7).character, ' ');
  EXPECT_EQ(frame.At(13, 9).character, ' ');
  EXPECT_EQ(frame.At(6, 11).character, ' ');
  EXPECT_EQ(RowText(frame, 3, 4, 11), "Pagina 2");
}

// The text goes on column by column: the screen shown at a bell has the columns before it drawn
// on every line, and none after it.
TEST(ShowPage, ABellShowsTheColumnsDrawnBeforeIt) {
  Issue issue = SampleIssue(2);
  PageRecord& second = issue.pages[1];
  second = MakePage({"Segunda pagina"});
  second.lines[20] = MakePage({"ZZZZZZZZ"}).lines[0];
  second.lines[4].chars[5] = 7;  // column 9 of screen row 7
  ReadingScreen screen(issue);
  screen.Show(1);
  screen.Show(2);
  ASSERT_EQ(screen.device.Beeps().size(), 1u);
  // afterFrame counts the frames shown up to the beep, so the one standing on the screen then is
  // at that count minus 1.
  const Frame& atBell = screen.device.Frames().at(screen.device.Beeps()[0].afterFrame - 1);
  // The bell sits in column 9 of row 7. Row 3 comes earlier in that column and already has its d
  // there, while row 23 comes later and has reached column 8. Page 1 still gives the blank and the
  // 1 in columns 10 and 11.
  EXPECT_EQ(RowText(atBell, 3, 4, 11), "Segund 1") << "page 1 from column 10 on";
  EXPECT_EQ(RowText(atBell, 23, 4, 12), "ZZZZZ    ") << "the last line up to column 8";
  EXPECT_EQ(RowText(screen.device.LastFrame(), 23, 4, 12), "ZZZZZZZZ ");
}

TEST(ShowPage, MarkIndicator) {
  ReadingScreen screen(SampleIssue(5, {1}, 3));
  const Frame& marked = screen.Show(3);
  EXPECT_EQ(marked.At(78, 25).character, '*');
  EXPECT_EQ(marked.At(78, 25).attribute, kNormal);
  const Frame& other = screen.Show(4);
  EXPECT_EQ(other.At(78, 25).character, ' ');
  EXPECT_EQ(other.At(78, 25).attribute, kBar);
  EXPECT_EQ(screen.console.TextAttribute(), kNormal);
}

TEST(ShowPage, MonochromeColours) {
  ReadingScreen screen(IssueWithTitles(2, {{1, "Titulo"}}), 7);
  const Frame& frame = screen.Show(1);
  EXPECT_EQ(frame.At(2, 1).attribute, 0x70);
  EXPECT_EQ(frame.At(37, 1).attribute, 0x70);
  EXPECT_EQ(frame.At(4, 3).attribute, 0x07);
  EXPECT_EQ(frame.At(78, 25).attribute, 0x70);
}

// Past 9,999 the bar gives way to the fifth digit; up to four digits it stands at column 14.
TEST(ShowPage, FiveDigitPageNumbersAreShownWhole) {
  ReadingScreen screen(SampleIssue(2));
  // Pages of blanks up to the last a page number can reach, at no cost on disk.
  std::filesystem::resize_file(screen.folder.Path() / "PANTALLA.DAT", 32767ull * kPageRecordSize);
  struct Case {
    int16_t page;
    std::string header;  // columns 2 to 16
  };
  for (const Case& c : {Case{9999, "PAGINA: 9999   "}, Case{10000, "PAGINA: 10000  "},
                        Case{32767, "PAGINA: 32767  "}, Case{7, "PAGINA: 7      "}}) {
    const Frame& frame = screen.Show(c.page);
    // Four digits end at column 13 and leave 14 to the bar; a fifth digit takes column 14 itself.
    // Page 7 comes last to show that the bar returns after a five-digit number.
    EXPECT_EQ(RowText(frame, 1, 2, 16),
              c.page < 10000 ? c.header.substr(0, 12) + "\xB3  " : c.header)
        << c.page;
    EXPECT_EQ(frame.At(14, 1).attribute, kBarBlack);
  }
}

TEST(ShowPage, APageThatTheFileLacksEndsWithCode100) {
  for (const int16_t page : std::initializer_list<int16_t>{0, 3, -5}) {
    SCOPED_TRACE(page);
    // A new screen for each page, since the failed read ends the run.
    ReadingScreen screen(SampleIssue(2));
    const RunResult result =
        RunToEnd(screen.console, [&] { ShowPage(screen.console, screen.state, page); });
    EXPECT_EQ(result.status, 100);
    EXPECT_EQ(result.report.substr(0, 18), "Runtime error 100 ");
    EXPECT_EQ(result.reason,
              page == 3 ? "PANTALLA.DAT: page 3 is past the end of the file (2 pages)"
                        : "PANTALLA.DAT: page " + std::to_string(page) + " comes before the first");
    // The header was rewritten before the read.
    EXPECT_EQ(RowText(screen.device.LastFrame(), 1, 2, 9), "PAGINA: ");
  }
}

TEST(DrawReadingFrame, BarsAndKeyLine) {
  ScriptedDevice device;
  Console console(device);
  DrawReadingFrame(console);
  console.Present();
  const Frame& frame = device.LastFrame();
  using namespace literals;
  EXPECT_EQ(RowText(frame, 25, 6, 73),
            std::string("A:Ayuda   P:Página   S:Sumario   M:Marcar   V:Va a marca   Esc:Salir"_cp));
  EXPECT_EQ(frame.At(6, 25).attribute, kBar);
  EXPECT_EQ(frame.At(1, 1).attribute, kBar);
  EXPECT_EQ(frame.At(40, 12).attribute, 0x1E);
  EXPECT_EQ(console.TextAttribute(), kNormal);
}

}  // namespace
}  // namespace lector
