/*
 * Tests Console against a ScriptedDevice, which supplies the keys and records the frames, beeps
 * and pauses it is given. The parameterized suites set a window and a cursor, make one call and
 * compare the cells, cursor or attribute with a table of cases. The later tests follow longer
 * sequences: clearing, line ends, when a frame is presented and how keys without a character are
 * read. Cursor positions count from the window's corner and cells from the screen's, both from 1,
 * so many checks convert between the two.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/scripted_device.h"
#include "support/case_name.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

// Edges in screen coordinates, all four inside the window. The values are not checked here, so a
// case can hold one that SetWindow must refuse, such as column 0 or 81.
struct Window {
  uint8_t x1, y1, x2, y2;
};
constexpr Window kWholeScreen{1, 1, 80, 25};

using testing::CaseName;

class ConsoleTest : public ::testing::Test {
 protected:
  // Takes screen coordinates, whatever window is in force.
  const Cell& At(int column, int row) const { return console.Screen().At(column, row); }
  std::string Row(int row, int from = 1, int to = 80) const {
    return testing::RowText(console.Screen(), row, from, to);
  }
  // Every cell but the bottom-right one gets its row's letter, 'A' for row 1, in 0x07.
  void FillWithRowLetters() {
    // The window is reset first, as the cursor and the wrapping both go by it. The caller is left
    // with the whole screen as window and has to set its own afterwards.
    console.SetWindow(1, 1, 80, 25);
    console.MoveCursor(1, 1);
    for (int row = 1; row <= 25; ++row) {
      // 80 letters fill a row and wrap to the start of the next, so no line end is written. Row 25
      // gets 79, because a glyph in its last cell would scroll the screen and lose the row of 'A'.
      console.WriteText(std::string(row < 25 ? 80 : 79, static_cast<char>('A' + row - 1)));
    }
  }

  // The device must be declared before the console, which is constructed with it: members are
  // built in order of declaration and destroyed in reverse.
  ScriptedDevice device;
  Console console{device};
};

TEST_F(ConsoleTest, StartsWithWholeScreenWindowOfBlanksInLightGrey) {
  EXPECT_EQ(console.TextAttribute(), 0x07);
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
  // The parentheses around the Cell are needed, as the preprocessor would otherwise split the
  // macro's arguments at the comma inside the braces.
  for (const Cell& cell : console.Screen().cells) ASSERT_EQ(cell, (Cell{' ', 0x07}));
  // The window is the whole screen: its far corner can be reached.
  console.MoveCursor(80, 25);
  EXPECT_EQ(console.WhereX(), 80);
  EXPECT_EQ(console.WhereY(), 25);
  // Neither construction nor moving the cursor presents a frame.
  EXPECT_TRUE(device.Frames().empty());
}

// One text written from one position. The checks need a text that leaves the window's far corner
// unwritten or scrolled away, and that does not reach the row that ends up on top.
struct WrapCase {
  const char* name;
  Window window;
  uint8_t x, y;  // in the window
  std::string text;
  int scrolls;
  int endX, endY;  // in the window
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleWrapTest : public ConsoleTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ConsoleWrapTest, WrapsAndScrollsOnlyTheWindow) {
  const WrapCase& c = GetParam();
  FillWithRowLetters();
  // A copy, so that it keeps the screen as it was while the console goes on writing.
  const Frame before = console.Screen();
  console.SetWindow(c.window.x1, c.window.y1, c.window.x2, c.window.y2);
  console.MoveCursor(c.x, c.y);
  // Background 1 and foreground 14 make 0x1E, which differs from the fill's 0x07, so a blank
  // brought in by a scroll can be told from one that was there before.
  console.SetBackground(1);
  console.SetForeground(14);
  console.WriteText(c.text);

  EXPECT_EQ(console.WhereX(), c.endX);
  EXPECT_EQ(console.WhereY(), c.endY);
  const Frame& after = console.Screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= c.window.x1 && column <= c.window.x2 && row >= c.window.y1 &&
                          row <= c.window.y2;
      if (!inside) {
        ASSERT_EQ(after.At(column, row), before.At(column, row)) << column << "," << row;
      }
    }
  }
  // The top row of the window now holds what was c.scrolls rows below it.
  for (int column = c.window.x1; column <= c.window.x2; ++column) {
    // In the small window with two scrolls, screen row 5 must hold the letters of row 7, 'G'.
    EXPECT_EQ(after.At(column, c.window.y1), before.At(column, c.window.y1 + c.scrolls))
        << "column " << column;
  }
  // A scroll brings in a blank row in the attribute in force; without one the far corner of
  // the window keeps what it held.
  const Cell& corner = after.At(c.window.x2, c.window.y2);
  if (c.scrolls > 0) {
    EXPECT_EQ(corner, (Cell{' ', 0x1E}));
  } else {
    EXPECT_EQ(corner, before.At(c.window.x2, c.window.y2));
  }
}

const Window kSmall{10, 5, 20, 8};  // 11 columns, 4 rows

// The wrap happens as soon as the last column is written, not when the next glyph comes. So 80
// characters from the bottom left already scroll and leave the cursor at column 1, and the 81st
// just moves it to 2. 160 characters from row 24 fill that row, wrap to row 25 without a scroll,
// fill it too and scroll once. A line feed keeps its column, so it ends at column 5 where it began
// at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleWrapTest,
    ::testing::Values(
        WrapCase{"RowOf79FromBottomLeftStaysOnRow", kWholeScreen, 1, 25, std::string(79, 'x'), 0,
                 80, 25},
        WrapCase{"RowOf80FromBottomLeftScrollsOnce", kWholeScreen, 1, 25, std::string(80, 'x'), 1,
                 1, 25},
        WrapCase{"RowOf81FromBottomLeftScrollsOnce", kWholeScreen, 1, 25, std::string(81, 'x'), 1,
                 2, 25},
        WrapCase{"RowOf80FromRow24WrapsWithoutScroll", kWholeScreen, 1, 24, std::string(80, 'x'), 0,
                 1, 25},
        WrapCase{"TwoRowsFromRow24ScrollOnce", kWholeScreen, 1, 24, std::string(160, 'x'), 1, 1,
                 25},
        WrapCase{"BottomRightCellScrolls", kWholeScreen, 80, 25, "x", 1, 1, 25},
        WrapCase{"LineFeedOnBottomRowScrolls", kWholeScreen, 5, 25, "\n", 1, 5, 25},
        WrapCase{"LineFeedAboveBottomMovesDown", kWholeScreen, 5, 24, "\n", 0, 5, 25},
        WrapCase{"CarriageReturnLineFeedOnBottomRow", kWholeScreen, 5, 25, "\r\n", 1, 1, 25},
        WrapCase{"SmallWindowBottomRightCellScrollsOnlyIt", kSmall, 11, 4, "x", 1, 1, 4},
        WrapCase{"SmallWindowWrapsAtItsRightEdge", kSmall, 10, 3, "xx", 0, 1, 4},
        WrapCase{"SmallWindowFullBottomRowScrolls", kSmall, 1, 4, std::string(11, 'x'), 1, 1, 4},
        WrapCase{"SmallWindowTwoRowsFromBottomScrollTwice", kSmall, 1, 4, std::string(22, 'x'), 2,
                 1, 4},
        WrapCase{"SmallWindowLineFeedOnBottomRow", kSmall, 3, 4, "\n", 1, 3, 4}),
    CaseName());

TEST_F(ConsoleTest, TextRunsOntoTheNextRowAndIntoTheScrolledScreen) {
  console.MoveCursor(75, 25);
  console.WriteText("abcdefgh");  // 6 on row 25, which then moves up, 2 on the new row 25
  // Columns 75 to 80 hold six characters. The sixth triggers the scroll, so they are found on row
  // 24.
  EXPECT_EQ(Row(24, 75, 80), "abcdef");
  EXPECT_EQ(Row(25, 1, 3), "gh ");
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 25);
}

// A move to (x, y), counted within the window. Where taken is false the call must leave the cursor
// where it was.
struct MoveCase {
  const char* name;
  Window window;
  uint8_t x, y;
  bool taken;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleMoveTest : public ConsoleTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConsoleMoveTest, MovesOnlyInsideTheWindow) {
  const MoveCase& c = GetParam();
  console.SetWindow(c.window.x1, c.window.y1, c.window.x2, c.window.y2);
  // (2, 3) fits in both windows used and is not the (1, 1) that SetWindow leaves, so a refused
  // move can be told from one that sends the cursor home. Column 2 also leaves a cell to its left
  // for the last check.
  console.MoveCursor(2, 3);
  console.MoveCursor(c.x, c.y);
  const int expectedX = c.taken ? c.x : 2;
  const int expectedY = c.taken ? c.y : 3;
  EXPECT_EQ(console.WhereX(), expectedX);
  EXPECT_EQ(console.WhereY(), expectedY);
  // What is drawn next starts at the cursor (a blank from ClearLineEnd, which cannot scroll).
  console.SetBackground(1);
  console.ClearLineEnd();
  // From window to screen: in the small window, column 11 is 10 + 11 - 1 = 20 and row 4 is 5 + 4 -
  // 1 = 8.
  const int column = c.window.x1 + expectedX - 1;
  const int row = c.window.y1 + expectedY - 1;
  // 0x17 is the new background 1 with the starting foreground 7. The cell to the left must keep
  // 0x07, which shows that the clearing began exactly at the cursor.
  EXPECT_EQ(At(column, row).attribute, 0x17);
  EXPECT_EQ(At(column - 1, row).attribute, 0x07);
}

// SmallWindowScreenPosition is the case that tells the two coordinate systems apart: (15, 6) lies
// inside the small window as a screen position, but the window has just 11 columns and 4 rows, so
// the move is refused.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleMoveTest,
                         ::testing::Values(MoveCase{"ColumnZero", kWholeScreen, 0, 5, false},
                                           MoveCase{"RowZero", kWholeScreen, 5, 0, false},
                                           MoveCase{"Column81", kWholeScreen, 81, 1, false},
                                           MoveCase{"Row26", kWholeScreen, 1, 26, false},
                                           MoveCase{"FarCorner", kWholeScreen, 80, 25, true},
                                           MoveCase{"Column255", kWholeScreen, 255, 1, false},
                                           MoveCase{"SmallWindowCorner", kSmall, 11, 4, true},
                                           MoveCase{"SmallWindowColumn12", kSmall, 12, 4, false},
                                           MoveCase{"SmallWindowRow5", kSmall, 11, 5, false},
                                           MoveCase{"SmallWindowScreenPosition", kSmall, 15, 6,
                                                    false}),
                         CaseName());

struct WindowCase {
  const char* name;
  Window window;
  bool taken;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleWindowTest : public ConsoleTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ConsoleWindowTest, SetsOnlyWindowsOnTheScreen) {
  const WindowCase& c = GetParam();
  // A valid window that is not the whole screen, so that a refused one can be seen to leave this
  // in force and not fall back to the full screen.
  const Window old{30, 10, 50, 20};
  console.SetWindow(old.x1, old.y1, old.x2, old.y2);
  console.MoveCursor(3, 4);
  console.SetWindow(c.window.x1, c.window.y1, c.window.x2, c.window.y2);
  // A window taken puts the cursor at its (1, 1); one ignored leaves the cursor alone.
  EXPECT_EQ(console.WhereX(), c.taken ? 1 : 3);
  EXPECT_EQ(console.WhereY(), c.taken ? 1 : 4);
  console.SetBackground(1);
  console.SetForeground(14);
  // Clearing makes the window visible: its cells turn to 0x1E and the rest stay 0x07, so the loop
  // below finds the edges in force cell by cell.
  console.ClearWindow();
  const Window& w = c.taken ? c.window : old;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= w.x1 && column <= w.x2 && row >= w.y1 && row <= w.y2;
      ASSERT_EQ(At(column, row).attribute, inside ? 0x1E : 0x07) << column << "," << row;
    }
  }
}

// The bounds are inclusive, so equal edges make a window of one cell, while a left edge one past
// the right is refused.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWindowTest,
                         ::testing::Values(WindowCase{"LeftBeyondRight", {5, 5, 4, 9}, false},
                                           WindowCase{"TopBelowBottom", {5, 9, 5, 8}, false},
                                           WindowCase{"ColumnZero", {0, 1, 80, 25}, false},
                                           WindowCase{"RowZero", {1, 0, 80, 25}, false},
                                           WindowCase{"Column81", {1, 1, 81, 25}, false},
                                           WindowCase{"Row26", {1, 1, 80, 26}, false},
                                           WindowCase{"OneCell", {5, 5, 5, 5}, true},
                                           WindowCase{"WholeScreen", {1, 1, 80, 25}, true},
                                           WindowCase{"ContentsList", {15, 5, 67, 20}, true}),
                         CaseName());

// One control byte written at (x, y) of the window, where the cursor must end, and whether the
// device must beep.
struct ControlCase {
  const char* name;
  Window window;
  uint8_t x, y;
  char byte;
  int endX, endY;
  bool beeps;
};
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleControlTest : public ConsoleTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ConsoleControlTest, ActsOnControlBytesWithoutDrawingThem) {
  const ControlCase& c = GetParam();
  FillWithRowLetters();
  const Frame before = console.Screen();
  console.SetWindow(c.window.x1, c.window.y1, c.window.x2, c.window.y2);
  console.MoveCursor(c.x, c.y);
  console.WriteText(std::string(1, c.byte));
  EXPECT_EQ(console.WhereX(), c.endX);
  EXPECT_EQ(console.WhereY(), c.endY);
  // Compares the cells and not the whole frames, as a frame also holds the cursor, which several
  // of these bytes move.
  EXPECT_EQ(console.Screen().cells, before.cells);
  EXPECT_EQ(device.Beeps().size(), c.beeps ? 1u : 0u);
}

// The bytes are 7 for the bell, 8 for backspace, 10 for line feed and 13 for carriage return. The
// line feeds start above the bottom row, since a scroll would change the cells that this test
// expects unchanged. Backspace at the left edge stays there and does not go back to the row above.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleControlTest,
    ::testing::Values(
        ControlCase{"BeepStays", kWholeScreen, 40, 12, 7, 40, 12, true},
        ControlCase{"BeepOnBottomRightCellStays", kWholeScreen, 80, 25, 7, 80, 25, true},
        ControlCase{"BackspaceMovesLeft", kWholeScreen, 40, 12, 8, 39, 12, false},
        ControlCase{"BackspaceStopsAtLeftEdge", kWholeScreen, 1, 12, 8, 1, 12, false},
        ControlCase{"BackspaceStopsAtWindowLeftEdge", kSmall, 1, 2, 8, 1, 2, false},
        ControlCase{"CarriageReturnToLeftEdge", kWholeScreen, 40, 12, 13, 1, 12, false},
        ControlCase{"CarriageReturnToWindowLeftEdge", kSmall, 9, 3, 13, 1, 3, false},
        ControlCase{"LineFeedKeepsColumn", kWholeScreen, 40, 12, 10, 40, 13, false},
        ControlCase{"LineFeedInWindow", kSmall, 7, 2, 10, 7, 3, false}),
    CaseName());

// The two starting colours are set first, then the colour under test through one of the two calls,
// chosen by foreground.
struct AttributeCase {
  const char* name;
  uint8_t startBackground, startForeground;
  bool foreground;  // which call is tested
  uint8_t colour;
  uint8_t expected;
};
void PrintTo(const AttributeCase& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleAttributeTest : public ConsoleTest,
                             public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(ConsoleAttributeTest, SetsItsBitsOfTheAttribute) {
  const AttributeCase& c = GetParam();
  console.SetBackground(c.startBackground);
  console.SetForeground(c.startForeground);
  if (c.foreground) {
    console.SetForeground(c.colour);
  } else {
    console.SetBackground(c.colour);
  }
  EXPECT_EQ(console.TextAttribute(), c.expected);
  console.WriteText("x");
  // The attribute must also reach the cell that is drawn, not just the value TextAttribute
  // reports.
  EXPECT_EQ(At(1, 1), (Cell{'x', c.expected}));
}

// A foreground's 16 becomes the blink bit 0x80 and its low four bits the colour: 20 is 16 + 4,
// giving 0x84. Setting 15 after 20 clears the blink, giving 0x1F over background 1. A background
// keeps its low three bits, so 9 gives 1 and 8 gives 0, and it leaves the blink alone: foreground
// 31 gives 0x8F, and background 2 then makes 0xAF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleAttributeTest,
    ::testing::Values(AttributeCase{"Foreground20SetsBlink", 0, 7, true, 20, 0x84},
                      AttributeCase{"Foreground16IsBlackBlinking", 7, 4, true, 16, 0xF0},
                      AttributeCase{"Foreground15ClearsBlink", 1, 20, true, 15, 0x1F},
                      AttributeCase{"ForegroundKeepsBackground", 6, 1, true, 14, 0x6E},
                      AttributeCase{"Background9Gives1", 0, 7, false, 9, 0x17},
                      AttributeCase{"Background15Gives7", 0, 0, false, 15, 0x70},
                      AttributeCase{"Background8GivesBlack", 7, 4, false, 8, 0x04},
                      AttributeCase{"BackgroundKeepsBlink", 0, 31, false, 2, 0xAF}),
    CaseName());

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowAndHomesTheCursor) {
  FillWithRowLetters();
  const Frame before = console.Screen();
  console.SetWindow(10, 5, 20, 8);
  // Away from (1, 1), so that the checks on the cursor prove that ClearWindow moved it.
  console.MoveCursor(4, 3);
  console.SetBackground(1);
  console.SetForeground(14);
  console.ClearWindow();
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= 10 && column <= 20 && row >= 5 && row <= 8;
      ASSERT_EQ(At(column, row), (inside ? Cell{' ', 0x1E} : before.At(column, row)))
          << column << "," << row;
    }
  }
}

TEST_F(ConsoleTest, ClearLineEndBlanksToTheWindowEdgeAndKeepsTheCursor) {
  FillWithRowLetters();
  console.SetWindow(10, 5, 20, 8);
  // Column 4, row 2 of the window is screen column 13, row 6. The clearing therefore covers
  // columns 13 to 20, eight cells, with 12 letters 'F' left before them and 60 after.
  console.MoveCursor(4, 2);
  console.SetBackground(1);
  console.SetForeground(15);
  console.ClearLineEnd();
  EXPECT_EQ(console.WhereX(), 4);
  EXPECT_EQ(console.WhereY(), 2);
  EXPECT_EQ(Row(6, 1, 80), std::string(12, 'F') + std::string(8, ' ') + std::string(60, 'F'));
  EXPECT_EQ(At(12, 6).attribute, 0x07);
  for (int column = 13; column <= 20; ++column) EXPECT_EQ(At(column, 6).attribute, 0x1F);
  EXPECT_EQ(At(21, 6).attribute, 0x07);
  // The rows above and below must be whole, as the clearing must not run on past the end of its
  // row.
  EXPECT_EQ(Row(5), std::string(80, 'E'));
  EXPECT_EQ(Row(7), std::string(80, 'G'));
}

TEST_F(ConsoleTest, WriteLineEndsAtTheStartOfTheNextRow) {
  console.SetWindow(10, 5, 20, 8);
  // Screen column 12, row 6, which is where "ab" is looked for below.
  console.MoveCursor(3, 2);
  console.WriteLine("ab");
  EXPECT_EQ(Row(6, 12, 13), "ab");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 3);
  // On the bottom row the line end scrolls the window.
  console.MoveCursor(1, 4);
  console.WriteLine("cd");
  // "cd" was written on screen row 8 and the scroll took it to row 7. The same scroll took "ab"
  // from row 6 to row 5.
  EXPECT_EQ(Row(7, 10, 11), "cd");
  EXPECT_EQ(Row(5, 12, 13), "ab");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 4);
}

TEST_F(ConsoleTest, PresentsOnlyWhenAboutToWait) {
  // The second key is never read here: it is what makes KeyAvailable answer true further down.
  device.AddKeys({'a', 'b'});
  console.WriteText("uno");
  console.ClearLineEnd();
  console.MoveCursor(5, 7);
  // Drawing, clearing and moving the cursor change just the console's own screen. The frame comes
  // with the first call that asks the device for a key.
  EXPECT_TRUE(device.Frames().empty());

  EXPECT_EQ(console.ReadKeyCode(), 'a');
  ASSERT_EQ(device.Frames().size(), 1u);
  EXPECT_EQ(testing::RowText(device.Frames()[0], 1, 1, 3), "uno");
  EXPECT_EQ(device.Frames()[0].cursorColumn, 5);
  EXPECT_EQ(device.Frames()[0].cursorRow, 7);

  console.WriteText("dos");
  // Asking for a key presents too, so a loop that polls the keyboard still shows what it draws.
  EXPECT_TRUE(console.KeyAvailable());
  ASSERT_EQ(device.Frames().size(), 2u);
  EXPECT_EQ(testing::RowText(device.Frames()[1], 7, 5, 7), "dos");

  console.WriteText("-");
  console.Pause(250);
  ASSERT_EQ(device.Frames().size(), 3u);
  ASSERT_EQ(device.Pauses().size(), 1u);
  EXPECT_EQ(device.Pauses()[0].milliseconds, 250);
  // afterFrame is the number of frames shown by then: 3 means that the "-" was presented before
  // the pause and not after it.
  EXPECT_EQ(device.Pauses()[0].afterFrame, 3u);

  // A beep shows what was drawn before it, and nothing more.
  console.WriteText("tres\atres");
  ASSERT_EQ(device.Frames().size(), 4u);
  ASSERT_EQ(device.Beeps().size(), 1u);
  EXPECT_EQ(device.Beeps()[0].afterFrame, 4u);
  // The earlier writes started at column 5 with "dos" and "-", so this text starts at column 9.
  // The frame shown at the beep has four letters and four blanks, while the console's screen
  // already holds all eight.
  EXPECT_EQ(testing::RowText(device.Frames()[3], 7, 9, 16), "tres    ");
  EXPECT_EQ(Row(7, 9, 16), "trestres");
}

// Each case applies one change between two points where the console could present, and counts the
// frames that result.
TEST_F(ConsoleTest, PresentsNothingWhenNothingChanged) {
  const struct {
    const char* name;
    void (*change)(Console&);
    bool presents;
  } cases[] = {
      {"nothing", [](Console&) {}, false},
      {"the same text over itself",
       [](Console& c) {
         // The same glyph in the same attribute, with the cursor put back, leaves the frame equal
         // to the last one shown, although calls were made.
         c.WriteText("u");
         c.MoveCursor(1, 1);
       },
       false},
      {"a cell", [](Console& c) { c.WriteText("x"); }, true},
      {"an attribute",
       [](Console& c) {
         c.SetForeground(14);
         c.WriteText("u");
       },
       true},
      {"the cursor", [](Console& c) { c.MoveCursor(9, 9); }, true},
      {"the cursor shape",
       [](Console& c) {
         c.SetCursorShape(CursorShape{14, 0});
       },
       true},
  };
  for (const auto& c : cases) {
    // A fresh device and console for each case, so that neither frames nor keys carry over from
    // the one before.
    ScriptedDevice counting({'k', 'k', 'k'});
    Console tested(counting);
    tested.WriteText("u");
    tested.MoveCursor(1, 1);
    // Presents the first frame, against which the change is then measured.
    EXPECT_TRUE(tested.KeyAvailable());
    c.change(tested);
    // Three calls in a row that could each present. A change must give one frame in all, so the
    // expected total is 2 with a change and 1 without.
    EXPECT_TRUE(tested.KeyAvailable());
    tested.ReadKeyCode();
    tested.Present();
    EXPECT_EQ(counting.Frames().size(), c.presents ? 2u : 1u) << c.name;
  }
}

TEST_F(ConsoleTest, HandsOverTheScanCodeOfAKeyWithoutCharacterOnTheNextRead) {
  device.AddKeys(
      {KeyPress::Extended(scan_code::kUp), 'a', KeyPress::Extended(scan_code::kPageDown)});
  // A key without a character takes two reads: 0 first, then its scan code. The first read takes
  // the whole key from the device, so two of the three keys are left while the code waits in the
  // console.
  EXPECT_EQ(console.ReadKeyCode(), 0);
  EXPECT_EQ(device.KeysLeft(), 2u);
  // Noted after the first read, which may present, so that the comparison below covers just the
  // calls answered from the pending code.
  const std::size_t frames = device.Frames().size();
  // The pending code counts as a key and is not consumed by asking.
  EXPECT_TRUE(console.KeyAvailable());
  EXPECT_TRUE(console.KeyAvailable());
  // 72 is the scan code of the Up key, and 81 below is that of Page Down.
  EXPECT_EQ(console.ReadKeyCode(), 72);
  // No wait came between: nothing presented, nothing taken from the device.
  EXPECT_EQ(device.Frames().size(), frames);
  EXPECT_EQ(device.KeysLeft(), 2u);
  EXPECT_EQ(console.ReadKeyCode(), 'a');
  EXPECT_EQ(console.ReadKeyCode(), 0);
  // The device has nothing left; the pending code alone answers both calls.
  EXPECT_TRUE(console.KeyAvailable());
  EXPECT_EQ(console.ReadKeyCode(), 81);
  // With no code pending, this read has to go to the device, whose script has run out. Had the
  // code 81 not been used up by the read before, it would be returned again here instead of the
  // exception.
  EXPECT_THROW(console.ReadKeyCode(), ScriptEnd);
}

}  // namespace
}  // namespace lector
