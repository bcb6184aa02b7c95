#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "render/screen_pictures.h"
#include "render/vga_font.h"
#include "support/case_name.h"

namespace lector::render {
namespace {

// The palette as a VGA card shows it, written out here on its own.
constexpr std::array<uint32_t, 16> kExpectedRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr uint32_t kBlack = 0x000000, kGrey = 0xAAAAAA, kWhite = 0xFFFFFF;

using testing::CaseName;

// The byte 0xDD (left half block) lights dots 1-4 of every line and leaves 5-9 dark: its first
// pixel shows the foreground, its last the background.
constexpr uint8_t kLeftHalf = 0xDD;

Frame FrameWith(int column, int row, Cell cell) {
  Frame frame;
  frame.cursorShape = {14, 0};
  frame.cells[(row - 1) * kScreenColumns + column - 1] = cell;
  return frame;
}

// The pixel at (x, y) of a cell, counted from the cell's top left.
uint32_t CellPixel(const Image& image, int column, int row, int x, int y) {
  return image.PixelAt((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y);
}

// The lit dots of one scan line of a rendered cell, as a text of '#' and '.'.
std::string CellLine(const Image& image, int column, int row, int line, uint32_t foreground) {
  std::string dots;
  for (int x = 0; x < kCellWidth; ++x) {
    dots += CellPixel(image, column, row, x, line) == foreground ? '#' : '.';
  }
  return dots;
}

TEST(VgaFontTest, HoldsTheRomBitmaps) {
  // The VGA ROM's 'A' and the single horizontal line.
  const GlyphRows letterA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                             0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(kVgaFont[0x41], letterA);
  const GlyphRows horizontal = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(kVgaFont[0xC4], horizontal);
  GlyphRows full;
  full.fill(0xFF);
  EXPECT_EQ(kVgaFont[0xDB], full);
  EXPECT_EQ(kVgaFont[0x00], GlyphRows{});
  EXPECT_EQ(kVgaFont[0x20], GlyphRows{});
}

TEST(RendererTest, MakesAVgaTextScreen) {
  // Three cells in the corners and the middle, each its glyph in its colours; the rest blank.
  struct Placed {
    int column, row;
    Cell cell;
    uint32_t foreground, background;
  };
  const Placed placed[] = {
      {1, 1, {'A', 0x1E}, kExpectedRgb[14], kExpectedRgb[1]},
      {41, 13, {0xDB, 0x4F}, kWhite, kExpectedRgb[4]},
      {80, 25, {'g', 0x02}, kExpectedRgb[2], kBlack},
  };
  Frame frame;
  frame.cursorShape = {14, 0};
  for (const Placed& p : placed) frame.cells[(p.row - 1) * kScreenColumns + p.column - 1] = p.cell;
  const Image image = RenderFrame(frame);
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 400);
  ASSERT_EQ(image.rgba.size(), 720u * 400u * 4u);
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255);

  // Spot checks that need no font: the top of 'A' is blank, its apex is lit, the full block
  // fills its cell to the ninth column and the last line, and a blank cell is black.
  EXPECT_EQ(image.PixelAt(0, 0), kExpectedRgb[1]);
  EXPECT_EQ(image.PixelAt(3, 2), kExpectedRgb[14]);
  EXPECT_EQ(image.PixelAt(40 * kCellWidth + 8, 12 * kCellHeight + 15), kWhite);
  EXPECT_EQ(image.PixelAt(39 * kCellWidth + 8, 12 * kCellHeight + 15), kBlack);
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.column);
    const uint8_t character = p.cell.character;
    const bool ninth = character >= 0xC0 && character <= 0xDF;
    for (int line = 0; line < kCellHeight; ++line) {
      const uint8_t dots = kVgaFont[character][line];
      for (int x = 0; x < kCellWidth; ++x) {
        const bool lit = x < 8 ? (dots & (0x80 >> x)) != 0 : ninth && (dots & 1) != 0;
        ASSERT_EQ(CellPixel(image, p.column, p.row, x, line), lit ? p.foreground : p.background)
            << "x " << x << " line " << line;
      }
    }
  }
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const int column = x / kCellWidth + 1, row = y / kCellHeight + 1;
      const bool isPlaced = std::any_of(std::begin(placed), std::end(placed), [&](const Placed& p) {
        return p.column == column && p.row == row;
      });
      if (!isPlaced) {
        ASSERT_EQ(image.PixelAt(x, y), kBlack) << x << "," << y;
      }
    }
  }
}

