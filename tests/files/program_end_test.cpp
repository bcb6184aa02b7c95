/*
 * Shows that EndProgram leaves by an exception, so destructors run on the way out, and that
 * RunToEnd tells this end from a script whose keys run out.
 */
#include "files/program_end.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted_device.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

TEST(ProgramEndTest, UnwindsThroughDestructorsWithStatusAndReport) {
  bool restored = false;
  struct Terminal {
    bool& restored;
    ~Terminal() { restored = true; }
  };
  try {
    Terminal terminal{restored};
    // Leaving the try block destroys the terminal before the handler's body starts, so the flag is
    // already set there.
    EndProgram(162, "Runtime error 162 at 0001:0040.\r\n");
  } catch (const ProgramExit& end) {
    EXPECT_TRUE(restored);
    EXPECT_EQ(end.status, 162);
    EXPECT_EQ(end.report, "Runtime error 162 at 0001:0040.\r\n");
    return;
  }
  FAIL() << "EndProgram returned";
}

TEST(ProgramEndTest, ARunTellsTheProgramsEndFromKeysRunningOut) {
  ScriptedDevice device({'x'});
  Console console(device);
  const testing::RunResult ended = testing::RunToEnd(console, [&] {
    console.ReadKeyCode();
    console.WriteText("adios");
    EndProgram(0);
  });
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.status, 0);
  // The last frame is presented even though no wait came after the text.
  EXPECT_EQ(testing::RowText(device.LastFrame(), 1, 1, 5), "adios");

  // The script's one key went to the first run, so this read finds none left.
  const testing::RunResult ranOut = testing::RunToEnd(console, [&] { console.ReadKeyCode(); });
  EXPECT_FALSE(ranOut.ended);
}

}  // namespace
}  // namespace lector
