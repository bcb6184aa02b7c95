#include "reader/page_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::RowText;
using testing::RunToEnd;

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr uint8_t kBar = 0x74;

// The contents screen's field: brackets at columns 17 and 22 of row 24.
constexpr int16_t kX = 18;
constexpr int16_t kY = 24;

struct FieldRun {
  bool returned = false;
  int16_t value = -99;  // untouched unless the field returns
  std::size_t beeps = 0;
  uint8_t attributeAfter = 0;
};

FieldRun Type(ScriptedDevice& device, int16_t width = 4) {
  Console console(device);
  ReaderState state;
  FieldRun run;
  RunToEnd(console, [&] {
    run.value = ReadPageNumber(console, state, kX, kY, width);
    run.returned = true;
  });
  run.beeps = device.Beeps().size();
  run.attributeAfter = console.TextAttribute();
  return run;
}

// The keys of a text, then Enter.
std::vector<KeyPress> TypedThenEnter(const std::string& text) {
  std::vector<KeyPress> keys(text.begin(), text.end());
  keys.push_back(kEnter);
  return keys;
}

struct ValueCase {
  const char* name;
  std::vector<KeyPress> keys;
  int16_t width;
  int16_t value;
  std::size_t beeps;
};

TEST(PageField, EndsWithTheValueTypedAndBeepsAtRefusedKeys) {
  const std::vector<ValueCase> cases = {
      {"Enter on the untouched field", {kEnter}, 4, -1, 0},
      {"Backspace on the untouched field", {kBackspace, kEnter}, 4, -1, 1},
      {"a refused letter empties the text", {'x', kEnter}, 4, 0, 1},
      {"a refused blank empties the text", {' ', kEnter}, 4, 0, 1},
      {"digits typed and removed", {'1', '2', kBackspace, kBackspace, kEnter}, 4, 0, 0},
      {"Backspace on an empty field", {'1', kBackspace, kBackspace, kEnter}, 4, 0, 1},
      {"a fifth digit", {'1', '2', '3', '4', '5', kEnter}, 4, 1234, 1},
      {"the largest four-digit value", {'9', '9', '9', '9', kEnter}, 4, 9999, 0},
      {"leading zeros", {'0', '0', '7', kEnter}, 4, 7, 0},
      {"leading zeros before two digits", {'0', '0', '1', '2', kEnter}, 4, 12, 0},
      {"a single zero", {'0', kEnter}, 4, 0, 0},
      {"a digit after a refused key", {'a', '5', kEnter}, 4, 5, 1},
      {"the neighbours of the digits are refused", {'/', ':', '3', kEnter}, 4, 3, 2},
      {"a digit replacing a removed one", {'1', '2', kBackspace, '9', kEnter}, 4, 19, 0},
      // Alt+N gives scan code 49, the code of '1': its 0 beeps, the 49 is a digit.
      {"an extended key with a digit's scan code", {KeyPress::Extended(49), kEnter}, 4, 1, 1},
      // Up gives 72, the code of 'H': both its codes are refused.
      {"an extended key with a letter's scan code",
       {KeyPress::Extended(scan_code::kUp), kEnter},
       4,
       0,
       2},
      {"a value that fits a wider field", {'3', '2', '7', '6', '7', kEnter}, 5, 32767, 0},
      {"a value too big for the number saturates", {'4', '0', '0', '0', '0', kEnter}, 5, 32767, 0},
      {"a very wide field saturates",
       {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', kEnter},
       12,
       32767,
       0},
      // The text holds 60 digits; the field shows more but they count for nothing.
      {"a digit past the text's room", TypedThenEnter(std::string(60, '0') + "7"), 61, 0, 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device(c.keys);
    const FieldRun run = Type(device, c.width);
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(run.value, c.value);
    EXPECT_EQ(run.beeps, c.beeps);
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(run.attributeAfter, kBar);  // the bar colours stay in force
  }
}

TEST(PageField, DrawsBracketsAroundBlankCellsAndMovesTheCursorWithTheDigits) {
  ScriptedDevice device({'1', '2', kBackspace, kEnter});
  Type(device);

  const Frame& opened = device.FrameAtKey(0);
  EXPECT_EQ(RowText(opened, 24, 17, 22), "[    ]");
  for (int column = 17; column <= 22; ++column) EXPECT_EQ(opened.At(column, 24).attribute, kBar);
  EXPECT_EQ(RowText(opened, 24, 1, 16), std::string(16, ' '));
  EXPECT_EQ(RowText(opened, 24, 23, 80), std::string(58, ' '));
  EXPECT_EQ(opened.cursorColumn, 18);
  EXPECT_EQ(opened.cursorRow, 24);

  const Frame& twoDigits = device.FrameAtKey(2);
  EXPECT_EQ(RowText(twoDigits, 24, 17, 22), "[12  ]");
  EXPECT_EQ(twoDigits.At(19, 24).attribute, kBar);
  EXPECT_EQ(twoDigits.cursorColumn, 20);

  // Backspace blanks the cell of the digit it removes.
  const Frame& removed = device.FrameAtKey(3);
  EXPECT_EQ(RowText(removed, 24, 17, 22), "[1   ]");
  EXPECT_EQ(removed.At(19, 24), (Cell{' ', kBar}));
  EXPECT_EQ(removed.cursorColumn, 19);

  // After Enter the brackets are blank and the digits stay.
  const Frame& ended = device.LastFrame();
  EXPECT_EQ(RowText(ended, 24, 17, 22), " 1    ");
  EXPECT_EQ(ended.At(17, 24), (Cell{' ', kBar}));
  EXPECT_EQ(ended.At(22, 24), (Cell{' ', kBar}));
}

TEST(PageField, AFullFieldShowsNoFurtherDigit) {
  ScriptedDevice device({'1', '2', '3', '4', '5', kEnter});
  Type(device);
  const Frame& full = device.FrameAtKey(5);
  EXPECT_EQ(RowText(full, 24, 17, 22), "[1234]");
  EXPECT_EQ(full.cursorColumn, 22);
  ASSERT_EQ(device.Beeps().size(), 1u);
  // The beep came after the fifth key was read, with the field unchanged.
  EXPECT_EQ(RowText(device.Frames().at(device.Beeps()[0].afterFrame - 1), 24, 17, 22), "[1234]");
}

TEST(PageField, UsesTheMonochromeBarColours) {
  ScriptedDevice device({'4', kEnter});
  device.SetVideoMode(7);
  const FieldRun run = Type(device);
  EXPECT_EQ(run.value, 4);
  EXPECT_EQ(device.FrameAtKey(0).At(17, 24), (Cell{'[', 0x70}));
  EXPECT_EQ(device.FrameAtKey(1).At(18, 24), (Cell{'4', 0x70}));
  EXPECT_EQ(run.attributeAfter, 0x70);
}

TEST(PageField, WidthZeroDrawsTheBracketsSideBySide) {
  ScriptedDevice device({'1', kEnter});
  const FieldRun run = Type(device, 0);
  EXPECT_EQ(RowText(device.FrameAtKey(0), 24, 17, 18), "[]");
  EXPECT_EQ(run.value, 0);
  EXPECT_EQ(run.beeps, 1u);
}

// Esc, also as the scan code of an extended key, leaves the whole program from the field.
TEST(PageField, EscEndsTheProgramInTheBarColours) {
  const std::vector<std::vector<KeyPress>> scripts = {
      {kEsc},
      {'1', '2', kEsc},
      {KeyPress::Extended(kEsc)},
  };
  for (const auto& keys : scripts) {
    SCOPED_TRACE(keys.size());
    testing::TempFolder folder;
    ASSERT_EQ(WriteIssue(folder.Path(), testing::SampleIssue(3)), "");
    ReaderState state;
    LoadMagazine(state);
    ScriptedDevice device(keys);
    Console console(device);
    int16_t value = -99;
    const testing::RunResult result =
        RunToEnd(console, [&] { value = ReadPageNumber(console, state, 29, 24, 4); });
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(value, -99);
    EXPECT_FALSE(state.pagesFile.IsOpen());
    // The final clear keeps the bar colours' red foreground, on black.
    const Frame& last = device.LastFrame();
    EXPECT_EQ(last.At(1, 1), (Cell{' ', 0x04}));
    EXPECT_EQ(last.At(29, 24), (Cell{' ', 0x04}));
    EXPECT_EQ(last.At(80, 25), (Cell{' ', 0x04}));
  }
}

}  // namespace
}  // namespace lector
