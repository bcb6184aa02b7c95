// The bundled demo issue, compiled from its source and read from end to end.
#include <gtest/gtest.h>

#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

TEST(DemoIssue, ShowsEveryPageUnderItsSectionAndLeavesCleanly) {
  const Issue issue = DemoIssue();
  ASSERT_GE(issue.pages.size(), 12u);
  ASSERT_GE(issue.entries.size(), 5u);
  EXPECT_EQ(issue.record.markedPage, 0);
  IssueRun run(issue);
  // Opening, contents (Enter: page 1), then Page Down past the last page, which beeps.
  std::vector<KeyPress> keys = {' ', 13};
  for (std::size_t p = 1; p <= issue.pages.size(); ++p)
    keys.push_back(KeyPress::Extended(scan_code::kPageDown));
  keys.push_back(27);
  const RunResult result = run.Run(keys);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.device.Beeps().size(), 1u);
  EXPECT_TRUE(run.IssueFileIsUnchanged());

  // Waiting for key 2 + k, page k + 1 is on screen with its section's title.
  std::size_t entry = 0;
  for (std::size_t k = 0; k < issue.pages.size(); ++k) {
    const auto page = static_cast<int16_t>(k + 1);
    while (entry + 1 < issue.entries.size() && issue.entries[entry + 1].startPage <= page) ++entry;
    const Frame& frame = run.device.FrameAtKey(2 + k);
    EXPECT_EQ(IssueRun::HeaderNumber(frame), std::to_string(page));
    const std::string_view title = issue.entries[entry].title.Text();
    const int start = 39 - static_cast<int>(title.size()) / 2;
    EXPECT_EQ(RowText(frame, 1, start, start + static_cast<int>(title.size()) - 1), title);
    for (int line = 0; line < 21; ++line) {
      const auto& text = issue.pages[k].lines[static_cast<std::size_t>(line)].chars;
      EXPECT_EQ(RowText(frame, 3 + line, 4, 77), std::string(text.begin(), text.end()));
    }
  }
}

}  // namespace
}  // namespace lector
