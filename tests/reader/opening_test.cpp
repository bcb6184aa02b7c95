#include "reader/opening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "screen/adapter.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::RowText;
using testing::RunToEnd;

struct Box {
  int left, top, right, bottom;
};

struct OpeningCase {
  std::size_t nameLength;
  int frames;
  std::vector<uint16_t> pauses;
  Box first;  // meaningful when a frame is drawn
  Box last;
};

const std::vector<OpeningCase>& Cases() {
  static const std::vector<OpeningCase> cases = {
      {0, 9, {350, 330, 310, 290, 270, 250, 230, 210, 190}, {37, 11, 42, 13}, {21, 3, 58, 21}},
      {37, 9, {170, 150, 130, 110, 90, 70, 50, 30, 10}, {19, 11, 61, 13}, {3, 3, 77, 21}},
      {38, 8, {160, 140, 120, 100, 80, 60, 40, 20}, {18, 11, 61, 13}, {4, 4, 75, 20}},
      {41, 8, {150, 130, 110, 90, 70, 50, 30, 10}, {17, 11, 63, 13}, {3, 4, 77, 20}},
      {42, 7, {140, 120, 100, 80, 60, 40, 20}, {16, 11, 63, 13}, {4, 5, 75, 19}},
      {70, 1, {0}, {2, 11, 77, 13}, {2, 11, 77, 13}},
      {71, 1, {0}, {2, 11, 78, 13}, {2, 11, 78, 13}},
      // The first pause would be negative: the frame stands, no pause follows.
      {72, 1, {}, {1, 11, 78, 13}, {1, 11, 78, 13}},
      {73, 1, {}, {1, 11, 79, 13}, {1, 11, 79, 13}},
      // Even the first frame would leave the screen: the name alone.
      {74, 0, {}, {}, {}},
  };
  return cases;
}

std::string Name(std::size_t length) {
  std::string name;
  for (std::size_t k = 0; k < length; ++k) name += static_cast<char>('a' + k % 26);
  return name;
}

int CountCells(const Frame& frame, uint8_t character) {
  int count = 0;
  for (const Cell& cell : frame.cells) count += cell.character == character ? 1 : 0;
  return count;
}

void ExpectBox(const Frame& frame, const Box& box, uint8_t attribute) {
  EXPECT_EQ(frame.At(box.left, box.top), (Cell{0xC9, attribute}));
  EXPECT_EQ(frame.At(box.right, box.top), (Cell{0xBB, attribute}));
  EXPECT_EQ(frame.At(box.left, box.bottom), (Cell{0xC8, attribute}));
  EXPECT_EQ(frame.At(box.right, box.bottom), (Cell{0xBC, attribute}));
  EXPECT_EQ(frame.At(box.left + 1, box.top), (Cell{0xCD, attribute}));
  EXPECT_EQ(frame.At(box.left, box.top + 1), (Cell{0xBA, attribute}));
}

struct Opening {
  explicit Opening(std::size_t nameLength, uint8_t videoMode = 3)
      : device({'x'}, videoMode), console(device) {
    // Something on the screen, and colours, for the opening to clear.
    console.SetBackground(1);
    console.WriteText("junk");
    state.issueName.Assign(Name(nameLength));
    RunToEnd(console, [&] { PlayOpening(console, state); });
  }
  ScriptedDevice device;
  Console console;
  ReaderState state;
};

TEST(Opening, FramesAndPausesSpreadOutFromTheName) {
  for (const OpeningCase& c : Cases()) {
    SCOPED_TRACE(c.nameLength);
    Opening opening(c.nameLength);
    EXPECT_EQ(opening.device.KeysLeft(), 0u);
    const Frame& shown = opening.device.FrameAtKey(0);

    std::vector<uint16_t> pauses;
    for (const auto& pause : opening.device.Pauses()) pauses.push_back(pause.milliseconds);
    EXPECT_EQ(pauses, c.pauses);

    const int frames = c.frames;
    EXPECT_EQ(CountCells(shown, 0xC9), frames);
    EXPECT_EQ(CountCells(shown, 0xBC), frames);
    if (frames > 0) {
      ExpectBox(shown, c.first, 0x02);
      ExpectBox(shown, c.last, static_cast<uint8_t>(frames + 1));
    }
    // Each pause follows its own frame.
    for (std::size_t k = 0; k < opening.device.Pauses().size(); ++k) {
      const Frame& atPause = opening.device.Frames().at(opening.device.Pauses()[k].afterFrame - 1);
      EXPECT_EQ(CountCells(atPause, 0xC9), static_cast<int>(k + 1)) << "pause " << k;
    }

    // The name in white on black on row 12, centred.
    const int col = 40 - static_cast<int>(c.nameLength) / 2;
    EXPECT_EQ(RowText(shown, 12, col, col + static_cast<int>(c.nameLength) - 1),
              Name(c.nameLength));
    if (c.nameLength > 0) {
      EXPECT_EQ(shown.At(col, 12).attribute, 0x0F);
      EXPECT_EQ(shown.At(col + static_cast<int>(c.nameLength) - 1, 12).attribute, 0x0F);
    }
    EXPECT_EQ(shown.At(1, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(shown.At(80, 25), (Cell{' ', 0x07}));
    EXPECT_EQ(shown.cursorShape, kHiddenCursor);
  }
}

TEST(Opening, AnEmptyNameWritesNothingOnItsRow) {
  Opening opening(0);
  const Frame& shown = opening.device.FrameAtKey(0);
  // Between the sides of the first frame, columns 37 and 42, the row stays blank.
  for (int column = 38; column <= 41; ++column) EXPECT_EQ(shown.At(column, 12), (Cell{' ', 0x07}));
}

// Colours 2 to 10 in turn on a colour display, colour 2 for all on a monochrome one.
TEST(Opening, FrameColoursFollowTheDisplay) {
  for (const uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Opening opening(10, mode);
    const Frame& shown = opening.device.FrameAtKey(0);
    for (int k = 1; k <= 9; ++k) {
      SCOPED_TRACE(k);
      const int left = 39 - 5 - 2 * k;
      const int top = 12 - k;
      const uint8_t colour = mode == 7 ? 2 : static_cast<uint8_t>(k + 1);
      EXPECT_EQ(shown.At(left, top), (Cell{0xC9, colour}));
      EXPECT_EQ(shown.At(left + 2, 12 + k), (Cell{0xCD, colour}));
    }
    EXPECT_EQ(opening.console.TextAttribute(), mode == 7 ? 0x02 : 0x0A);
  }
}

// A key without a character ends the opening with its 0; the next screen reads its scan code.
TEST(Opening, LeavesTheScanCodeOfAKeyWithoutACharacter) {
  ScriptedDevice device({KeyPress::Extended(scan_code::kDown)});
  Console console(device);
  ReaderState state;
  state.issueName.Assign("Numero uno");
  PlayOpening(console, state);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(console.ReadKeyCode(), 80);
}

}  // namespace
}  // namespace lector