struct GlyphCase {
  uint8_t character;
  bool ninthRepeatsEighth;
};

class GlyphCellTest : public ::testing::TestWithParam<GlyphCase> {};

// Each cell is the font's 8 dots and a ninth column that repeats the eighth only for 0xC0-0xDF.
TEST_P(GlyphCellTest, DrawsTheFontAndTheNinthColumnRule) {
  const auto [character, repeats] = GetParam();
  const int column = 80, row = 25;  // the last cell: no dot may fall off the image
  const Image image = RenderFrame(FrameWith(column, row, {character, 0x1E}));
  const uint32_t yellow = kExpectedRgb[14], blue = kExpectedRgb[1];
  for (int line = 0; line < kCellHeight; ++line) {
    std::string expected;
    for (int x = 0; x < 8; ++x) expected += (kVgaFont[character][line] & (0x80 >> x)) ? '#' : '.';
    expected += repeats ? expected[7] : '.';
    EXPECT_EQ(CellLine(image, column, row, line, yellow), expected) << "line " << line;
    for (int x = 0; x < kCellWidth; ++x) {
      const uint32_t pixel = CellPixel(image, column, row, x, line);
      ASSERT_TRUE(pixel == yellow || pixel == blue) << std::hex << pixel;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, GlyphCellTest,
                         ::testing::Values(GlyphCase{0x41, false}, GlyphCase{0xC4, true},
                                           GlyphCase{0xC0, true}, GlyphCase{0xDB, true},
                                           GlyphCase{0xDF, true}, GlyphCase{0xB0, false},
                                           GlyphCase{0xBF, false}, GlyphCase{0xE0, false},
                                           GlyphCase{0x01, false}));

TEST(RendererTest, JoinsHorizontalLinesAcrossCells) {
  Frame frame;
  frame.cursorShape = {14, 0};
  frame.cells[0] = {0xC4, 0x07};
  frame.cells[1] = {0xC4, 0x07};
  // A shade reaches its eighth column on many lines, and is no line-drawing byte.
  frame.cells[2] = {0xB2, 0x07};
  const Image image = RenderFrame(frame);
  EXPECT_EQ(CellLine(image, 1, 1, 7, kGrey), "#########");
  EXPECT_EQ(CellLine(image, 2, 1, 7, kGrey), "#########");
  int eighthLit = 0;
  for (int line = 0; line < 16; ++line) {
    const std::string dots = CellLine(image, 3, 1, line, kGrey);
    eighthLit += dots[7] == '#';
    EXPECT_EQ(dots[8], '.') << "line " << line;
  }
  EXPECT_GT(eighthLit, 0);
}

TEST(RendererTest, ColoursEveryAttribute) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const Image image =
        RenderFrame(FrameWith(40, 12, {kLeftHalf, static_cast<uint8_t>(attribute)}));
    SCOPED_TRACE("attribute " + std::to_string(attribute));
    EXPECT_EQ(CellPixel(image, 40, 12, 0, 0), kExpectedRgb[attribute & 0x0F]);
    // Bit 7 blinks the text and never brightens the background.
    EXPECT_EQ(CellPixel(image, 40, 12, 8, 15), kExpectedRgb[(attribute >> 4) & 0x07]);
  }
}

TEST(RendererTest, BlinkingTextHidesOnlyInItsDarkPhase) {
  const Frame frame = FrameWith(1, 1, {kLeftHalf, 0x9E});
  EXPECT_EQ(CellPixel(RenderFrame(frame), 1, 1, 0, 0), kExpectedRgb[14]);
  const Image dark = RenderFrame(frame, {.monochrome = false, .blinkHidden = true});
  EXPECT_EQ(CellLine(dark, 1, 1, 0, kExpectedRgb[14]), ".........");
  EXPECT_EQ(CellPixel(dark, 1, 1, 0, 0), kExpectedRgb[1]);
  // Text that does not blink is the same in both phases.
  const Frame steady = FrameWith(1, 1, {kLeftHalf, 0x1E});
  EXPECT_EQ(RenderFrame(steady, {.monochrome = false, .blinkHidden = true}).rgba,
            RenderFrame(steady).rgba);
}

