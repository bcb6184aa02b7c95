#include "reader/contents_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/scripted_device.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::literals;
using testing::RowText;
using testing::RunToEnd;

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr KeyPress kUp = KeyPress::Extended(scan_code::kUp);
constexpr KeyPress kDown = KeyPress::Extended(scan_code::kDown);
constexpr KeyPress kPageDown = KeyPress::Extended(scan_code::kPageDown);

constexpr uint8_t kNormal = 0x1F;
constexpr uint8_t kHighlight = 0x1E;
constexpr uint8_t kBar = 0x74;
constexpr uint8_t kDescription = 0x12;  // green on the normal blue

// The list window: screen columns 15 to 67, rows 5 to 20.
constexpr int kListLeft = 15;
constexpr int kListRight = 67;
constexpr int kListTop = 5;
constexpr int kListRows = 16;

// Entry k: "Seccion k" by "Autor k", starting at page k.
void FillEntries(ReaderState& state, int count, int16_t pageCount = 200) {
  state.entryCount = static_cast<int16_t>(count);
  state.pageCount = pageCount;
  for (int k = 1; k <= count; ++k) {
    ContentsEntry& entry = state.Entry(k);
    entry.title.Assign("Seccion " + std::to_string(k));
    entry.author.Assign("Autor " + std::to_string(k));
    entry.description.Assign("Descripcion " + std::to_string(k));
    entry.startPage = static_cast<int16_t>(k);
  }
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The 16 rows of the list window, trailing blanks cut.
std::vector<std::string> ListRows(const Frame& frame) {
  std::vector<std::string> rows;
  for (int row = kListTop; row < kListTop + kListRows; ++row) {
    rows.push_back(RightTrimmed(RowText(frame, row, kListLeft, kListRight)));
  }
  return rows;
}

// At namespace scope: clang 14 crashes on this literal inside the loop of a test below.
constexpr auto kPageWord = "Página "_cp;

std::string TitleLine(int k) {
  return std::string(kPageWord) + std::to_string(k) + ".- Seccion " + std::to_string(k);
}

// How the window shows four entries of one-row lines from entry k; rows past the last of the
// entries are filler rows, shown empty.
std::vector<std::string> Batch(int k, int entries) {
  std::vector<std::string> rows;
  for (int i = k; i < k + 4; ++i) {
    if (i <= entries) {
      rows.push_back(TitleLine(i));
      rows.push_back("por Autor " + std::to_string(i));
      rows.push_back("Descripcion " + std::to_string(i));
    } else {
      rows.insert(rows.end(), 3, "");
    }
    rows.push_back("");
  }
  return rows;
}

// A contents screen on a scripted device; Show says whether the screen returned.
struct Screen {
  explicit Screen(std::vector<KeyPress> keys, uint8_t videoMode = 3)
      : device(std::move(keys), videoMode), console(device) {}
  bool Show(ReaderState& state) {
    bool returned = false;
    result = RunToEnd(console, [&] {
      ShowContents(console, state);
      returned = true;
    });
    return returned;
  }
  ScriptedDevice device;
  Console console;
  testing::RunResult result;
};

// Opens the screen on the keys, which must close it.
void Open(ScriptedDevice& device, ReaderState& state) {
  Console console(device);
  bool returned = false;
  RunToEnd(console, [&] {
    ShowContents(console, state);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(device.KeysLeft(), 0u);
}

// What the closing leaves: the reading screen's empty bars and its key line.
void ExpectReadingFrame(const Frame& frame) {
  EXPECT_EQ(RowText(frame, 1), std::string(80, ' '));
  EXPECT_EQ(frame.At(40, 1).attribute, kBar);
  EXPECT_EQ(RowText(frame, 25, 6, 73),
            std::string("A:Ayuda   P:Página   S:Sumario   M:Marcar   V:Va a marca   Esc:Salir"_cp));
  EXPECT_EQ(frame.At(6, 25).attribute, kBar);
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(RowText(frame, row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_EQ(frame.At(40, 12).attribute, kHighlight);
}

TEST(ContentsScreen, DrawsTheFrameTheKeysAndTheFirstBatch) {
  ReaderState state;
  FillEntries(state, 8);
  ScriptedDevice device({kEnter});
  Open(device, state);
  const Frame& frame = device.FrameAtKey(0);

  EXPECT_EQ(RowText(frame, 1, 25, 54), " SUMARIO GENERAL DE CONTENIDOS");
  EXPECT_EQ(frame.At(25, 1).attribute, kBar);
  EXPECT_EQ(frame.At(54, 1).attribute, kBar);
  EXPECT_EQ(
      RowText(frame, 25, 5, 78),
      std::string("P:Página    M:Marcar    V:Va a marca    Esc:Salir    Av pag:Primera página"_cp));
  EXPECT_EQ(frame.At(78, 25).attribute, kBar);

  // The double frame in normal colours, with its single rule at row 21.
  EXPECT_EQ(frame.At(12, 3), (Cell{0xC9, kNormal}));
  EXPECT_EQ(frame.At(69, 3), (Cell{0xBB, kNormal}));
  EXPECT_EQ(frame.At(12, 23), (Cell{0xC8, kNormal}));
  EXPECT_EQ(frame.At(69, 23), (Cell{0xBC, kNormal}));
  EXPECT_EQ(frame.At(40, 3), (Cell{0xCD, kNormal}));
  EXPECT_EQ(frame.At(12, 10), (Cell{0xBA, kNormal}));
  EXPECT_EQ(RowText(frame, 21, 12, 69), "\xC7" + std::string(56, '\xC4') + "\xB6");
  EXPECT_EQ(frame.At(40, 21).attribute, kNormal);

  // The list keys on row 22: black arrows, the words in bar colours.
  EXPECT_EQ(frame.At(17, 22), (Cell{24, 0x70}));
  EXPECT_EQ(RowText(frame, 22, 18, 38), " ENTRADAS ANTERIORES ");
  EXPECT_EQ(frame.At(18, 22).attribute, kBar);
  EXPECT_EQ(RowText(frame, 22, 43, 63), " ENTRADAS SIGUIENTES ");
  EXPECT_EQ(frame.At(63, 22).attribute, kBar);
  EXPECT_EQ(frame.At(64, 22), (Cell{25, 0x70}));
  EXPECT_EQ(frame.At(39, 22), (Cell{' ', kHighlight}));

  // The first batch, its last line end scrolled once; the cursor waits on the bottom row.
  EXPECT_EQ(ListRows(frame), Batch(1, 8));
  EXPECT_EQ(frame.cursorColumn, kListLeft);
  EXPECT_EQ(frame.cursorRow, 20);
  EXPECT_EQ(frame.At(15, 5), (Cell{'P', kHighlight}));
  EXPECT_EQ(frame.At(22, 5), (Cell{'1', kHighlight}));  // "Página 1"
  EXPECT_EQ(frame.At(23, 5), (Cell{'.', kNormal}));
  EXPECT_EQ(frame.At(15, 6), (Cell{'p', kNormal}));
  EXPECT_EQ(frame.At(15, 7), (Cell{'D', kDescription}));
  // The inside of the box outside the window stays as the clear left it.
  EXPECT_EQ(frame.At(13, 4), (Cell{' ', kHighlight}));
  EXPECT_EQ(frame.At(68, 20), (Cell{' ', kHighlight}));
}

TEST(ContentsScreen, MonochromeShowsTheSameScreenInItsColours) {
  ReaderState state;
  FillEntries(state, 4);
  ScriptedDevice device({kEnter});
  device.SetVideoMode(7);
  Open(device, state);
  const Frame& frame = device.FrameAtKey(0);
  EXPECT_EQ(frame.At(25, 1).attribute, 0x70);
  EXPECT_EQ(frame.At(12, 3), (Cell{0xC9, 0x07}));
  EXPECT_EQ(frame.At(17, 22), (Cell{24, 0x70}));
  EXPECT_EQ(frame.At(15, 5), (Cell{'P', 0x0F}));
  EXPECT_EQ(frame.At(23, 5), (Cell{'.', 0x07}));
  EXPECT_EQ(frame.At(15, 7), (Cell{'D', 0x02}));
}

TEST(ContentsScreen, FiveEntriesEndInThreeFillerRows) {
  ReaderState state;
  FillEntries(state, 5);
  state.Entry(9).title.Assign("untouched");
  state.Entry(6).title.Assign("old text");
  state.Entry(6).startPage = 3;
  ScriptedDevice device({kDown, kDown, kEnter});
  Open(device, state);

  EXPECT_EQ(ListRows(device.FrameAtKey(1)), Batch(5, 5));
  EXPECT_EQ(ListRows(device.FrameAtKey(2)), Batch(5, 5));  // Down on the last batch
  ASSERT_EQ(device.Beeps().size(), 1u);
  EXPECT_EQ(ListRows(device.Frames().at(device.Beeps()[0].afterFrame - 1)), Batch(5, 5));

  EXPECT_EQ(state.entryCount, 5);
  for (int k = 6; k <= 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(state.Entry(k).title.Text(), "");
    EXPECT_EQ(state.Entry(k).author.Text(), "");
    EXPECT_EQ(state.Entry(k).description.Text(), "");
    EXPECT_EQ(state.Entry(k).startPage, -1);
  }
  EXPECT_EQ(state.Entry(9).title.Text(), "untouched");
  EXPECT_EQ(state.currentPage, 1);
}

TEST(ContentsScreen, EightEntriesMakeTwoBatchesThatRollInFromTheBottom) {
  ReaderState state;
  FillEntries(state, 8);
  ScriptedDevice device({kUp, kDown, kDown, kUp, kEnter});
  Open(device, state);

  EXPECT_EQ(ListRows(device.FrameAtKey(1)), Batch(1, 8));  // Up on the first batch
  EXPECT_EQ(ListRows(device.FrameAtKey(2)), Batch(5, 8));
  EXPECT_EQ(ListRows(device.FrameAtKey(3)), Batch(5, 8));  // Down on the last batch
  EXPECT_EQ(ListRows(device.FrameAtKey(4)), Batch(1, 8));
  EXPECT_EQ(device.FrameAtKey(2).cursorRow, 20);
  EXPECT_EQ(device.FrameAtKey(2).cursorColumn, kListLeft);
  EXPECT_EQ(device.Beeps().size(), 2u);
  // A rolled-in batch takes the colours of the first one.
  EXPECT_EQ(device.FrameAtKey(2).At(15, 5), (Cell{'P', kHighlight}));
  EXPECT_EQ(device.FrameAtKey(2).At(15, 7), (Cell{'D', kDescription}));
}

TEST(ContentsScreen, AHundredEntriesMakeTwentyFiveBatches) {
  ReaderState state;
  FillEntries(state, 100);
  std::vector<KeyPress> keys(25, kDown);
  keys.push_back(kEnter);
  ScriptedDevice device(keys);
  Open(device, state);
  EXPECT_EQ(ListRows(device.FrameAtKey(24)), Batch(97, 100));
  EXPECT_EQ(ListRows(device.FrameAtKey(25)), Batch(97, 100));
  EXPECT_EQ(device.Beeps().size(), 1u);
  EXPECT_EQ(state.Entry(100).title.Text(), "Seccion 100");
  EXPECT_EQ(state.Entry(100).startPage, 100);
}

TEST(ContentsScreen, NoEntriesShowFourEmptyRows) {
  ReaderState state;
  state.pageCount = 5;
  ScriptedDevice device({kDown, kUp, kEnter});
  Open(device, state);
  EXPECT_EQ(ListRows(device.FrameAtKey(0)), std::vector<std::string>(16, ""));
  EXPECT_EQ(device.Beeps().size(), 2u);
  EXPECT_EQ(state.Entry(1).startPage, 0);
  EXPECT_EQ(state.currentPage, 1);
}

TEST(ContentsScreen, AnEntryWithoutAPageShowsOnlyItsTexts) {
  ReaderState state;
  FillEntries(state, 4);
  state.Entry(2).startPage = 0;
  state.Entry(3).startPage = -5;
  ScriptedDevice device({kEnter});
  Open(device, state);
  std::vector<std::string> expected = Batch(1, 4);
  expected[4] = "Seccion 2";
  expected[5] = "Autor 2";
  expected[8] = "Seccion 3";
  expected[9] = "Autor 3";
  EXPECT_EQ(ListRows(device.FrameAtKey(0)), expected);
  EXPECT_EQ(device.FrameAtKey(0).At(15, 9), (Cell{'S', kNormal}));
}

// "Página 1.- " takes 11 characters: a 41-character title fills 52 columns, a 42-character one
// all 53, which wraps to an empty second row and pushes the batch up by one.
TEST(ContentsScreen, ATitleLineOfTheWindowsWidthTakesTwoRows) {
  for (const int titleLength : {41, 42}) {
    SCOPED_TRACE(titleLength);
    ReaderState state;
    FillEntries(state, 8);
    const std::string title(static_cast<std::size_t>(titleLength), 'T');
    state.Entry(1).title.Assign(title);
    state.Entry(5).title.Assign(title);
    ScriptedDevice device({kDown, kEnter});
    Open(device, state);
    for (const std::size_t key : {0u, 1u}) {
      SCOPED_TRACE(key);
      std::vector<std::string> expected = Batch(key == 0 ? 1 : 5, 8);
      const std::string line = std::string(kPageWord) + (key == 0 ? "1" : "5") + ".- " + title;
      // At 53 characters the title row leaves the window; its empty second row is on top.
      expected[0] = titleLength == 41 ? line : "";
      EXPECT_EQ(ListRows(device.FrameAtKey(key)), expected);
    }
  }
}

struct RefusedCase {
  std::vector<KeyPress> typed;
  std::size_t beeps;
};

TEST(ContentsScreen, GoToFieldRefusesPagesOutsideTheIssue) {
  const std::vector<RefusedCase> cases = {
      {{kEnter}, 1},      {{'0', kEnter}, 1}, {{'1', '1', kEnter}, 1},
      {{'x', kEnter}, 2}, {{8, kEnter}, 2},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.typed.size() * 10 + c.beeps);
    ReaderState state;
    FillEntries(state, 8, 10);
    std::vector<KeyPress> keys = {'P'};
    keys.insert(keys.end(), c.typed.begin(), c.typed.end());
    keys.insert(keys.end(), {kDown, kEnter});
    Screen screen(keys);
    ASSERT_TRUE(screen.Show(state));

    const Frame& field = screen.device.FrameAtKey(1);
    EXPECT_EQ(RowText(field, 24, 5, 22), "Ir a Pagina [    ]");
    EXPECT_EQ(field.At(5, 24).attribute, kBar);
    EXPECT_EQ(field.At(17, 24).attribute, kBar);
    EXPECT_EQ(field.cursorColumn, 18);
    EXPECT_EQ(field.cursorRow, 24);

    // Back in the list: row 24 empty in normal colours, the batch unchanged, and the cursor
    // at the start of the bottom row so that the next batch rolls in cleanly.
    const Frame& back = screen.device.FrameAtKey(1 + c.typed.size());
    EXPECT_EQ(RowText(back, 24), std::string(80, ' '));
    EXPECT_EQ(back.At(1, 24).attribute, kNormal);
    EXPECT_EQ(back.At(80, 24).attribute, kNormal);
    EXPECT_EQ(ListRows(back), Batch(1, 8));
    EXPECT_EQ(back.cursorColumn, kListLeft);
    EXPECT_EQ(back.cursorRow, 20);
    EXPECT_EQ(ListRows(screen.device.FrameAtKey(2 + c.typed.size())), Batch(5, 8));

    EXPECT_EQ(screen.device.Beeps().size(), c.beeps);
    EXPECT_EQ(state.currentPage, 1);
  }
}

TEST(ContentsScreen, GoToFieldTakesAPageOfTheIssue) {
  const std::vector<std::pair<std::vector<KeyPress>, int16_t>> cases = {
      {{'1'}, 1}, {{'1', '0'}, 10}, {{'0', '0', '3'}, 3}};
  for (const auto& [digits, page] : cases) {
    SCOPED_TRACE(page);
    ReaderState state;
    FillEntries(state, 8, 10);
    std::vector<KeyPress> keys = {'p'};
    keys.insert(keys.end(), digits.begin(), digits.end());
    keys.push_back(kEnter);
    Screen screen(keys);
    ASSERT_TRUE(screen.Show(state));
    EXPECT_EQ(state.currentPage, page);
    EXPECT_TRUE(screen.device.Beeps().empty());
    ExpectReadingFrame(screen.device.LastFrame());
    EXPECT_EQ(screen.console.TextAttribute(), kNormal);
  }
}

TEST(ContentsScreen, EnterAndPageDownContinueAtTheFirstPage) {
  for (const KeyPress key : {KeyPress(kEnter), kPageDown}) {
    SCOPED_TRACE(key.scanCode);
    ReaderState state;
    FillEntries(state, 8, 10);
    state.currentPage = 5;
    state.markedPage = 7;
    Screen screen({kDown, key});
    ASSERT_TRUE(screen.Show(state));
    EXPECT_EQ(state.currentPage, 1);
    EXPECT_EQ(state.markedPage, 7);
    ExpectReadingFrame(screen.device.LastFrame());
    EXPECT_EQ(screen.console.TextAttribute(), kNormal);
  }
}

TEST(ContentsScreen, KeysWithoutAMeaningHereChangeNothing) {
  ReaderState state;
  FillEntries(state, 8, 10);
  state.markedPage = 7;
  // A, S, blank, PgUp, Home, End, Left, Right: the scan code after a 0 is never a letter here.
  const std::vector<KeyPress> ignored = {'A',
                                         'S',
                                         ' ',
                                         KeyPress::Extended(scan_code::kPageUp),
                                         KeyPress::Extended(scan_code::kHome),
                                         KeyPress::Extended(scan_code::kEnd),
                                         KeyPress::Extended(scan_code::kLeft),
                                         KeyPress::Extended(scan_code::kRight),
                                         KeyPress::Extended(25)};
  std::vector<KeyPress> keys = {kDown};
  keys.insert(keys.end(), ignored.begin(), ignored.end());
  keys.push_back(kEnter);
  Screen screen(keys);
  ASSERT_TRUE(screen.Show(state));
  for (std::size_t k = 1; k <= ignored.size() + 1; ++k) {
    EXPECT_EQ(ListRows(screen.device.FrameAtKey(k)), Batch(5, 8)) << "key " << k;
  }
  EXPECT_TRUE(screen.device.Beeps().empty());
  EXPECT_EQ(state.markedPage, 7);
  EXPECT_EQ(state.currentPage, 1);
}

TEST(ContentsScreen, MarkClearsTheBookmarkAndGoToMarkThenBeeps) {
  ReaderState state;
  FillEntries(state, 8, 10);
  state.markedPage = 7;
  state.currentPage = 4;  // the page the contents were opened from, which M does not mark
  Screen screen({'M', 'V', 'v', kEnter});
  ASSERT_TRUE(screen.Show(state));
  EXPECT_EQ(state.markedPage, 0);
  EXPECT_EQ(state.currentPage, 1);
  EXPECT_EQ(screen.device.Beeps().size(), 2u);
  // M changes nothing on the screen.
  EXPECT_EQ(screen.device.FrameAtKey(1).cells, screen.device.FrameAtKey(0).cells);
}

TEST(ContentsScreen, GoToMarkTakesTheBookmarkUnchecked) {
  for (const int16_t mark : {int16_t{3}, int16_t{99}}) {
    ReaderState state;
    FillEntries(state, 8, 10);
    state.markedPage = mark;
    Screen screen({'v'});
    ASSERT_TRUE(screen.Show(state));
    EXPECT_EQ(state.currentPage, mark);
    EXPECT_EQ(state.markedPage, mark);
    EXPECT_TRUE(screen.device.Beeps().empty());
  }
}

// A key that ended an earlier wait leaves its scan code, which is read here as a first code.
TEST(ContentsScreen, APendingScanCodeIsTheFirstKey) {
  struct PendingCase {
    uint8_t scanCode;
    std::vector<KeyPress> then;
    int16_t page;
    int16_t mark;
  };
  const std::vector<PendingCase> cases = {
      {80, {'3', kEnter}, 3, 7},  // Down: as P, the go-to field
      {77, {kEnter}, 1, 0},       // Right: as M, the mark cleared
      {72, {'v'}, 7, 7},          // Up: nothing
      {81, {'v'}, 7, 7},          // PgDn: nothing
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.scanCode);
    ReaderState state;
    FillEntries(state, 8, 10);
    state.markedPage = 7;
    std::vector<KeyPress> keys = {KeyPress::Extended(c.scanCode)};
    keys.insert(keys.end(), c.then.begin(), c.then.end());
    Screen screen(keys);
    ASSERT_EQ(screen.console.ReadKeyCode(), 0);
    ASSERT_TRUE(screen.Show(state));
    EXPECT_EQ(state.currentPage, c.page);
    EXPECT_EQ(state.markedPage, c.mark);
    EXPECT_TRUE(screen.device.Beeps().empty());
    EXPECT_EQ(screen.device.KeysLeft(), 0u);
  }
}

TEST(ContentsScreen, EscLeavesTheReaderAndSavesAClearedMark) {
  testing::TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), testing::SampleIssue(10, {1, 4, 7}, 4)), "");
  ReaderState state;
  LoadMagazine(state);
  Screen screen({'m', kEsc});
  EXPECT_FALSE(screen.Show(state));
  EXPECT_TRUE(screen.result.ended);
  EXPECT_EQ(screen.result.status, 0);
  const std::vector<uint8_t> issue = folder.ReadFile("VARIAS.DAT");
  ASSERT_EQ(issue.size(), 79u);
  EXPECT_EQ(issue[77], 0);
  EXPECT_EQ(issue[78], 0);
  // The whole screen cleared on black, in the green the list wrote last.
  const Frame& last = screen.device.LastFrame();
  EXPECT_EQ(last.At(1, 1), (Cell{' ', 0x02}));
  EXPECT_EQ(last.At(80, 25), (Cell{' ', 0x02}));
}

// A message on leaving is placed in the list window, which is still the active one.
TEST(ContentsScreen, EscLeavesFromTheListWindow) {
  testing::TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), testing::SampleIssue(10, {1, 4, 7})), "");
  testing::FailingSystemCalls calls;
  ReaderState state(calls);
  LoadMagazine(state);
  calls.FailNext(testing::Call::kClose, EROFS);
  Screen screen({kEsc});
  EXPECT_FALSE(screen.Show(state));
  EXPECT_TRUE(screen.result.ended);
  EXPECT_EQ(screen.result.status, 0);
  ASSERT_FALSE(screen.device.Pauses().empty());
  const Frame& message = screen.device.Frames().at(screen.device.Pauses()[0].afterFrame - 1);
  EXPECT_EQ(RowText(message, 16, 33, 67), "DISCO PROTEGIDO. NO PUEDO ESCRIBIR ");
  EXPECT_EQ(RowText(message, 17, 15, 20), "EN EL.");
  EXPECT_EQ(message.At(33, 16).attribute, kDescription);
}

}  // namespace
}  // namespace lector
