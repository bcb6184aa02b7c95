/*
 * Holds the matching of file names to one table of cases, read from a TSV file. The first test
 * gives each row's entries to MatchName as a plain list. The second makes them files in a folder
 * and compares both MatchNameInFolder and RecordFile with the same row. The last covers what the
 * table cannot say: folders among the matches, and a folder that is not there.
 */
#include "files/file_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "files/record_file.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::TempFolder;

// One row of tests/files/file_names_cases.tsv, which the browser page's copy is held to as well.
struct Case {
  std::string wanted;
  std::vector<std::string> entries;
  std::string found;  // empty for none
  std::vector<std::string> matches;
  std::string clash;  // empty where fewer than two match
};

// Empty text gives no parts, and an empty part at the very end is dropped, as std::getline finds
// nothing after the last separator.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

std::vector<Case> Cases() {
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/tests/files/file_names_cases.tsv");
  std::vector<Case> cases;
  // A dash stands for an empty column, which Split would lose at the end of a row, leaving four
  // columns in place of five.
  const auto field = [](const std::string& text) { return text == "-" ? std::string() : text; };
  const auto list = [&](const std::string& text) {
    return text == "-" ? std::vector<std::string>{} : Split(text, '|');
  };
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::vector<std::string> columns = Split(line, '\t');
    // ADD_FAILURE lets the test go on, so a malformed row is reported and skipped while the others
    // still run.
    if (columns.size() != 5) ADD_FAILURE() << "a row without five columns: " << line;
    if (columns.size() != 5) continue;
    cases.push_back(
        {columns[0], list(columns[1]), field(columns[2]), list(columns[3]), field(columns[4])});
  }
  return cases;
}

TEST(MatchName, FindsTheExactNameOrTheOneThatDiffersInCaseAndListsAClashSorted) {
  const std::vector<Case> cases = Cases();
  // A table that cannot be opened gives no rows rather than an error; without this the loop would
  // pass having checked nothing.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted + " among " + std::to_string(c.entries.size()) + " entries");
    const NameMatch match = MatchName(c.entries, c.wanted);
    EXPECT_EQ(match.found, c.found);
    EXPECT_EQ(match.matches, c.matches);
    EXPECT_EQ(match.Missing(), c.matches.empty());
    // Several matches are no clash while one of them is the exact name, because that one is taken.
    EXPECT_EQ(match.Ambiguous(), c.found.empty() && c.matches.size() > 1);
    if (!c.clash.empty()) {
      EXPECT_EQ(match.Clash(c.wanted), c.clash);
    }
  }
}

// The same table on disk: the folder read by zine, and the name the reader binds, which on a
// clash opens nothing and says which names clash.
TEST(MatchName, AFolderOnDiskAndTheReadersRecordFileAgreeWithTheTable) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.wanted + " among " + std::to_string(c.entries.size()) + " entries");
    TempFolder folder;
    // Entries may differ in case alone, so this needs a file system that tells such names apart.
    for (const std::string& entry : c.entries) folder.WriteFile(entry, {1, 2, 3});
    std::error_code error;
    const NameMatch match = MatchNameInFolder(folder.Path(), c.wanted, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(match.found, c.found);
    EXPECT_EQ(match.matches, c.matches);

    RecordFile file;
    // Bound by its bare name, which relies on the temporary folder being the working directory
    // while it exists.
    file.Bind(c.wanted);
    file.OpenRecords(1, IoCheck::kTolerant);
    EXPECT_EQ(file.IsOpen(), !c.found.empty());
    EXPECT_EQ(file.Name(), c.found.empty() ? c.wanted : c.found);
    if (c.found.empty()) {
      EXPECT_EQ(file.LastIoError(), io_error::kFileNotFound);
      // The reason is still there after LastIoError has taken the code, so the two can be asked in
      // this order.
      EXPECT_EQ(file.LastIoReason(),
                c.wanted + ": " + (c.clash.empty() ? std::string("no such file") : c.clash));
    }
  }
}

TEST(MatchName, OnlyRegularFilesCountWhenAskedAndAnUnreadableFolderIsAnError) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "TITULOS.DAT");
  folder.WriteFile("titulos.dat", {1});
  std::error_code error;
  EXPECT_TRUE(MatchNameInFolder(folder.Path(), "titulos.DAT", error).Ambiguous());
  // The exact name is absent and two others differ from it in case. Leaving out the folder
  // TITULOS.DAT ends the clash, with titulos.dat as the one match.
  EXPECT_EQ(MatchNameInFolder(folder.Path(), "titulos.DAT", error, true).found, "titulos.dat");
  EXPECT_FALSE(error);
  EXPECT_TRUE(MatchNameInFolder(folder.Path() / "none", "titulos.DAT", error).Missing());
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace lector