struct CursorCase {
  std::string name;
  CursorShape shape;
  int firstLine, lastLine;  // -1: no cursor
};

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

// The cursor lights whole scan lines of its cell in the cell's foreground colour.
TEST_P(CursorTest, DrawsTheShapeInTheCell) {
  const CursorCase& c = GetParam();
  for (const auto& [column, row] : {std::pair{1, 1}, std::pair{80, 25}, std::pair{38, 24}}) {
    Frame frame = FrameWith(column, row, {' ', 0x1F});
    frame.cursorColumn = column;
    frame.cursorRow = row;
    frame.cursorShape = c.shape;
    const Image image = RenderFrame(frame);
    for (int line = 0; line < kCellHeight; ++line) {
      const bool lit = line >= c.firstLine && line <= c.lastLine;
      EXPECT_EQ(CellLine(image, column, row, line, kWhite), lit ? "#########" : ".........")
          << "line " << line << " at " << column << "," << row;
    }
    // Nothing outside the cell.
    Frame plain = frame;
    plain.cursorShape = {14, 0};
    const Image without = RenderFrame(plain);
    int differing = 0;
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
      differing += image.rgba[i] != without.rgba[i];
    EXPECT_EQ(differing, (c.lastLine - c.firstLine + 1) * kCellWidth * 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CursorTest,
    ::testing::Values(CursorCase{"Hidden", {14, 0}, -1, -2},
                      // A colour card's 8-line shape, stretched by the VGA to its 16 lines.
                      CursorCase{"Colour", {6, 7}, 14, 15},
                      CursorCase{"Monochrome", {12, 13}, 12, 13},
                      CursorCase{"ColourBlock", {0, 7}, 1, 15}),
    CaseName());

struct MonochromeCase {
  std::string name;
  uint8_t attribute;
  uint32_t foreground, background;
  bool underline;
};

class MonochromeTest : public ::testing::TestWithParam<MonochromeCase> {};

TEST_P(MonochromeTest, ShowsTheAttributeAsAMonochromeDisplay) {
  const MonochromeCase& c = GetParam();
  const Image image = RenderFrame(FrameWith(10, 5, {kLeftHalf, c.attribute}), {.monochrome = true});
  EXPECT_EQ(CellPixel(image, 10, 5, 0, 0), c.foreground);
  EXPECT_EQ(CellPixel(image, 10, 5, 8, 0), c.background);
  EXPECT_EQ(CellPixel(image, 10, 5, 8, 15), c.underline ? c.foreground : c.background);
  EXPECT_EQ(CellPixel(image, 10, 5, 8, 14), c.background);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, MonochromeTest,
    ::testing::Values(MonochromeCase{"Normal", 0x07, kGrey, kBlack, false},
                      MonochromeCase{"Bright", 0x0F, kWhite, kBlack, false},
                      MonochromeCase{"Reverse", 0x70, kBlack, kGrey, false},
                      MonochromeCase{"BrightReverse", 0x78, kBlack, kGrey, false},
                      MonochromeCase{"Underline", 0x01, kGrey, kBlack, true},
                      MonochromeCase{"BrightUnderline", 0x09, kWhite, kBlack, true},
                      MonochromeCase{"Hidden", 0x00, kBlack, kBlack, false},
                      MonochromeCase{"HiddenBright", 0x08, kBlack, kBlack, false},
                      MonochromeCase{"BlinkNeverBrightens", 0xF0, kBlack, kGrey, false},
                      MonochromeCase{"ColourBackgroundIsBlack", 0x1E, kWhite, kBlack, false}),
    CaseName());

// The pixels in which two pictures differ outside the box.
int DifferingOutside(const Image& before, const Image& after, PixelBox box) {
  int outside = 0;
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      if (!in && before.PixelAt(x, y) != after.PixelAt(x, y)) ++outside;
    }
  }
  return outside;
}

struct FrameStep {
  std::string what;
  std::function<void(Frame&)> change;
};

