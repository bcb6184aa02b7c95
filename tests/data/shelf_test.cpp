/*
 * Checks how a folder of issues becomes a sorted list. The comparison of names is tested alone
 * first, on strings in code page 437, because the order expected of the listing rests on it. The
 * listing tests then fill a temporary shelf through Issue and read it back with ShelfIssues,
 * HoldsIssue and IssueNameIn. Each test gets a fixture and a shelf of its own, so nothing carries
 * over.
 */
#include "data/shelf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

TEST(NaturalLessTest, SortsNumbersByValueAndLettersRegardlessOfCaseAndAccents) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"numero 2", "numero 10"},
      {"Numero 9", "numero 10"},
      {"n\x82mero 3", "numero 12"},  // é
      {"Revista 1", "revista 1b"},
      {"a", "B"},
      {"\xa0rbol", "b"},  // á
      {"\xa5u", "o"},     // Ñ
      {"issue 2 part 10", "issue 10 part 2"},
      {"7", "007b"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(NaturalLess(c.before, c.after)) << c.before << " < " << c.after;
    // The reverse must be false as well: a comparison that says yes both ways is no strict order,
    // and std::sort has undefined behaviour with one.
    EXPECT_FALSE(NaturalLess(c.after, c.before)) << c.after << " < " << c.before;
  }
  // Names that fold alike still have one order, and a name is not before itself.
  EXPECT_NE(NaturalLess("007", "7"), NaturalLess("7", "007"));
  EXPECT_NE(NaturalLess("Caf\x82", "cafe"), NaturalLess("cafe", "Caf\x82"));
  EXPECT_FALSE(NaturalLess("cafe", "cafe"));
}

TEST(NaturalLessTest, FoldsOnlyLetters) {
  EXPECT_EQ(FoldedLetter('Q'), 'q');
  EXPECT_EQ(FoldedLetter(0x90), 'e');   // É
  EXPECT_EQ(FoldedLetter(0xA4), 'n');   // ñ
  EXPECT_EQ(FoldedLetter(0x9C), 0x9C);  // £
  EXPECT_EQ(FoldedLetter(0xCD), 0xCD);  // a frame line
  EXPECT_EQ(FoldedLetter('4'), '4');
}

class ShelfTest : public ::testing::Test {
 public:
  void Issue(const std::string& folder, const std::string& name) {
    fs::create_directories(shelf.Path() / folder);
    WriteIssue(shelf.Path() / folder, testing::SampleIssue(3, {1}, 0, name));
  }
  // Keeps the order it is given, so comparing the result checks the sort as well as which folders
  // were taken.
  std::vector<std::string> Folders(const std::vector<ShelfIssue>& issues) {
    std::vector<std::string> names;
    for (const ShelfIssue& issue : issues) names.push_back(issue.folder.filename().string());
    return names;
  }
  testing::TempFolder shelf;
};

TEST_F(ShelfTest, ListsTheFoldersThatHoldAnIssueByTheIssuesNames) {
  Issue("b", "Revista 10");
  Issue("a", "revista 9");
  Issue("c", "Revista 9");  // the same title: by folder
  Issue(".hidden", "Revista 1");
  fs::create_directories(shelf.Path() / "empty");
  // Damaged, but an issue all the same: listed by its folder's name.
  fs::create_directories(shelf.Path() / "Zeta 2");
  shelf.WriteFile("Zeta 2/pantalla.dat", {1, 2, 3});
  shelf.WriteFile("loose.txt", {1});
  std::error_code error;
  const std::vector<ShelfIssue> issues = ShelfIssues(shelf.Path(), error);
  ASSERT_FALSE(error);
  // By value 9 comes before 10, so b follows a and c; the unnamed issue sorts as Zeta 2, after the
  // Revistas. The hidden folder, the empty one and the loose file are left out.
  EXPECT_EQ(Folders(issues), (std::vector<std::string>{"c", "a", "b", "Zeta 2"}));
  EXPECT_EQ(issues[2].name, "Revista 10");
  EXPECT_EQ(issues[3].name, "");
  EXPECT_EQ(issues[3].Title(), "Zeta 2");
}

TEST_F(ShelfTest, AnIssueIsNoShelfAndAMissingShelfIsAnError) {
  Issue("one", "Uno");
  std::error_code error;
  // Both empty lists look alike; the error code alone tells a folder without issues from one that
  // cannot be read.
  EXPECT_TRUE(ShelfIssues(shelf.Path() / "one", error).empty());
  EXPECT_FALSE(error);
  EXPECT_TRUE(HoldsIssue(shelf.Path() / "one"));
  EXPECT_FALSE(HoldsIssue(shelf.Path()));
  EXPECT_TRUE(ShelfIssues(shelf.Path() / "none", error).empty());
  EXPECT_TRUE(error);
}

TEST_F(ShelfTest, TheNameComesFromTheHeadOfVariasAndNothingElse) {
  Issue("one", "Uno");
  EXPECT_EQ(IssueNameIn(shelf.Path() / "one"), "Uno");
  // A record cut short gives no name; so does a folder in the file's place.
  fs::create_directories(shelf.Path() / "cut");
  // The length byte and its three letters are complete, so a reader content with the text would
  // answer "Uno". The empty answer shows that the whole record is asked for.
  shelf.WriteFile("cut/VARIAS.DAT", {3, 'U', 'n', 'o'});
  EXPECT_EQ(IssueNameIn(shelf.Path() / "cut"), "");
  fs::create_directories(shelf.Path() / "odd/VARIAS.DAT");
  EXPECT_EQ(IssueNameIn(shelf.Path() / "odd"), "");
}

}  // namespace
}  // namespace lector
