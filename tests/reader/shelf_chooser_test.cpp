/*
 * Drives the issue list with scripted keys over issues written to a temporary folder, then checks
 * what stood on the screen, what beeped, what was saved and how the run ended. A Shelf holds the
 * folder, the device and the exits of failed readings; its Run lists the folder anew and calls
 * RunShelf, so one Shelf can serve many runs. FrameAtKey(n) counts from 0 and gives the screen as
 * key n was awaited, that is after n keys, which is why a script adds a closing Esc. The later
 * tests bring in a device that raises a signal, issues packed in a disk image, and the rule for
 * which folders make a shelf.
 */
#include "reader/shelf_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/scripted_device.h"
#include "data/issue_writer.h"
#include "data/packed_issue.h"
#include "files/mark_store.h"
#include "screen/adapter.h"
#include "support/scripted_run.h"
#include "terminal/terminal_device.h"

namespace lector {
namespace {

namespace fs = std::filesystem;
using namespace lector::literals;
using testing::RowText;

// These three arrive as character codes and the movement keys below as extended scan codes, so a
// typed letter cannot be taken for an arrow.
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr KeyPress kUp = KeyPress::Extended(scan_code::kUp);
constexpr KeyPress kDown = KeyPress::Extended(scan_code::kDown);
constexpr KeyPress kPageUp = KeyPress::Extended(scan_code::kPageUp);
constexpr KeyPress kPageDown = KeyPress::Extended(scan_code::kPageDown);
constexpr KeyPress kHome = KeyPress::Extended(scan_code::kHome);
constexpr KeyPress kEnd = KeyPress::Extended(scan_code::kEnd);

// Text-mode attributes: the high digit is the background and the low one the text colour, so 0x1F
// and 0x1E share a background and differ only in the text.
constexpr uint8_t kNormal = 0x1F;
constexpr uint8_t kHighlight = 0x1E;
constexpr uint8_t kBar = 0x74;

// Through the opening and the contents to page 1.
const std::vector<KeyPress> kToFirstPage = {kEnter, kEnter};

// One row of the list as it shows: the title in 40 columns, the page count right-aligned in 11.
std::string ListRow(std::string title, std::string pages) {
  // The parts add up to 1 + 40 + 1 + 11 + 1 = 54 columns, which is why the tests read a row from
  // column 14 to 67. A title over 40 characters is cut here.
  title.resize(40, ' ');
  // The subtraction is unsigned, so pages may hold 11 characters at most. "1 pág." has 6 in the
  // screen's code page and gets 5 spaces in front.
  pages.insert(0, 11 - pages.size(), ' ');
  return " " + title + " " + pages + " ";
}

// A notice on row 24 is centred.
int NoticeColumn(const std::string& notice) {
  // The halving drops the remainder: "Buscar: N" has 9 characters and starts at 40 - 4 = 36, and a
  // notice of 78 starts at column 1.
  return 40 - static_cast<int>(notice.size()) / 2;
}

// Row 24 where the notice would stand.
std::string NoticeOn(const Frame& frame, const std::string& notice) {
  // Both ends are inclusive, hence the - 1: 78 characters from column 1 end at column 78. Only
  // this span is read, so a test that wants the row empty has to read all 80 columns.
  const int from = NoticeColumn(notice);
  return RowText(frame, 24, from, from + static_cast<int>(notice.size()) - 1);
}

// Looks at the rows one by one, so text that runs on from one row to the next is not found.
bool Shows(const Frame& frame, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (RowText(frame, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A shelf in a folder that is the current directory, the chooser run over it on a scripted
// device.
struct Shelf {
  void Add(const std::string& folder, const Issue& issue) const {
    fs::create_directories(place.Path() / folder);
    // WriteIssue gives back the text of its error, empty when all went well. Throwing stops the
    // test before it runs on a shelf with an issue missing.
    if (!WriteIssue(place.Path() / folder, issue).empty()) throw std::runtime_error("not written");
  }
  std::vector<uint8_t> IssueFile(const std::string& folder) const {
    return place.ReadFile(folder + "/" + std::string(kIssueFileName));
  }
  // Lists the folder at the time of the call, so issues added, cut or removed since the last run
  // are seen. A test that changes the folder between the listing and the run uses RunOver.
  testing::RunResult Run(std::vector<KeyPress> keys, uint8_t videoMode = 3) {
    return RunOver(IssuesToChoose(place.Path()), std::move(keys), videoMode);
  }
  testing::RunResult RunOver(const std::vector<ShelfIssue>& issues, std::vector<KeyPress> keys,
                             uint8_t videoMode = 3) {
    // A new device and an emptied told let each run start from nothing: frame numbers and beep
    // counts belong to this run alone.
    device = ScriptedDevice(std::move(keys), videoMode);
    told.clear();
    testing::RunResult result;
    try {
      RunShelf(device, issues, told);
    } catch (const ProgramExit& end) {
      // A ProgramExit that gets this far is the end of the shelf itself; those of failed readings
      // are in told. A ScriptEnd leaves the result as it was constructed.
      result = {true, end.status, end.report, end.reason};
    } catch (const ScriptEnd&) {
    }
    return result;
  }
  // The row of the highlight, 0 for none.
  static int HighlightRow(const Frame& frame) {
    // Rows 5 to 20 are the 16 rows of the list and column 20 lies inside the title, so one cell a
    // row is enough. 0x70 is the bar in monochrome.
    for (int row = 5; row <= 20; ++row) {
      if (frame.At(20, row).attribute == kBar || frame.At(20, row).attribute == 0x70) return row;
    }
    return 0;
  }

  testing::TempFolder place;
  ScriptedDevice device;
  // Filled by RunShelf with the exits of readings that failed, and left here after the run for the
  // test to look at.
  std::vector<ProgramExit> told;
};

TEST(ShelfChooser, ListsTheIssuesInTheContentsScreensFrameAndColours) {
  Shelf shelf;
  // The folders go against the order of the titles, so a list sorted by folder would put "Numero
  // 10" first; so would a plain comparison of characters, where 1 comes before 2.
  shelf.Add("b", testing::SampleIssue(1, {1}, 0, "Numero 2"));
  shelf.Add("a", testing::SampleIssue(12, {1}, 0, "Numero 10"));
  shelf.Add("Sin título", testing::SampleIssue(3, {1}, 0, ""));  // listed by its folder
  const testing::RunResult result = shelf.Run({kEsc});
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(shelf.told.empty());
  const Frame& frame = shelf.device.FrameAtKey(0);

  EXPECT_EQ(RowText(frame, 1, 29, 50), " ESTANTERIA DE NUMEROS");
  EXPECT_EQ(frame.At(29, 1).attribute, kBar);
  EXPECT_EQ(frame.At(1, 1).attribute, kBar);
  // 0x18 and 0x19 are the up and down arrows of code page 437.
  EXPECT_EQ(RowText(frame, 25, 7, 75),
            "\x18\x19:Elegir  Re pag/Av pag:Saltar  Letras:Buscar  Enter:Leer  Esc:Salir");
  EXPECT_EQ(frame.At(7, 25).attribute, kBar);

  // The contents screen's double box and single rule, in normal colours.
  EXPECT_EQ(frame.At(12, 3), (Cell{0xC9, kNormal}));
  EXPECT_EQ(frame.At(69, 3), (Cell{0xBB, kNormal}));
  EXPECT_EQ(frame.At(12, 23), (Cell{0xC8, kNormal}));
  EXPECT_EQ(frame.At(69, 23), (Cell{0xBC, kNormal}));
  EXPECT_EQ(frame.At(12, 10), (Cell{0xBA, kNormal}));
  // The sides in columns 12 and 69 leave 56 columns inside, so the rule is a joint, 56 line
  // characters and a joint. It parts the list from row 22, where the arrows show.
  EXPECT_EQ(RowText(frame, 21, 12, 69), "\xC7" + std::string(56, '\xC4') + "\xB6");

  // Sorted as a person sorts names; the first highlighted across the row.
  EXPECT_EQ(RowText(frame, 5, 14, 67), ListRow("Numero 2", std::string("1 pág."_cp)));
  EXPECT_EQ(RowText(frame, 6, 14, 67), ListRow("Numero 10", std::string("12 págs."_cp)));
  EXPECT_EQ(RowText(frame, 7, 14, 67), ListRow("Sin t\xA1tulo", std::string("3 págs."_cp)));
  EXPECT_EQ(RowText(frame, 8, 13, 68), std::string(56, ' '));
  EXPECT_EQ(frame.At(14, 5).attribute, kBar);
  EXPECT_EQ(frame.At(67, 5).attribute, kBar);
  // By the layout of ListRow, column 15 is the first character of the title and 66 the last of the
  // page count, so these two cells show the two colours of a row without the highlight.
  EXPECT_EQ(frame.At(15, 6).attribute, kNormal);
  EXPECT_EQ(frame.At(66, 6).attribute, kHighlight);  // the page count
  EXPECT_EQ(frame.At(13, 5).attribute, kHighlight);  // the cleared inside of the box

  // All of them fit: no arrows; the cursor hidden.
  EXPECT_EQ(RowText(frame, 22, 13, 68), std::string(56, ' '));
  EXPECT_EQ(frame.cursorShape, kHiddenCursor);
}

TEST(ShelfChooser, MonochromeShowsTheSameListInItsColours) {
  Shelf shelf;
  shelf.Add("a", testing::SampleIssue(2, {1}, 0, "Uno"));
  shelf.Add("b", testing::SampleIssue(2, {1}, 0, "Dos"));
  // Video mode 7 is the monochrome text mode.
  shelf.Run({kEsc}, 7);
  const Frame& frame = shelf.device.FrameAtKey(0);
  EXPECT_EQ(frame.At(29, 1).attribute, 0x70);
  EXPECT_EQ(frame.At(12, 3), (Cell{0xC9, 0x07}));
  // The order is by title, so "Dos" is on the first row though its folder is b.
  EXPECT_EQ(frame.At(15, 5), (Cell{'D', 0x70}));
  EXPECT_EQ(frame.At(15, 6), (Cell{'U', 0x07}));
  EXPECT_EQ(frame.At(66, 6).attribute, 0x0F);
}

TEST(ShelfChooser, KeysMoveTheHighlightAndScrollTheList) {
  Shelf shelf;
  for (int k = 1; k <= 20; ++k) {
    shelf.Add("n" + std::to_string(k),
              testing::SampleIssue(1, {1}, 0, "Numero " + std::to_string(k)));
  }
  // With 16 rows for 20 issues the top can be at most 20 - 16 + 1 = 5. Sixteen downs reach 17, one
  // past the last row, so the top becomes 2. Page Down adds 16 to the highlight and the top stops
  // at 5, which puts 17 on row 5 + 17 - 5 = 17. From End, Page Up gives 20 - 16 = 4. A move beeps
  // only when the highlight is already at that end: Down and then Page Up goes from 2 to 1 in
  // silence.
  const struct {
    std::vector<KeyPress> keys;
    int chosen, top;  // the issue highlighted and the one on the first row
    std::size_t beeps;
  } cases[] = {
      {{}, 1, 1, 0},
      {{kUp}, 1, 1, 1},
      {{kDown, kDown}, 3, 1, 0},
      {{kDown, kDown, kUp}, 2, 1, 0},
      {std::vector<KeyPress>(16, kDown), 17, 2, 0},
      {std::vector<KeyPress>(19, kDown), 20, 5, 0},
      {std::vector<KeyPress>(20, kDown), 20, 5, 1},
      {{kEnd}, 20, 5, 0},
      {{kEnd, kUp}, 19, 5, 0},
      {{kEnd, kHome}, 1, 1, 0},
      {{kHome}, 1, 1, 1},
      {{kPageDown}, 17, 5, 0},
      {{kPageDown, kPageDown}, 20, 5, 0},
      {{kPageDown, kPageDown, kPageDown}, 20, 5, 1},
      {{kPageDown, kPageUp}, 1, 1, 0},
      {{kDown, kPageUp}, 1, 1, 0},
      {{kPageUp}, 1, 1, 1},
      {{kEnd, kPageUp}, 4, 1, 0},
      {{'\t', 1}, 1, 1, 0},  // other keys do nothing
  };
  for (const auto& c : cases) {
    std::vector<KeyPress> keys = c.keys;
    // Esc ends the run, and the frame at its index, c.keys.size(), is the screen after all the
    // keys of the case.
    keys.push_back(kEsc);
    shelf.Run(keys);
    const Frame& frame = shelf.device.FrameAtKey(c.keys.size());
    const std::string where =
        "after " + std::to_string(c.keys.size()) + " keys, chosen " + std::to_string(c.chosen);
    // substr(1, 10) drops the leading space and keeps columns 15 to 24 of the row. The padding
    // counts: "Numero 2" with its blanks does not pass for "Numero 20".
    EXPECT_EQ(RowText(frame, 5, 15, 24),
              ListRow("Numero " + std::to_string(c.top), "").substr(1, 10))
        << where;
    EXPECT_EQ(Shelf::HighlightRow(frame), 5 + c.chosen - c.top) << where;
    EXPECT_EQ(RowText(frame, 5 + c.chosen - c.top, 15, 24),
              ListRow("Numero " + std::to_string(c.chosen), "").substr(1, 10))
        << where;
    // The arrows say where more issues are.
    EXPECT_EQ(RowText(frame, 22, 18, 37), c.top > 1 ? " NUMEROS ANTERIORES " : std::string(20, ' '))
        << where;
    // 5 is the largest top here, so any smaller one leaves issues below the last row.
    EXPECT_EQ(RowText(frame, 22, 43, 62), c.top < 5 ? " NUMEROS SIGUIENTES " : std::string(20, ' '))
        << where;
    EXPECT_EQ(shelf.device.Beeps().size(), c.beeps) << where;
  }
}

// Typing the start of a title finds it, case and accents aside, from the highlight on and round
// to the top; a start that no title has beeps and is not taken.
TEST(ShelfChooser, TypingTheStartOfATitleHighlightsIt) {
  Shelf shelf;
  for (int k = 1; k <= 20; ++k) {
    shelf.Add("n" + std::to_string(k),
              testing::SampleIssue(1, {1}, 0, "Numero " + std::to_string(k)));
  }
  // Sorts after the numbered titles as the 21st, which raises the largest top to 21 - 16 + 1 = 6.
  shelf.Add("z", testing::SampleIssue(1, {1}, 0, std::string("Über"_cp)));
  const auto typed = [](std::string text) {
    std::vector<KeyPress> keys;
    // Going through uint8_t keeps a character above 127 from becoming a negative key code where
    // char is signed.
    for (const char c : text) keys.emplace_back(static_cast<uint8_t>(c));
    return keys;
  };
  const auto then = [](std::vector<KeyPress> keys, const std::vector<KeyPress>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  // The search begins at the highlight itself: "numero 2" stops on 2, and one more 0 moves on to
  // 20. After End, "numero " still fits 20, and the 1 then goes round to Numero 1, which comes
  // before 10. In "numx" the x beeps and is dropped, so "num" stays. Down gives up what was typed,
  // so the n after it starts a new search, which Numero 3 already meets.
  const struct {
    std::vector<KeyPress> keys;
    int chosen, top;  // from 1
    std::size_t beeps;
    std::string typed;  // as row 24 shows it; empty for nothing
  } cases[] = {
      {typed("NUMERO 15"), 15, 1, 0, "Buscar: NUMERO 15"},
      {typed("numero 20"), 20, 5, 0, "Buscar: numero 20"},
      {typed("numero 2"), 2, 1, 0, "Buscar: numero 2"},
      {then(typed("numero 2"), {kBackspace, '5'}), 5, 1, 0, "Buscar: numero 5"},
      {then({kEnd}, typed("numero 1")), 1, 1, 0, "Buscar: numero 1"},  // round to the top
      {typed("uber"), 21, 6, 0, "Buscar: uber"},                       // Ü as u
      {typed("numx"), 1, 1, 1, "Buscar: num"},
      {{kBackspace}, 1, 1, 1, ""},
      {then(typed("numero 2"), {kDown, 'n'}), 3, 1, 0, "Buscar: n"},  // a move starts again
  };
  for (const auto& c : cases) {
    std::vector<KeyPress> keys = c.keys;
    keys.push_back(kEsc);
    shelf.Run(keys);
    const Frame& frame = shelf.device.FrameAtKey(c.keys.size());
    const std::string where = "after " + std::to_string(c.keys.size()) + " keys, " + c.typed;
    EXPECT_EQ(Shelf::HighlightRow(frame), 5 + c.chosen - c.top) << where;
    // Number 21 is the one title without a number. Its size equals its width because code page 437
    // has one byte per character: "Über" fills columns 15 to 18.
    const std::string title =
        c.chosen == 21 ? std::string("Über"_cp) : "Numero " + std::to_string(c.chosen);
    EXPECT_EQ(RowText(frame, 5 + c.chosen - c.top, 15, 14 + static_cast<int>(title.size())), title)
        << where;
    EXPECT_EQ(shelf.device.Beeps().size(), c.beeps) << where;
    if (c.typed.empty()) {
      // With nothing typed the whole row has to be blank, not just the span of a notice.
      EXPECT_EQ(RowText(frame, 24), std::string(80, ' ')) << where;
    } else {
      EXPECT_EQ(NoticeOn(frame, c.typed), c.typed) << where;
    }
  }
}

// Issues whose names are alike (copies of one issue) show their folders' names as well, the name
// cut where it would hide it; an issue whose name no other has shows it alone.
TEST(ShelfChooser, NamesAlikeShowTheirFolders) {
  Shelf shelf;
  const std::string longName(38, 'L');
  shelf.Add("disq5", testing::SampleIssue(1, {1}, 0, "LA DISQUETERA"));
  shelf.Add("disq5 copia", testing::SampleIssue(2, {1}, 0, "La Disquetera"));
  shelf.Add("largo-1", testing::SampleIssue(1, {1}, 0, longName));
  shelf.Add("largo-2", testing::SampleIssue(1, {1}, 0, longName));
  shelf.Add("otra", testing::SampleIssue(1, {1}, 0, "Otra"));
  shelf.Add("otra cosa", testing::SampleIssue(1, {1}, 0, "Otra cosa"));
  shelf.Add(std::string(25, 'f'), testing::SampleIssue(1, {1}, 0, "Copia"));
  shelf.Add("g", testing::SampleIssue(1, {1}, 0, "Copia"));
  shelf.Run({kEsc});
  const Frame& frame = shelf.device.FrameAtKey(0);
  const std::string pages1(std::string("1 pág."_cp)), pages2(std::string("2 págs."_cp));
  // The name gives way so that the folder fits in 40 columns: " [largo-1]" takes 10, so 30 of the
  // 38 letters stay. The folder of 25 letters is itself cut to 20. Case does not tell names apart,
  // so both LA DISQUETERA titles get their folder, while "Otra" is merely the start of "Otra cosa"
  // and stays alone.
  const std::vector<std::string> titles = {
      "Copia [" + std::string(20, 'f') + "]",  // a long folder's name cut
      "Copia [g]",
      "LA DISQUETERA [disq5]",
      "La Disquetera [disq5 copia]",
      std::string(30, 'L') + " [largo-1]",
      std::string(30, 'L') + " [largo-2]",
      "Otra",
      "Otra cosa",
  };
  for (std::size_t k = 0; k < titles.size(); ++k) {
    // Only the fourth row has two pages, which proves that each folder's name stands beside its
    // own issue and not beside its copy's.
    EXPECT_EQ(RowText(frame, 5 + static_cast<int>(k), 14, 67),
              ListRow(titles[k], k == 3 ? pages2 : pages1))
        << titles[k];
  }
}

TEST(ShelfChooser, MarksADamagedIssueAndSaysWhyWhenItIsHighlighted) {
  Shelf shelf;
  for (int k = 1; k <= 20; ++k) {
    shelf.Add("n" + std::to_string(k),
              testing::SampleIssue(2, {1}, 0, "Numero " + std::to_string(k)));
  }
  // Numero 2 in sight and Numero 20 below it lose their last page; Numero 3 its contents.
  for (const char* cut : {"n2", "n20"}) {
    // One record of two is left, so the file still ends on a whole page but has fewer than
    // VARIAS.DAT says.
    fs::resize_file(shelf.place.Path() / cut / std::string(kPagesFileName), kPageRecordSize);
  }
  fs::remove(shelf.place.Path() / "n3" / std::string(kContentsFileName));
  // Frame 1 has Numero 2 highlighted and frame 2 Numero 3; frame 3 follows the typed N, and frame
  // 4 shows the end of the list.
  shelf.Run({kDown, kDown, 'N', kEnd, kEsc});
  const Frame& first = shelf.device.FrameAtKey(0);
  for (int row = 5; row <= 20; ++row) {
    // The top is 1 at the start, so Numero 2 and Numero 3 stand on rows 6 and 7.
    const bool damaged = row == 6 || row == 7;
    EXPECT_EQ(first.At(13, row), (Cell{damaged ? uint8_t{'!'} : uint8_t{' '}, kHighlight}))
        << "row " << row;
  }
  // The row itself as before; nothing said while a sound issue is highlighted.
  EXPECT_EQ(RowText(first, 6, 14, 67), ListRow("Numero 2", std::string("2 págs."_cp)));
  EXPECT_EQ(RowText(first, 24), std::string(80, ' '));

  const std::string pagesMissing =
      "Con errores: PANTALLA.DAT: 1 page in the file, VARIAS.DAT says 2; page 2 ends the reader";
  // A notice has room for 78 characters; this one has 88 and loses its end.
  const std::string reason = pagesMissing.substr(0, 78);
  EXPECT_EQ(NoticeOn(shelf.device.FrameAtKey(1), reason), reason);
  EXPECT_EQ(shelf.device.FrameAtKey(1).At(NoticeColumn(reason), 24).attribute, kHighlight);
  const std::string missing =
      "Con errores: titulos.DAT: no such file: the reader stops at start-up with its fatal message";
  EXPECT_EQ(NoticeOn(shelf.device.FrameAtKey(2), missing.substr(0, 78)), missing.substr(0, 78));
  // What is typed to find shows over the reason.
  EXPECT_TRUE(Shows(shelf.device.FrameAtKey(3), "Buscar: N"));
  // Numero 3 itself begins with N, so the highlight is still on a damaged issue and it is the
  // typed text alone that keeps the reason off the screen.
  EXPECT_FALSE(Shows(shelf.device.FrameAtKey(3), "Con errores"));
  // An issue is checked once it comes in sight.
  const Frame& last = shelf.device.FrameAtKey(4);
  // After End the top is 5, so row 20 holds Numero 20, which is damaged in the same way as Numero
  // 2 and gives the same reason.
  EXPECT_EQ(last.At(13, 20).character, '!');
  EXPECT_EQ(NoticeOn(last, reason), reason);
}

TEST(ShelfChooser, EnterReadsTheIssueAsItIsReadAloneThenTheListComesBack) {
  const Issue second = testing::SampleIssue(4, {1, 3}, 0, "Numero 2");
  Shelf shelf;
  shelf.Add("uno", testing::SampleIssue(4, {1}, 0, "Numero 1"));
  shelf.Add("dos", second);
  const std::vector<uint8_t> firstBefore = shelf.IssueFile("uno");

  std::vector<KeyPress> reading = kToFirstPage;
  // These five keys are used both from the shelf and in the reading alone, so that the two can be
  // compared frame by frame. The M sets the bookmark and the Esc leaves the issue.
  reading.insert(reading.end(), {kPageDown, 'M', kEsc});
  std::vector<KeyPress> keys = {kDown, kEnter};
  keys.insert(keys.end(), reading.begin(), reading.end());
  // This second Esc is read by the list and ends the run.
  keys.push_back(kEsc);
  const testing::RunResult result = shelf.Run(keys);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(shelf.told.empty());
  EXPECT_EQ(fs::current_path(), shelf.place.Path());  // back in the shelf's folder

  testing::IssueRun alone(second);
  alone.Run(reading);
  for (std::size_t k = 0; k < reading.size(); ++k) {
    // Down and Enter come before the reading, so its key k is key 2 + k of the shelf's run.
    EXPECT_EQ(shelf.device.FrameAtKey(2 + k), alone.device.FrameAtKey(k)) << "at key " << k;
  }
  // Opening an issue from the list may neither add a pause nor leave one out.
  EXPECT_EQ(shelf.device.Pauses().size(), alone.device.Pauses().size());
  // The bookmark saved in the issue read, as alone; the other untouched.
  EXPECT_EQ(shelf.IssueFile("dos"), alone.folder.ReadFile(std::string(kIssueFileName)));
  // Without this check the comparison above would also hold if neither run had saved a bookmark.
  EXPECT_NE(shelf.IssueFile("dos"), alone.issueFileBefore);
  EXPECT_EQ(shelf.IssueFile("uno"), firstBefore);

  // Back on the list, the highlight on the issue just read.
  const Frame& back = shelf.device.FrameAtKey(2 + reading.size());
  EXPECT_EQ(RowText(back, 1, 29, 50), " ESTANTERIA DE NUMEROS");
  EXPECT_EQ(Shelf::HighlightRow(back), 6);
  EXPECT_EQ(RowText(back, 24), std::string(80, ' '));
}

TEST(ShelfChooser, TheListScrolledStaysAsItWasAfterAReading) {
  Shelf shelf;
  for (int k = 1; k <= 18; ++k) {
    shelf.Add("n" + std::to_string(k),
              testing::SampleIssue(1, {1}, 0, "Numero " + std::to_string(k)));
  }
  // With 18 issues the largest top is 3, so End and Up leave 17 highlighted on row 5 + 17 - 3 =
  // 19. A list scrolled afresh from the top to reach 17 would have it on row 20, with Numero 2
  // first.
  std::vector<KeyPress> keys = {kEnd, kUp, kEnter};
  keys.insert(keys.end(), kToFirstPage.begin(), kToFirstPage.end());
  keys.insert(keys.end(), {kEsc, kEsc});
  shelf.Run(keys);
  EXPECT_TRUE(Shows(shelf.device.FrameAtKey(5), "Numero 17"));  // its page 1
  // The last key is the Esc read by the list, so this is the list as it came back.
  const Frame& back = shelf.device.FrameAtKey(keys.size() - 1);
  EXPECT_EQ(RowText(back, 5, 15, 22), "Numero 3");
  EXPECT_EQ(Shelf::HighlightRow(back), 19);
}

TEST(ShelfChooser, AReadingThatFailsEndsBackOnTheListAndTellsWhyAtTheEnd) {
  Shelf shelf;
  shelf.Add("a", testing::SampleIssue(2, {1}, 0, "Bueno"));
  shelf.Add("b", testing::SampleIssue(2, {1}, 0, "Roto"));
  fs::remove(shelf.place.Path() / "b" / std::string(kPagesFileName));
  // Down, Enter: the fatal message; a key ends that reading; Up clears the notice.
  const testing::RunResult result = shelf.Run({kDown, kEnter, 'x', kUp, kEsc});
  EXPECT_TRUE(result.ended);
  // The status of a failed reading does not become that of the shelf: the run ends with 0 and the
  // 2 is kept in told.
  EXPECT_EQ(result.status, 0);

  EXPECT_EQ(RowText(shelf.device.FrameAtKey(2), 10, 10, 61),
            " ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS ");
  const Frame& back = shelf.device.FrameAtKey(3);
  EXPECT_EQ(Shelf::HighlightRow(back), 6);
  const std::string notice("La lectura acabó con el código 2; el detalle, al salir"_cp);
  EXPECT_EQ(NoticeOn(back, notice), notice);
  EXPECT_EQ(back.At(NoticeColumn(notice), 24).attribute, kHighlight);
  // Up moves to "Bueno", which has no damage to report, so nothing takes the place of the cleared
  // notice.
  EXPECT_EQ(RowText(shelf.device.FrameAtKey(4), 24), std::string(80, ' '));

  ASSERT_EQ(shelf.told.size(), 1u);
  EXPECT_EQ(shelf.told[0].status, 2);
  // The folder's name goes in front of the reason, since the file names are the same in every
  // issue.
  EXPECT_EQ(shelf.told[0].reason, "b: PANTALLA.DAT: no such file");
  EXPECT_EQ(fs::current_path(), shelf.place.Path());
}

TEST(ShelfChooser, AReadingsRuntimeReportIsKeptForTheEnd) {
  Shelf shelf;
  shelf.Add("cortado", testing::SampleIssue(2, {1}, 0, "Cortado"));
  // Ten bytes short of two records: page 1 can be read whole, page 2 cannot.
  fs::resize_file(shelf.place.Path() / "cortado" / std::string(kPagesFileName),
                  2 * kPageRecordSize - 10);
  std::vector<KeyPress> keys = {kEnter};
  keys.insert(keys.end(), kToFirstPage.begin(), kToFirstPage.end());
  keys.insert(keys.end(), {kEnd, kEsc});  // the cut last page fails
  const testing::RunResult result = shelf.Run(keys);
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(shelf.told.size(), 1u);
  EXPECT_EQ(shelf.told[0].status, 100);
  // Searching back from position 0 can match only at the very start, so this asks for the prefix
  // and leaves the rest of the report open.
  EXPECT_EQ(shelf.told[0].report.rfind("Runtime error 100 at ", 0), 0u) << shelf.told[0].report;
  EXPECT_TRUE(shelf.told[0].reason.empty() || shelf.told[0].reason.starts_with("cortado: "))
      << shelf.told[0].reason;
  // The failure ends the reading without waiting for a key, so the closing Esc is already read by
  // the list.
  EXPECT_EQ(Shelf::HighlightRow(shelf.device.FrameAtKey(keys.size() - 1)), 5);
}

TEST(ShelfChooser, AFolderGoneSinceTheListingIsNotOpened) {
  Shelf shelf;
  shelf.Add("a", testing::SampleIssue(2, {1}, 0, "Uno"));
  shelf.Add("b", testing::SampleIssue(2, {1}, 0, "Dos"));
  const std::vector<ShelfIssue> issues = IssuesToChoose(shelf.place.Path());
  fs::remove_all(shelf.place.Path() / "b");  // "Dos", listed first
  const testing::RunResult result = shelf.RunOver(issues, {kEnter, kEsc});
  EXPECT_EQ(result.status, 0);
  // No reading begins, so the key after Enter belongs to the list again.
  const Frame& back = shelf.device.FrameAtKey(1);
  EXPECT_EQ(Shelf::HighlightRow(back), 5);
  const std::string notice("No se puede abrir la carpeta de ese número"_cp);
  EXPECT_EQ(NoticeOn(back, notice), notice);
  ASSERT_EQ(shelf.told.size(), 1u);
  // The failure to enter the folder is told in the same way as a failed reading, with the folder's
  // name and the system's own message.
  EXPECT_EQ(shelf.told[0].reason, "b: No such file or directory");
  EXPECT_EQ(fs::current_path(), shelf.place.Path());
}

// The scripted device, with a signal met at the n-th key read.
class SignalledDevice : public ConsoleDevice {
 public:
  SignalledDevice(std::vector<KeyPress> keys, std::size_t signalAt)
      : device_(std::move(keys)), left_(signalAt) {}
  void Present(const Frame& frame) override { device_.Present(frame); }
  KeyPress ReadKey() override {
    // left_ is the number of keys still to be given: with signalAt 5, five reads pass and the
    // sixth throws. The decrement then wraps round past zero, so later reads go through to the
    // scripted device. WaitForKey is passed on without being counted. 15 is SIGTERM.
    if (left_-- == 0) throw TerminalSignal{15};
    return device_.ReadKey();
  }
  void WaitForKey() override { device_.WaitForKey(); }
  bool KeyAvailable() override { return device_.KeyAvailable(); }
  void Pause(uint16_t milliseconds) override { device_.Pause(milliseconds); }
  void Beep() override { device_.Beep(); }
  uint8_t VideoMode() override { return device_.VideoMode(); }

 private:
  ScriptedDevice device_;
  std::size_t left_;
};

TEST(ShelfChooser, ASignalDuringAReadingEndsAllWithTheBookmarkSaved) {
  Shelf shelf;
  shelf.Add("a", testing::SampleIssue(3, {1}, 0, "Uno"));
  std::vector<KeyPress> keys = {kEnter};
  keys.insert(keys.end(), kToFirstPage.begin(), kToFirstPage.end());
  keys.insert(keys.end(), {kPageDown, 'M'});
  // The signal comes at the read after the last key, so the M has already been handled by then.
  SignalledDevice device(keys, keys.size());
  std::vector<ProgramExit> told;
  // The signal passes through RunShelf to the caller; it is not taken for a failed reading, so
  // told stays empty.
  EXPECT_THROW(RunShelf(device, IssuesToChoose(shelf.place.Path()), told), TerminalSignal);
  EXPECT_TRUE(told.empty());
  const std::vector<uint8_t> bytes = shelf.IssueFile("a");
  // The span below has a fixed length, so the file must have exactly that size before it is built;
  // the ASSERT ends the test otherwise.
  ASSERT_EQ(bytes.size(), kIssueRecordSize);
  EXPECT_EQ(DecodeIssue(std::span<const uint8_t, kIssueRecordSize>(bytes.data(), kIssueRecordSize))
                .markedPage,
            2);
}

// The bytes of an issue's three files, by their names.
std::map<std::string, std::string> FileBytes(const Issue& issue, const std::string& folder) {
  const IssueFileBytes files = EncodeIssue(issue);
  // Built from a range and not from a C string, so zero bytes in the data are kept.
  const auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  return {{folder + "/PANTALLA.DAT", text(files.pages)},
          {folder + "/titulos.DAT", text(files.contents)},
          {folder + "/VARIAS.DAT", text(files.issue)}};
}

TEST(ShelfChooser, AnImageOfTwoIssuesIsAShelfItsBookmarksInTheStore) {
  Shelf shelf;
  // Bookmarks of a packed issue go to the "lector" folder under this one, because the image itself
  // is left as it is. It is set before the run so that the marks land inside the test's own
  // folder.
  const testing::ScopedVariable store("XDG_STATE_HOME", shelf.place.Path().c_str());
  std::map<std::string, std::string> files =
      FileBytes(testing::SampleIssue(3, {1}, 0, "Numero 1"), "N1");
  // The two maps have different folders in their keys, so all three entries move over; merge
  // leaves behind those whose key is already present.
  files.merge(FileBytes(testing::SampleIssue(5, {1}, 0, "Numero 2"), "N2"));
  const fs::path image = testing::MtoolsImage(shelf.place, "-f 1440", files);
  const std::vector<uint8_t> before = shelf.place.ReadFile("disk.img");
  const std::vector<ShelfIssue> issues = PackedIssues(image);
  ASSERT_EQ(issues.size(), 2u);
  // Down and three Enters lead to page 1 of the second issue, M marks it, the first Esc goes back
  // to the list and the second ends the run.
  const testing::RunResult result =
      shelf.RunOver(issues, {kDown, kEnter, kEnter, kEnter, 'M', kEsc, kEsc});
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(shelf.told.empty());
  EXPECT_EQ(RowText(shelf.device.FrameAtKey(0), 6, 14, 67),
            ListRow("Numero 2", std::string("5 págs."_cp)));
  EXPECT_EQ(testing::IssueRun::HeaderNumber(shelf.device.FrameAtKey(4)), "1");
  EXPECT_EQ(Shelf::HighlightRow(shelf.device.FrameAtKey(6)), 6);
  EXPECT_EQ(shelf.place.ReadFile("disk.img"), before);
  const IssueFiles second = ReadPackedIssue(issues[1]);
  // The key is made from the bytes of the issue, not from its place, so reading the files again
  // from the unchanged image finds the same mark.
  EXPECT_EQ(StoredMark(shelf.place.Path() / "lector", MarkKey(IssueBytesInOrder(second))), 1);
}

TEST(IssuesToChoose, OnlyAFolderOfIssueFoldersIsAShelf) {
  testing::TempFolder place;
  const fs::path root = place.Path();
  const auto issueIn = [&](const fs::path& folder) {
    fs::create_directories(folder);
    WriteIssue(folder, testing::SampleIssue(1));
  };
  fs::create_directories(root / "empty");
  issueIn(root / "shelf" / "one");
  issueIn(root / "shelf" / "two");
  fs::create_directories(root / "shelf" / "not an issue");
  // An issue folder with issues inside is still an issue.
  issueIn(root / "issue");
  issueIn(root / "issue" / "inner");
  // One file of an issue is enough to be read as a (damaged) issue.
  fs::create_directories(root / "damaged");
  // A lower-case name and three bytes will do: neither the spelling nor the contents have to be
  // right for the folder to count as an issue.
  place.WriteFile("damaged/titulos.dat", {1, 2, 3});
  issueIn(root / "damaged" / "inner");

  EXPECT_EQ(IssuesToChoose(root / "shelf").size(), 2u);
  EXPECT_TRUE(IssuesToChoose(root / "empty").empty());
  // This folder does hold an issue in "inner", so the empty result comes from its own files being
  // looked at first.
  EXPECT_TRUE(IssuesToChoose(root / "issue").empty());
  EXPECT_TRUE(IssuesToChoose(root / "damaged").empty());
  // A folder that does not exist gives an empty list like the others, not an exception.
  EXPECT_TRUE(IssuesToChoose(root / "nowhere").empty());
}

}  // namespace
}  // namespace lector
