// The browser suite's judge: the browser edition's screen, as the page's test hook and a
// screenshot of its canvas give it, against a scripted run of the same keys on the same issue.
// Runs only when tests/browser/ names a run in the environment:
//   LECTOR_BROWSER_ISSUE   folder with the issue's three files as the page read them (copied)
//   LECTOR_BROWSER_KEYS    the PC keys the page delivered, "character:scan" each, blank-separated
//   LECTOR_BROWSER_FRAME   the hook's frame: 2,000 character and attribute pairs, then the
//                          cursor's column, row, start and end line, a byte each
//   LECTOR_BROWSER_PIXELS  the canvas's screenshot at scale 1: 720 x 400 RGBA pixels, raw
//   LECTOR_BROWSER_PHASE   "hidden" where the screenshot is of the blink's dark phase (the cursor
//                          and blinking text hidden)
//   LECTOR_BROWSER_STATUS  the exit status the page showed, when the reading has ended
//   LECTOR_BROWSER_MARK    the bookmark the page kept afterwards
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "data/records.h"
#include "render/renderer.h"
#include "support/judge_input.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::Environment;
using testing::ReadBytes;

std::vector<KeyPress> DeliveredKeys(const std::string& text) {
  std::vector<KeyPress> keys;
  std::istringstream in(text);
  for (std::string key; in >> key;) {
    const auto colon = key.find(':');
    keys.emplace_back(static_cast<uint8_t>(std::stoi(key.substr(0, colon))),
                      static_cast<uint8_t>(std::stoi(key.substr(colon + 1))));
  }
  return keys;
}

void CompareCells(const Frame& want, const std::string& got) {
  ASSERT_EQ(got.size(), 4004u) << "the hook's frame";
  int wrong = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns && wrong < 5; ++column) {
      const std::size_t at = 2 * static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      const Cell& cell = want.At(column, row);
      const Cell shown{static_cast<uint8_t>(got[at]), static_cast<uint8_t>(got[at + 1])};
      if (!(shown == cell)) {
        ++wrong;
        ADD_FAILURE() << "cell (" << column << ", " << row << "): page " << int(shown.character)
                      << "/0x" << std::hex << int(shown.attribute) << ", scripted " << std::dec
                      << int(cell.character) << "/0x" << std::hex << int(cell.attribute) << "\n"
                      << "  scripted row: [" << testing::RowText(want, row) << "]";
      }
    }
  }
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(got[4000 + i]); };
  const CursorShape shape{byte(2), byte(3)};
  EXPECT_EQ(shape, want.cursorShape) << "cursor shape";
  if (want.cursorShape.Visible()) {
    EXPECT_EQ(byte(0), want.cursorColumn) << "cursor column";
    EXPECT_EQ(byte(1), want.cursorRow) << "cursor row";
  }
}

void ComparePixels(Frame want, const std::string& got, bool darkPhase) {
  if (darkPhase) want.cursorShape = CursorShape{14, 0};
  const render::Image image = render::RenderFrame(want, {.blinkHidden = darkPhase});
  ASSERT_EQ(got.size(), image.rgba.size()) << "the screenshot is not 720 x 400";
  int wrong = 0;
  for (int y = 0; y < image.height && wrong < 5; ++y) {
    for (int x = 0; x < image.width && wrong < 5; ++x) {
      const std::size_t at = 4 * static_cast<std::size_t>(y * image.width + x);
      const uint32_t shown = (static_cast<uint8_t>(got[at]) << 16) |
                             (static_cast<uint8_t>(got[at + 1]) << 8) |
                             static_cast<uint8_t>(got[at + 2]);
      if (shown != image.PixelAt(x, y)) {
        ++wrong;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") of cell (" << x / render::kCellWidth + 1
                      << ", " << y / render::kCellHeight + 1 << "): screenshot 0x" << std::hex
                      << shown << ", renderer 0x" << image.PixelAt(x, y);
      }
    }
  }
}

TEST(BrowserCapture, MatchesTheScriptedRun) {
  if (std::getenv("LECTOR_BROWSER_ISSUE") == nullptr) {
    GTEST_SKIP() << "run by tests/browser/";
  }
  const std::filesystem::path issue = Environment("LECTOR_BROWSER_ISSUE");
  ASSERT_TRUE(std::filesystem::is_directory(issue)) << issue;
  testing::TempFolder folder;
  for (const auto& entry : std::filesystem::directory_iterator(issue)) {
    std::filesystem::copy_file(entry.path(), folder.Path() / entry.path().filename());
  }
  ScriptedDevice device(DeliveredKeys(Environment("LECTOR_BROWSER_KEYS")));
  ReaderState state;
  const testing::RunResult result = testing::RunReaderWith(device, state);

  if (const std::string frame = Environment("LECTOR_BROWSER_FRAME"); !frame.empty()) {
    ASSERT_FALSE(result.ended) << "the scripted run ended with status " << result.status;
    CompareCells(device.LastFrame(), ReadBytes(frame));
  }
  if (const std::string pixels = Environment("LECTOR_BROWSER_PIXELS"); !pixels.empty()) {
    ComparePixels(device.LastFrame(), ReadBytes(pixels),
                  Environment("LECTOR_BROWSER_PHASE") == "hidden");
  }
  if (const std::string status = Environment("LECTOR_BROWSER_STATUS"); !status.empty()) {
    ASSERT_TRUE(result.ended) << "the scripted run was still waiting for a key";
    EXPECT_EQ(result.status, std::stoi(status));
  }
  if (const std::string mark = Environment("LECTOR_BROWSER_MARK"); !mark.empty()) {
    const std::string varias = ReadBytes(folder.Path() / std::string(kIssueFileName));
    ASSERT_EQ(varias.size(), kIssueRecordSize);
    std::array<uint8_t, kIssueRecordSize> bytes{};
    std::copy(varias.begin(), varias.end(), bytes.begin());
    EXPECT_EQ(DecodeIssue(bytes).markedPage, std::stoi(mark)) << "the bookmark kept";
  }
}

}  // namespace
}  // namespace lector