// Frame after frame, the kept pictures are what a whole render of the frame draws (the dark
// phase while something blinks), and the boxes hold every pixel that changed and every pixel in
// which the phases differ: a step that leaves a stale pixel (a cell back to what it was two frames
// ago, a blink attribute that comes or goes, the cursor leaving a cell) shows here.
TEST(ScreenPicturesTest, StaysAWholeRenderThroughPartialRedraws) {
  auto put = [](int column, int row, Cell cell) {
    return [=](Frame& f) { f.cells[(row - 1) * kScreenColumns + column - 1] = cell; };
  };
  auto cursorAt = [](int column, int row, CursorShape shape) {
    return [=](Frame& f) {
      f.cursorColumn = column;
      f.cursorRow = row;
      f.cursorShape = shape;
    };
  };
  const CursorShape line{6, 7}, block{0, 7}, none{14, 0};
  const std::vector<FrameStep> steps = {
      {"a page of text",
       [](Frame& f) {
         for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
           f.cells[i] = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(0x17 + i % 3)};
         }
         f.cursorShape = {14, 0};
       }},
      {"one cell changes", put(10, 5, {'#', 0x4E})},
      {"and goes back to what it was two frames ago", put(10, 5, {'J', 0x18})},
      {"a cell starts to blink", put(40, 12, {kLeftHalf, 0x9E})},
      {"the blinking cell stops, same character", put(40, 12, {kLeftHalf, 0x1E})},
      {"with nothing blinking, a cell changes", put(20, 8, {'q', 0x2A})},
      {"the cursor shows", cursorAt(3, 3, line)},
      {"the cursor moves on", cursorAt(4, 3, line)},
      {"the cursor changes shape in place", cursorAt(4, 3, block)},
      {"the cell under the cursor changes colour", put(4, 3, {' ', 0x4F})},
      {"the cursor goes onto a blinking cell",
       [&](Frame& f) {
         put(79, 25, {'x', 0xCA})(f);
         cursorAt(79, 25, line)(f);
       }},
      {"the cursor leaves for off the screen", cursorAt(81, 25, line)},
      {"the cursor comes back and hides", cursorAt(79, 25, none)},
      {"nothing changes", [](Frame&) {}},
  };
  ScreenPictures pictures;
  Frame frame;
  Image shown(pictures.Shown()), hidden(pictures.Hidden());
  bool blinked = false;
  for (const FrameStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(frame);
    const PixelBox changed = pictures.Show(frame);
    ASSERT_EQ(pictures.Shown().rgba, RenderFrame(frame).rgba);
    EXPECT_EQ(DifferingOutside(shown, pictures.Shown(), changed), 0);
    const bool blinks = !pictures.Blinking().Empty();
    if (blinks) {
      Frame dark = frame;
      dark.cursorShape = {14, 0};
      ASSERT_EQ(pictures.Hidden().rgba, RenderFrame(dark, {.blinkHidden = true}).rgba);
      EXPECT_EQ(DifferingOutside(pictures.Shown(), pictures.Hidden(), pictures.Blinking()), 0);
      if (blinked) {
        EXPECT_EQ(DifferingOutside(hidden, pictures.Hidden(), changed), 0);
      }
    }
    shown = pictures.Shown();
    hidden = pictures.Hidden();
    blinked = blinks;
  }
}

// What is drawn again is what changed: one cell, the two cells of a cursor move, nothing.
TEST(ScreenPicturesTest, RedrawsOnlyWhatChanged) {
  ScreenPictures pictures;
  Frame frame;
  frame.cursorColumn = 5;
  frame.cursorRow = 2;
  EXPECT_EQ(pictures.Show(frame), (PixelBox{0, 0, kImageWidth, kImageHeight}));
  EXPECT_EQ(pictures.Blinking(), (PixelBox{36, 16, 45, 32}));
  EXPECT_EQ(pictures.Show(frame), PixelBox{});
  frame.cells[2 * kScreenColumns + 7] = {'x', 0x8F};
  EXPECT_EQ(pictures.Show(frame), (PixelBox{63, 32, 72, 48}));
  EXPECT_EQ(pictures.Blinking(), (PixelBox{36, 16, 72, 48}));
  frame.cursorColumn = 7;
  EXPECT_EQ(pictures.Show(frame), (PixelBox{36, 16, 63, 32}));
  frame.cells[2 * kScreenColumns + 7].attribute = 0x0F;
  frame.cursorShape = {14, 0};
  pictures.Show(frame);
  EXPECT_TRUE(pictures.Blinking().Empty());
}

}  // namespace
}  // namespace lector::render
