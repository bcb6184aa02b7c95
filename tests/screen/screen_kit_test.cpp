/*
 * Checks the text-screen helpers: colour schemes and cursor shapes that depend on the display,
 * text written at a place, boxes, and the painted title and footer bars. The tests drive a real
 * Console over a ScriptedDevice whose video mode they choose, so one helper can be run as on a
 * colour or a monochrome display. Cells, colours and cursor position are read straight from the
 * console, while cursor shapes are read from the frame the device receives on Present. The mode
 * has to be set before the helper is called, because the helpers look at it during the call and do
 * not restyle what is already drawn.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/scripted_device.h"
#include "screen/adapter.h"
#include "screen/draw.h"
#include "support/case_name.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::literals;

// Stands for the colour displays here; the other modes tried below, apart from 7, must give the
// same colour results.
constexpr uint8_t kColourMode = 3;

using testing::CaseName;
constexpr uint8_t kMonochromeMode = 7;

// The attribute bytes of the three schemes on each kind of display.
struct SchemeBytes {
  // Each byte holds the background in its high half and the foreground in its low half: 0x1E is
  // background 1 with foreground 14.
  uint8_t bar, highlight, normal;
};
constexpr SchemeBytes kColourBytes{0x74, 0x1E, 0x1F};
constexpr SchemeBytes kMonochromeBytes{0x70, 0x0F, 0x07};

// Gives each test a fresh device and console, so no mode, window or colour carries over from one
// case to the next.
class ScreenKitTest : public ::testing::Test {
 protected:
  // Columns and rows count from 1, and the console's own screen is read, so drawn cells can be
  // checked without presenting a frame.
  const Cell& At(int column, int row) const { return console.Screen().At(column, row); }
  std::string Row(int row, int from = 1, int to = 80) const {
    return testing::RowText(console.Screen(), row, from, to);
  }
  // Presents first because LastFrame holds what was last sent to the device; without that step a
  // change of cursor shape would not be seen yet.
  const Frame& Presented() {
    console.Present();
    return device.LastFrame();
  }

  // Must stay declared before the console: members are built in declaration order, and the console
  // is constructed from this device.
  ScriptedDevice device;
  Console console{device};
};

// Going from colour to 7 and back to 3 on the same console would expose a kind that is remembered
// after the first question.
TEST_F(ScreenKitTest, AsksTheDeviceForTheKindEveryTime) {
  for (uint8_t mode : std::initializer_list<uint8_t>{0, 2, 3, 4, 8, 255}) {
    device.SetVideoMode(mode);
    EXPECT_EQ(DetectAdapter(console), AdapterKind::kColour) << "mode " << int(mode);
  }
  device.SetVideoMode(kMonochromeMode);
  EXPECT_EQ(DetectAdapter(console), AdapterKind::kMonochrome);
  device.SetVideoMode(kColourMode);
  EXPECT_EQ(DetectAdapter(console), AdapterKind::kColour);
}

// Pairs a scheme function with a video mode and the one attribute byte it must leave; the name
// also becomes the test's name.
struct SchemeCase {
  const char* name;
  void (*scheme)(Console&);
  uint8_t mode;
  uint8_t attribute;
};
// GoogleTest picks this up to show a failing parameter by its name; otherwise it would print the
// struct's raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.name;
}

class SchemeTest : public ScreenKitTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SchemeTest, SetsTheWholeAttributeByte) {
  const SchemeCase& c = GetParam();
  device.SetVideoMode(c.mode);
  // Whatever was in force before, blink included, is replaced.
  for (uint8_t foreground : std::initializer_list<uint8_t>{0, 31}) {
    // Foregrounds 0 and 31 start with all the foreground and blink bits clear, then all set (31 is
    // 15 plus 16 for blink). A scheme that let one of those bits through would therefore fail in
    // one of the two passes.
    console.SetBackground(5);
    console.SetForeground(foreground);
    c.scheme(console);
    EXPECT_EQ(console.TextAttribute(), c.attribute);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeTest,
    ::testing::Values(SchemeCase{"BarColour", SetBarColours, kColourMode, 0x74},
                      SchemeCase{"HighlightColour", SetHighlightColours, kColourMode, 0x1E},
                      SchemeCase{"NormalColour", SetNormalColours, kColourMode, 0x1F},
                      SchemeCase{"BarMonochrome", SetBarColours, kMonochromeMode, 0x70},
                      SchemeCase{"HighlightMonochrome", SetHighlightColours, kMonochromeMode, 0x0F},
                      SchemeCase{"NormalMonochrome", SetNormalColours, kMonochromeMode, 0x07},
                      SchemeCase{"BarMode2IsColour", SetBarColours, 2, 0x74}),
    CaseName());

TEST_F(ScreenKitTest, SchemeFollowsAChangeOfDisplayModeAtTheNextCall) {
  SetHighlightColours(console);
  EXPECT_EQ(console.TextAttribute(), 0x1E);
  device.SetVideoMode(kMonochromeMode);
  // Switching the mode alone leaves the attribute as it was; only the next scheme call turns 0x1E
  // into 0x0F.
  EXPECT_EQ(console.TextAttribute(), 0x1E);
  SetHighlightColours(console);
  EXPECT_EQ(console.TextAttribute(), 0x0F);
}

TEST_F(ScreenKitTest, CursorShapesFollowTheKindOfDisplay) {
  // The console starts with the colour cursor showing.
  EXPECT_EQ(Presented().cursorShape, (CursorShape{6, 7}));
  HideCursor(console);
  // A first line greater than the last, 14 against 0, is what makes the shape invisible, and it is
  // the same on both kinds of display.
  EXPECT_EQ(Presented().cursorShape, (CursorShape{14, 0}));
  EXPECT_FALSE(device.LastFrame().cursorShape.Visible());
  ShowCursor(console);
  EXPECT_EQ(Presented().cursorShape, (CursorShape{6, 7}));
  EXPECT_TRUE(device.LastFrame().cursorShape.Visible());

  device.SetVideoMode(kMonochromeMode);
  HideCursor(console);
  EXPECT_EQ(Presented().cursorShape, (CursorShape{14, 0}));
  ShowCursor(console);
  EXPECT_EQ(Presented().cursorShape, (CursorShape{12, 13}));
  // Coming back to colour must bring back 6 to 7, so the shape is chosen anew at each ShowCursor
  // and not kept from the monochrome call.
  device.SetVideoMode(kColourMode);
  ShowCursor(console);
  EXPECT_EQ(Presented().cursorShape, (CursorShape{6, 7}));
}

struct StyleCase {
  const char* name;
  TextStyle style;
  uint8_t mode;
  // The first is the attribute of the written cells, the second the attribute the console is left
  // with. They differ for the bar and highlight styles, which end in the normal scheme.
  uint8_t written, after;
};
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteAtStyleTest : public ScreenKitTest, public ::testing::WithParamInterface<StyleCase> {};

constexpr uint8_t kInForce = 0x4A;  // light green on red: no scheme gives it

TEST_P(WriteAtStyleTest, WritesInTheStyleAndLeavesItsColours) {
  const StyleCase& c = GetParam();
  device.SetVideoMode(c.mode);
  // Background 4 and foreground 10 combine to 0x4A, which is kInForce. As no scheme yields that
  // byte, finding it afterwards proves that the colours were left alone.
  console.SetBackground(4);
  console.SetForeground(10);
  WriteAt(console, 5, 3, "Hola", c.style);
  EXPECT_EQ(Row(3, 5, 8), "Hola");
  for (int column = 5; column <= 8; ++column) EXPECT_EQ(At(column, 3).attribute, c.written);
  // The cell just after the text keeps its initial blank and attribute, so the style covers the
  // four letters and nothing more.
  EXPECT_EQ(At(9, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(console.TextAttribute(), c.after);
  // Four characters from column 5 leave the cursor at 5 + 4 = 9 on the same row.
  EXPECT_EQ(console.WhereX(), 9);
  EXPECT_EQ(console.WhereY(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAtStyleTest,
    ::testing::Values(
        StyleCase{"InForce", TextStyle::kInForce, kColourMode, kInForce, kInForce},
        StyleCase{"BarThenNormal", TextStyle::kBar, kColourMode, 0x74, 0x1F},
        StyleCase{"HighlightThenNormal", TextStyle::kHighlight, kColourMode, 0x1E, 0x1F},
        StyleCase{"AsIs", TextStyle::kAsIs, kColourMode, kInForce, kInForce},
        StyleCase{"InForceMonochrome", TextStyle::kInForce, kMonochromeMode, kInForce, kInForce},
        StyleCase{"BarThenNormalMonochrome", TextStyle::kBar, kMonochromeMode, 0x70, 0x07},
        StyleCase{"HighlightThenNormalMonochrome", TextStyle::kHighlight, kMonochromeMode, 0x0F,
                  0x07}),
    CaseName());

// The position asked for is relative to the window; the expected one is absolute, since the test
// reads the whole screen.
struct PlaceCase {
  const char* name;
  int16_t x, y;
  int column, row;  // where the text lands on the screen
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteAtPlaceTest : public ScreenKitTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WriteAtPlaceTest, WritesAtThePositionOrElseWhereTheCursorStands) {
  const PlaceCase& c = GetParam();
  // The window is 50 columns by 15 rows. A position inside it is shifted by its corner: (3, 2)
  // lands at 11 + 3 - 1 = 13 and 6 + 2 - 1 = 7.
  console.SetWindow(11, 6, 60, 20);
  console.MoveCursor(7, 4);  // the screen's (17, 9)
  WriteAt(console, c.x, c.y, "ab", TextStyle::kInForce);
  EXPECT_EQ(Row(c.row, c.column, c.column + 1), "ab");
}

// One bad coordinate cancels the whole move: (0, 2) writes at the cursor's (17, 9), not on row 7.
// Column 51 is one past the window's width of 50. Only the low byte of a coordinate counts, so 259
// and 258 act as 3 and 2 and are accepted.
INSTANTIATE_TEST_SUITE_P(Cases, WriteAtPlaceTest,
                         ::testing::Values(PlaceCase{"InTheWindow", 3, 2, 13, 7},
                                           PlaceCase{"ColumnZero", 0, 2, 17, 9},
                                           PlaceCase{"RowZero", 3, 0, 17, 9},
                                           PlaceCase{"BeyondTheWindow", 51, 2, 17, 9},
                                           PlaceCase{"Negative", -1, 2, 17, 9},
                                           PlaceCase{"LowEightBitsOnly", 256 + 3, 256 + 2, 13, 7}),
                         CaseName());

// The 80 characters fill row 2 and wrap the cursor to (1, 3). The five letters past the limit
// would show at the start of row 3, which must stay blank.
TEST_F(ScreenKitTest, WriteAtWritesAtMost80Characters) {
  std::string text(80, 'x');
  text += "yyyyy";
  WriteAt(console, 1, 2, text, TextStyle::kInForce);
  EXPECT_EQ(Row(2), std::string(80, 'x'));
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 3);
}

TEST_F(ScreenKitTest, WriteAtWrapsAndScrollsAsTheConsoleDoes) {
  WriteAt(console, 1, 1, "top", TextStyle::kInForce);
  WriteAt(console, 78, 25, "abcd", TextStyle::kBar);
  // "abc" reached the bottom-right cell, so the screen moved up; "d" starts the new row 25.
  EXPECT_EQ(Row(24, 78, 80), "abc");
  EXPECT_EQ(Row(25, 1, 2), "d ");
  EXPECT_EQ(At(1, 25).attribute, 0x74);
  EXPECT_EQ(At(2, 25).attribute, 0x74);  // the new row is blank in the colours of the scroll
  // The text first written here has scrolled off the top, and the blank row 2 has taken its place.
  EXPECT_EQ(Row(1, 1, 3), "   ");
}

// The expected picture takes in one cell around the box that spans columns 10 to 20 and rows 5 to
// 8, so a stray character just outside it is caught too.
struct BoxCase {
  const char* name;
  int16_t left, top, right, bottom;
  std::vector<std::string> rows;  // rows 4 to 9, columns 9 to 21, as UTF-8
};
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

class DrawBoxTest : public ScreenKitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(DrawBoxTest, DrawsTheEdgesAndCornersInOrder) {
  const BoxCase& c = GetParam();
  DrawBox(console, c.left, c.top, c.right, c.bottom, false);
  ASSERT_EQ(c.rows.size(), 6u);
  for (int row = 4; row <= 9; ++row) {
    // The screen holds one code page 437 byte per cell, so the row is converted before it is
    // compared with the UTF-8 literals; screen row 4 is entry 0.
    EXPECT_EQ(Cp437ToUtf8(Row(row, 9, 21)), c.rows[row - 4]) << "row " << row;
  }
}

// The degenerate boxes pin down the drawing order. Where corners share a cell the right one covers
// the left and the bottom one covers the top, so a single cell ends as the bottom-right corner.
// With left beyond right the horizontal edges are empty but both sides are still drawn, each at
// its own column; with top below bottom it is the sides that vanish.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawBoxTest,
    ::testing::Values(BoxCase{"Box",
                              10,
                              5,
                              20,
                              8,
                              {"             ", " ╔═════════╗ ", " ║         ║ ", " ║         ║ ",
                               " ╚═════════╝ ", "             "}},
                      BoxCase{"LeftIsRight",
                              10,
                              5,
                              10,
                              8,
                              {"             ", " ╗           ", " ║           ", " ║           ",
                               " ╝           ", "             "}},
                      BoxCase{"TopIsBottom",
                              10,
                              5,
                              20,
                              5,
                              {"             ", " ╚═════════╝ ", "             ", "             ",
                               "             ", "             "}},
                      BoxCase{"OneCell",
                              10,
                              5,
                              10,
                              5,
                              {"             ", " ╝           ", "             ", "             ",
                               "             ", "             "}},
                      BoxCase{"LeftBeyondRight",
                              20,
                              5,
                              10,
                              8,
                              {"             ", " ╗         ╔ ", " ║         ║ ", " ║         ║ ",
                               " ╝         ╚ ", "             "}},
                      BoxCase{"TopBelowBottom",
                              10,
                              8,
                              20,
                              5,
                              {"             ", " ╚═════════╝ ", "             ", "             ",
                               " ╔═════════╗ ", "             "}}),
    CaseName());

// Columns 11 to 19 lie between the sides, and the word from column 12 must survive with its
// surrounding blanks.
TEST_F(ScreenKitTest, DrawBoxLeavesTheInsideUntouched) {
  WriteAt(console, 12, 6, "dentro", TextStyle::kInForce);
  DrawBox(console, 10, 5, 20, 8, false);
  EXPECT_EQ(Row(6, 11, 19), " dentro  ");
}

TEST_F(ScreenKitTest, DrawBoxColours) {
  // Both passes draw over the same cells on one console, so the colours in force are set again
  // each time: the barred box of the first pass leaves the highlight scheme behind.
  for (uint8_t mode : {kColourMode, kMonochromeMode}) {
    device.SetVideoMode(mode);
    const SchemeBytes& bytes = mode == kColourMode ? kColourBytes : kMonochromeBytes;
    // In the colours in force, which stay.
    console.SetBackground(4);
    console.SetForeground(10);
    DrawBox(console, 10, 5, 20, 8, false);
    EXPECT_EQ(At(10, 5).attribute, kInForce);
    EXPECT_EQ(At(15, 8).attribute, kInForce);
    EXPECT_EQ(At(20, 6).attribute, kInForce);
    EXPECT_EQ(console.TextAttribute(), kInForce);
    // In bar colours, and then highlight colours rather than normal ones.
    DrawBox(console, 30, 5, 40, 8, true);
    EXPECT_EQ(At(30, 5).attribute, bytes.bar);
    EXPECT_EQ(At(35, 8).attribute, bytes.bar);
    EXPECT_EQ(At(40, 7).attribute, bytes.bar);
    // Still the attribute the screen started with, in the second pass as well, because a box
    // writes its border only.
    EXPECT_EQ(At(35, 6).attribute, 0x07);  // the inside
    EXPECT_EQ(console.TextAttribute(), bytes.highlight);
  }
}

// The columns count from 1 and give the start of each centred text, and the shown strings are what
// remains after cutting to 60 characters.
struct PaintCase {
  const char* name;
  uint8_t mode;
  std::string title, footer;
  int titleColumn, footerColumn;  // where each text starts
  std::string titleShown, footerShown;
};
void PrintTo(const PaintCase& c, std::ostream* os) {
  *os << c.name;
}

class PaintScreenTest : public ScreenKitTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(PaintScreenTest, LeavesTwoBarsOverAScreenBlankInHighlight) {
  const PaintCase& c = GetParam();
  device.SetVideoMode(c.mode);
  const SchemeBytes& bytes = c.mode == kMonochromeMode ? kMonochromeBytes : kColourBytes;
  // A screen full of text in other colours, all of which goes.
  console.SetBackground(2);
  console.SetForeground(28);
  // Stops at row 24 because a full 80 characters on row 25 would reach the bottom-right cell and
  // scroll the screen.
  for (int16_t row = 1; row < 25; ++row)
    WriteAt(console, 1, row, std::string(80, '#'), TextStyle::kInForce);

  PaintScreen(console, c.title, c.footer);

  std::string title(80, ' ');
  // Lays the text over a blank 80-column bar, turning the column into a zero-based index. For an
  // empty text nothing is replaced, so its column of 1 serves only as a valid index.
  title.replace(c.titleColumn - 1, c.titleShown.size(), c.titleShown);
  std::string footer(80, ' ');
  footer.replace(c.footerColumn - 1, c.footerShown.size(), c.footerShown);
  EXPECT_EQ(Row(1), title);
  EXPECT_EQ(Row(25), footer);
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(At(column, 1).attribute, bytes.bar) << "column " << column;
    ASSERT_EQ(At(column, 25).attribute, bytes.bar) << "column " << column;
  }
  for (int row = 2; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(At(column, row), (Cell{' ', bytes.highlight})) << column << "," << row;
    }
  }
  EXPECT_EQ(At(80, 24), (Cell{' ', bytes.highlight}));
  // An ordinary write into this corner scrolls the screen, as the wrap test shows. Finding it
  // filled while the title is still on row 1 means that the finished picture has not been moved
  // up.
  EXPECT_EQ(At(80, 25), (Cell{' ', bytes.bar}));
  EXPECT_EQ(console.TextAttribute(), bytes.highlight);
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 25);
}

const std::string kTitle30(30, 'T');
const std::string kTitle31(31, 'T');
// The closing Z marks the 60th character: a cut one short would lose it, and a cut one long would
// show the X that follows in the longer text.
const std::string kTitle60 = std::string(59, 'T') + "Z";

// A text starts at column 40 minus half its length, rounded down: 4 letters give 38, 3 give 39,
// and both 30 and 31 give 25. At 60 the start is 10 and the end 69; the 63-character texts are cut
// first and so land on the same columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaintScreenTest,
    ::testing::Values(PaintCase{"EmptyTexts", kColourMode, "", "", 1, 1, "", ""},
                      PaintCase{"EmptyTextsMonochrome", kMonochromeMode, "", "", 1, 1, "", ""},
                      PaintCase{"ShortTexts", kColourMode, "Hola", "Pie", 38, 39, "Hola", "Pie"},
                      PaintCase{"ShortTextsMonochrome", kMonochromeMode, "Hola", "Pie", 38, 39,
                                "Hola", "Pie"},
                      PaintCase{"Title30", kColourMode, kTitle30, "", 25, 1, kTitle30, ""},
                      PaintCase{"Title31", kColourMode, kTitle31, "", 25, 1, kTitle31, ""},
                      PaintCase{"Title60CoversColumns10To69", kColourMode, kTitle60, kTitle60, 10,
                                10, kTitle60, kTitle60},
                      PaintCase{"LongerTextsCutTo60", kMonochromeMode, kTitle60 + "XYZ",
                                kTitle60 + "XYZ", 10, 10, kTitle60, kTitle60},
                      PaintCase{"Accented", kColourMode, std::string("Página"_cp), "", 37, 1,
                                std::string("Página"_cp), ""}),
    CaseName());

// The second call repaints bars and middle alike in the monochrome bytes, so nothing of the first,
// coloured picture may remain at the sampled cells.
TEST_F(ScreenKitTest, PaintScreenFollowsTheKindOfTheMoment) {
  PaintScreen(console, "Uno", "Dos");
  device.SetVideoMode(kMonochromeMode);
  PaintScreen(console, "Uno", "Dos");
  EXPECT_EQ(At(1, 1).attribute, 0x70);
  EXPECT_EQ(At(80, 25).attribute, 0x70);
  EXPECT_EQ(At(40, 12).attribute, 0x0F);
  // The device records a frame when the console presents one, and this test never calls Present.
  EXPECT_TRUE(device.Frames().empty());  // drawing alone shows nothing
}

}  // namespace
}  // namespace lector
