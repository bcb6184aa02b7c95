// The check that every zine command makes before it writes a file: which of the issue's own
// files, if any, a path would land on.
#include "output_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// Checks, against a real tree of files and links, which issue file a write to a given path would
// end up changing. Each case pairs an output path and an issue folder with the file expected, or
// nullopt when a write would leave the issue's files alone. SetUp builds the tree with relative
// names before each case, and the single test body asks IssueFileAt for the file and
// IssueFileClash for its message.
struct OutputCase {
  std::string name;
  std::string path;
  std::string folder;
  std::optional<std::string> issueFile;
};

class IssueFileAtTest : public ::testing::TestWithParam<OutputCase> {
 protected:
  // issue/ with the three files and a note; another folder's VARIAS.DAT; links of every kind.
  void SetUp() override {
    fs::create_directories("issue");
    fs::create_directories("other");
    for (const char* name : {"issue/PANTALLA.DAT", "issue/titulos.DAT", "issue/VARIAS.DAT",
                             "issue/notes.txt", "other/VARIAS.DAT"}) {
      std::ofstream(name) << name;
    }
    // Same bytes as VARIAS.DAT but a file of its own, so a match by content would wrongly stop the
    // ACopy case.
    fs::copy_file("issue/VARIAS.DAT", "copy.txt");
    fs::create_directory_symlink("issue", "via");
    fs::create_symlink("issue/VARIAS.DAT", "link.txt");
    fs::create_symlink(fs::absolute("issue/PANTALLA.DAT"), "absolute.txt");
    fs::create_symlink("link.txt", "chain.txt");
    // Where file names are case-sensitive nothing has this lower-case name, so the link has no
    // target to open, yet the case still expects VARIAS.DAT.
    fs::create_symlink("issue/varias.dat", "dangling.txt");
    // A relative target is read from the folder that holds the link, so this one leads out of
    // issue/ to other/VARIAS.DAT.
    fs::create_symlink("../other/VARIAS.DAT", "issue/elsewhere.txt");
    // A hard link has no target to follow: only the identity of the file on disk ties it to
    // titulos.DAT.
    fs::create_hard_link("issue/titulos.DAT", "hard.txt");
  }
  lector::testing::TempFolder folder_;
};

TEST_P(IssueFileAtTest, FindsTheIssueFileAWriteWouldReach) {
  const OutputCase& c = GetParam();
  EXPECT_EQ(IssueFileAt(c.path, c.folder), c.issueFile);
  // The message must be empty exactly when no issue file is expected, so the two functions can't
  // disagree on a case.
  EXPECT_EQ(IssueFileClash(c.path, c.folder).empty(), !c.issueFile);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IssueFileAtTest,
    ::testing::Values(
        OutputCase{"TheFileItself", "issue/VARIAS.DAT", "issue", "VARIAS.DAT"},
        OutputCase{"ItsNameInAnotherCase", "issue/Titulos.dat", "issue", "titulos.DAT"},
        OutputCase{"ARoundaboutPath", "issue/../issue/PANTALLA.DAT", "issue/", "PANTALLA.DAT"},
        OutputCase{"TheFolderThroughALink", "via/varias.dat", "issue", "VARIAS.DAT"},
        OutputCase{"ALink", "link.txt", "issue", "VARIAS.DAT"},
        OutputCase{"AnAbsoluteLink", "absolute.txt", "issue", "PANTALLA.DAT"},
        OutputCase{"ALinkToALink", "chain.txt", "issue", "VARIAS.DAT"},
        OutputCase{"ALinkToAnotherCaseNotThere", "dangling.txt", "issue", "VARIAS.DAT"},
        OutputCase{"AHardLink", "hard.txt", "issue", "titulos.DAT"},
        OutputCase{"ABareNameWithTheIssueHere", "Varias.dat", ".", "VARIAS.DAT"},
        OutputCase{"AnotherFoldersFile", "other/VARIAS.DAT", "issue", std::nullopt},
        OutputCase{"ACopy", "copy.txt", "issue", std::nullopt},
        OutputCase{"AFileBeside", "issue/notes.txt", "issue", std::nullopt},
        OutputCase{"ANewFileBeside", "issue/source.txt", "issue", std::nullopt},
        OutputCase{"ALinkBesideLeadingOut", "issue/elsewhere.txt", "issue", std::nullopt},
        OutputCase{"TheFolder", "issue", "issue", std::nullopt},
        OutputCase{"NoIssueFolder", "nowhere/VARIAS.DAT", "missing", std::nullopt}),
    lector::testing::CaseName());

}  // namespace
}  // namespace lector::zine
