// The store of bookmarks that issues cannot keep themselves.
#include "files/mark_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::TempFolder;

// A relative XDG_STATE_HOME counts as unset and gives way to HOME. With neither, the folder is an
// empty path, which StoreMark later turns into a reason.
TEST(MarkStore, ItsFolderComesFromTheEnvironment) {
  struct Case {
    const char* state;
    const char* home;
    fs::path folder;
  };
  const std::vector<Case> cases = {{"/s", "/h", "/s/lector"},
                                   {nullptr, "/h", "/h/.local/state/lector"},
                                   {"relative", "/h", "/h/.local/state/lector"},
                                   {nullptr, nullptr, ""}};
  for (const Case& c : cases) {
    const ScopedVariable state("XDG_STATE_HOME", c.state);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(MarkStoreFolder(), c.folder) << (c.state ? c.state : "-");
  }
}

TEST(MarkStore, KeysTellIssuesApartByEveryByteAndWhereFilesEnd) {
  const std::string key = MarkKey({"ab", "c", "d"});
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key, MarkKey({"ab", "c", "d"}));
  // Both lists join to the bytes "abcd", so the key must also depend on where one file ends and
  // the next begins.
  EXPECT_NE(key, MarkKey({"a", "bc", "d"}));
  EXPECT_NE(key, MarkKey({"ab", "c", "e"}));
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(MarkStore, KeepsThePageOfEachKeyAndLeavesNoScratch) {
  const TempFolder temp;
  const fs::path folder = temp.Path() / "state/lector";
  // The folder does not exist yet: asking is no error and gives no mark, and the first StoreMark
  // makes both levels of the path.
  EXPECT_EQ(StoredMark(folder, "k1"), std::nullopt);
  EXPECT_EQ(StoreMark(folder, "k1", 7), "");
  EXPECT_EQ(StoreMark(folder, "k2", 3), "");
  EXPECT_EQ(StoreMark(folder, "k1", 0), "");  // a mark taken away is kept as such
  // A stored 0 is not the same as no mark: the page was cleared, which differs from never having
  // been set.
  EXPECT_EQ(StoredMark(folder, "k1"), 0);
  EXPECT_EQ(StoredMark(folder, "k2"), 3);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // The lock file stays between saves, so it belongs in the listing; a scratch file left by a
  // store would show beside it.
  EXPECT_EQ(names, (std::vector<std::string>{"k1.mark", "k2.mark", "lock"}));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}

TEST(MarkStore, AFileNotOursIsNoMarkAndAFolderThatCannotBeMadeIsAReason) {
  const TempFolder temp;
  // "12" without its line end could be the start of a longer number cut short, so it is refused.
  // The others have a line too many, a negative page, a page out of range, no digits, or nothing
  // at all.
  for (const std::string text : {"", "12", "12\nmore\n", "-3\n", "99999\n", "x\n"}) {
    std::ofstream(temp.Path() / "k.mark", std::ios::trunc) << text;
    EXPECT_EQ(StoredMark(temp.Path(), "k"), std::nullopt) << text;
  }
  std::ofstream(temp.Path() / "file") << "";
  // A regular file stands where a folder is needed, which fails for root too, unlike a folder
  // merely without permission.
  const std::string failure = StoreMark(temp.Path() / "file/lector", "k", 2);
  EXPECT_TRUE(failure.starts_with("cannot make " + (temp.Path() / "file/lector").string()))
      << failure;
  EXPECT_EQ(StoreMark({}, "k", 2), "neither XDG_STATE_HOME nor HOME says where to keep it");
}

}  // namespace
}  // namespace lector
