#include "reader/help_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/scripted_device.h"
#include "screen/adapter.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::literals;
using testing::RowText;
using testing::RunToEnd;

constexpr uint8_t kUnderPanel = '#';
constexpr uint8_t kUnderAttribute = 0x1F;

// A screen covered with '#' in normal colours, for the panel to be drawn over.
void FillScreen(Console& console) {
  SetNormalColours(console);
  console.ClearWindow();
  for (int cell = 0; cell < kScreenColumns * kScreenRows - 1; ++cell) console.WriteText("#");
  console.MoveCursor(1, 1);
}

bool InsidePanel(int column, int row) {
  return column >= 18 && column <= 59 && row >= 4 && row <= 20;
}

// Columns 19 to 58 of rows 5 to 19: the lines without the blank under the frame.
std::vector<std::string> ExpectedInside() {
  auto padded = [](std::string_view text) {
    std::string line(text);
    line.resize(40, ' ');
    return line;
  };
  return {
      padded("        FUNCIONES DE LAS TECLAS"),
      padded("        " + std::string(23, '\xDF')),
      padded(" A: Esta ayuda."),
      padded(" P: Salta a la página que se indique."_cp),
      padded(" S: Va al sumario general del fanzine."),
      padded(" M: Marca la página actual."_cp),
      padded(" V: Salta a la página marcada."_cp),
      padded(" Enter: Pasa a la siguiente página."_cp),
      padded(" Inicio (Home): Va a la primera página."_cp),
      padded(" Fin (End): Va a la última página."_cp),
      padded(" Re Pag: Va a la página anterior."_cp),
      padded(" Av Pag: Va a la página siguiente."_cp),
      padded(" Esc: Sale al DOS."),
      std::string(40, '\xC4'),
      padded("   PULSE UNA TECLA PARA SALIR DE AYUDA"),
  };
}

TEST(HelpPanel, FramesSixteenLinesInBarColoursOverThePage) {
  for (const uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const uint8_t bar = mode == 7 ? 0x70 : 0x74;
    ScriptedDevice device({'x'}, mode);
    Console console(device);
    FillScreen(console);
    const testing::RunResult result = RunToEnd(console, [&] { ShowHelp(console); });
    EXPECT_FALSE(result.ended);
    EXPECT_EQ(device.KeysLeft(), 0u);

    const Frame& panel = device.FrameAtKey(0);
    EXPECT_EQ(RowText(panel, 4, 18, 59), "\xC9" + std::string(40, '\xCD') + "\xBB");
    EXPECT_EQ(RowText(panel, 20, 18, 59), "\xC8" + std::string(40, '\xCD') + "\xBC");
    const std::vector<std::string> inside = ExpectedInside();
    for (int row = 5; row <= 19; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(panel.At(18, row).character, 0xBA);
      EXPECT_EQ(panel.At(59, row).character, 0xBA);
      EXPECT_EQ(RowText(panel, row, 19, 58), inside[row - 5]);
    }
    // Every cell of the panel in bar colours, nothing outside it touched.
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell cell = panel.At(column, row);
        if (InsidePanel(column, row)) {
          EXPECT_EQ(cell.attribute, bar) << column << "," << row;
        } else if (column != 80 || row != 25) {
          EXPECT_EQ(cell, (Cell{kUnderPanel, mode == 7 ? uint8_t{0x07} : kUnderAttribute}))
              << column << "," << row;
        }
      }
    }
    // The underline stands under the heading, columns 27 to 49.
    EXPECT_EQ(panel.At(27, 5).character, 'F');
    EXPECT_EQ(panel.At(49, 5).character, 'S');
    EXPECT_EQ(panel.At(26, 6).character, ' ');
    EXPECT_EQ(panel.At(27, 6).character, 0xDF);
    EXPECT_EQ(panel.At(49, 6).character, 0xDF);
    EXPECT_EQ(panel.At(50, 6).character, ' ');
    EXPECT_EQ(panel.At(35, 8).character, 160);  // the á of "página"

    // The cursor right of the bottom-right corner, highlight colours in force.
    EXPECT_EQ(panel.cursorColumn, 60);
    EXPECT_EQ(panel.cursorRow, 20);
    EXPECT_EQ(console.TextAttribute(), mode == 7 ? 0x0F : 0x1E);
  }
}

TEST(HelpPanel, ConsumesOneCharacterKey) {
  ScriptedDevice device({'q', 'r'});
  Console console(device);
  ShowHelp(console);
  EXPECT_EQ(device.KeysLeft(), 1u);
  EXPECT_EQ(console.ReadKeyCode(), 'r');
}

// A key without a character closes the panel with its 0 and leaves its scan code for the
// main loop, where Page Down (81) then turns the page.
TEST(HelpPanel, LeavesTheScanCodeOfAKeyWithoutACharacter) {
  ScriptedDevice device({KeyPress::Extended(scan_code::kPageDown)});
  Console console(device);
  ShowHelp(console);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_TRUE(console.KeyAvailable());
  EXPECT_EQ(console.ReadKeyCode(), 81);
}

}  // namespace
}  // namespace lector
