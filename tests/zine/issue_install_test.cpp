// zine build's install: a kill at any step leaves the old issue or the new one and nothing that
// accumulates, a reader keeps the issue it opened, and folders that cannot be swapped still get
// the new issue.
#include "issue_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/issue_folder.h"
#include "files.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

ino_t Inode(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A stop after `steps` steps, as a kill there.
GoOn StopAfter(int steps) {
  return [steps]() mutable { return steps-- > 0; };
}

// An old issue in PARENT/issue with files of the user's beside it: a note, a link to it, and
// a hard link from outside, which must all outlast any build.
class IssueInstall : public ::testing::Test {
 protected:
  void SetUp() override { PutOldIssue(); }

  void PutOldIssue() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    for (const std::string& name : Beside()) fs::remove_all(dir_.Path() / name, ignored);
    fs::create_directory(folder_);
    const IssueFileBytes old = EncodeIssue(oldIssue_);
    for (int k = 0; k < 3; ++k) {
      WriteNewFile(folder_ / kIssueFileNames[k], Bytes(Encoded(old)[k]), false);
    }
    WriteNewFile(folder_ / "notes.txt", "mine", false);
    fs::create_symlink("notes.txt", folder_ / "link");
  }

  static std::array<std::vector<uint8_t>, 3> Encoded(const IssueFileBytes& bytes) {
    return {bytes.pages, bytes.contents, bytes.issue};
  }

  std::string Install(
      const fs::path& given, const GoOn& goOn = [] { return true; }) {
    std::error_code error;
    const ExistingFiles existing = IssueFilesByName(given, error);
    EXPECT_FALSE(error) << error.message();
    return InstallIssue(given, newIssue_, existing, goOn);
  }

  // "old" or "new" where the folder holds exactly that issue, else what it holds.
  std::string Holds() const {
    std::error_code error;
    const std::vector<std::string> names = ExistingIssueFiles(folder_, error);
    std::string bytes[3];
    for (int k = 0; k < 3; ++k) {
      std::error_code missing;
      if (fs::exists(folder_ / kIssueFileNames[k], missing)) {
        bytes[k] = ReadWhole(folder_ / kIssueFileNames[k]);
      }
    }
    for (const auto& [issue, label] : {std::pair{&oldIssue_, "old"}, {&newIssue_, "new"}}) {
      const auto want = Encoded(EncodeIssue(*issue));
      if (names.size() == 3 && bytes[0] == Bytes(want[0]) && bytes[1] == Bytes(want[1]) &&
          bytes[2] == Bytes(want[2])) {
        return label;
      }
    }
    std::string held = "a mix of";
    for (const std::string& name : names) held += " " + name;
    return held;
  }

  // The user's files, as they were.
  void ExpectUsersFilesKept() const {
    EXPECT_EQ(ReadWhole(folder_ / "notes.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
    EXPECT_EQ(fs::read_symlink(folder_ / "link"), "notes.txt");
  }

  // What stands beside the issue's folder, and the scratch folders inside it.
  std::vector<std::string> Beside() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != "issue" && name != "via") found.push_back(name);
    }
    if (fs::is_directory(folder_)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".zine-build-")) found.push_back("issue/" + name);
      }
    }
    return found;
  }

  // The install stopped after each of its steps in turn, then run again in full: what each stop
  // leaves holds the old issue or, with `mixes`, may hold a mix; the run after holds the new
  // issue, with the user's files, and leaves no scratch behind.
  void KillAtEveryStep(bool mixes, std::set<std::string>& seen) {
    int steps = 0;
    ASSERT_EQ(Install(folder_, [&] { return ++steps > 0; }), "");
    ASSERT_GT(steps, 5);
    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE("killed after step " + std::to_string(k));
      PutOldIssue();
      if (mixes) fs::create_directories(folder_ / "pictures" / "one");
      EXPECT_EQ(Install(folder_, StopAfter(k)), "stopped");
      seen.insert(Holds());
      if (!mixes) {
        EXPECT_TRUE(Holds() == "old" || Holds() == "new") << Holds();
      }
      ExpectUsersFilesKept();
      EXPECT_EQ(Install(folder_), "");
      EXPECT_EQ(Holds(), "new");
      ExpectUsersFilesKept();
      EXPECT_EQ(Beside(), std::vector<std::string>{});
    }
  }

  lector::testing::TempFolder dir_;
  fs::path folder_ = dir_.Path() / "issue";
  Issue oldIssue_ = lector::testing::SampleIssue(3, {1}, 0, "Vieja");
  Issue newIssue_ = lector::testing::SampleIssue(5, {1, 3}, 2, "Nueva");
};

TEST_F(IssueInstall, AKillAtAnyStepLeavesTheOldIssueOrTheNew) {
  std::set<std::string> seen;
  KillAtEveryStep(false, seen);
  // Both sides of the swap were stopped on.
  EXPECT_EQ(seen, (std::set<std::string>{"old", "new"}));
}

TEST_F(IssueInstall, AFolderThatCannotBeSwappedGetsTheFilesOneByOne) {
  // A folder inside cannot be hard-linked into a folder built beside.
  fs::create_directories(folder_ / "pictures" / "one");
  const ino_t before = Inode(folder_);
  EXPECT_EQ(Install(folder_), "");
  EXPECT_EQ(Holds(), "new");
  EXPECT_EQ(Inode(folder_), before);
  EXPECT_TRUE(fs::is_directory(folder_ / "pictures" / "one"));
  ExpectUsersFilesKept();
  EXPECT_EQ(Beside(), std::vector<std::string>{});

  // Killed between its renames it leaves a mix, which the next build mends, clearing the
  // scratch folder left inside.
  std::set<std::string> seen;
  KillAtEveryStep(true, seen);
  EXPECT_TRUE(seen.contains("old"));
  EXPECT_TRUE(seen.contains("new"));
  EXPECT_TRUE(fs::is_directory(folder_ / "pictures" / "one"));
}

TEST_F(IssueInstall, AReaderKeepsReadingTheIssueItOpened) {
  // As the reader does: into the folder, PANTALLA.DAT held open.
  const int place = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(place, 0);
  ASSERT_EQ(::fchdir(place), 0);
  const int pages = ::open("PANTALLA.DAT", O_RDONLY);
  ASSERT_GE(pages, 0);
  EXPECT_EQ(Install(folder_), "");
  const std::vector<uint8_t> old = EncodeIssue(oldIssue_).pages;
  std::vector<uint8_t> read(old.size() + 1);
  EXPECT_EQ(::pread(pages, read.data(), read.size(), 0), static_cast<ssize_t>(old.size()));
  read.resize(old.size());
  EXPECT_EQ(read, old);
  ::close(pages);
  ::close(place);
  fs::current_path(dir_.Path());
  EXPECT_EQ(Holds(), "new");
  EXPECT_EQ(Beside(), std::vector<std::string>{});
}

TEST_F(IssueInstall, TheRealFolderIsSwappedHoweverItIsNamed) {
  // Given through a link, the link must stay one and the folder behind it be replaced.
  const struct {
    const char* cwd;
    const char* given;
  } cases[] = {{".", "issue/"}, {".", "via"}, {".", "via/"}, {".", "./issue/."}, {"issue", "."}};
  for (const auto& spelling : cases) {
    SCOPED_TRACE(std::string("from ") + spelling.cwd + ": " + spelling.given);
    PutOldIssue();
    fs::create_symlink("issue", dir_.Path() / "via");
    fs::permissions(folder_, fs::perms(0751));
    const ino_t before = Inode(folder_);
    fs::current_path(dir_.Path() / spelling.cwd);
    EXPECT_EQ(Install(spelling.given), "");
    fs::current_path(dir_.Path());
    EXPECT_EQ(Holds(), "new");
    EXPECT_NE(Inode(folder_), before);
    EXPECT_EQ(fs::status(folder_).permissions(), fs::perms(0751));
    EXPECT_EQ(fs::read_symlink(dir_.Path() / "via"), "issue");
    ExpectUsersFilesKept();
    EXPECT_EQ(Beside(), std::vector<std::string>{});
    fs::remove(dir_.Path() / "via");
  }
}

TEST_F(IssueInstall, WhatKilledBuildsLeftIsClearedOfOnlyTheirOwn) {
  const fs::path strayed = dir_.Path() / ".issue.zine-build-aaaaaa";
  const fs::path linked = dir_.Path() / ".issue.zine-build-bbbbbb";
  const fs::path other = dir_.Path() / ".issue.zine-build-cccccc.bak";
  for (const fs::path& left : {strayed, linked, other}) {
    fs::create_directory(left);
    WriteNewFile(left / "PANTALLA.DAT", "pages", false);
  }
  WriteNewFile(strayed / "stray", "not in the folder", false);
  fs::create_hard_link(folder_ / "notes.txt", linked / "notes.txt");
  // A build going on beside holds its folder locked.
  const LockedFolder running(dir_.Path(), ".issue.zine-build-");
  WriteNewFile(running.Path() / "VARIAS.DAT", "being written", false);

  EXPECT_EQ(Install(folder_), "");
  EXPECT_EQ(Holds(), "new");
  EXPECT_FALSE(fs::exists(linked));
  EXPECT_FALSE(fs::exists(strayed / "PANTALLA.DAT"));
  EXPECT_EQ(ReadWhole(strayed / "stray"), "not in the folder");
  EXPECT_EQ(ReadWhole(other / "PANTALLA.DAT"), "pages");
  EXPECT_EQ(ReadWhole(running.Path() / "VARIAS.DAT"), "being written");
  ExpectUsersFilesKept();
}

TEST_F(IssueInstall, AFileThatComesInDuringTheBuildIsKept) {
  // One more file at each step: those made between the links and the swap miss the new folder
  // and must stay in the old one, which is then kept and named.
  int steps = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Install(folder_,
                    [&] {
                      WriteNewFile(folder_ / ("late-" + std::to_string(++steps)), "late", false);
                      return true;
                    }),
            "");
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Holds(), "new");
  const std::vector<std::string> kept = Beside();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(told, "zine: kept " + (dir_.Path() / kept[0]).string() +
                      ": it holds what came into the folder during the build\n");
  int inKept = 0;
  for (int k = 1; k <= steps; ++k) {
    const std::string name = "late-" + std::to_string(k);
    inKept += fs::exists(dir_.Path() / kept[0] / name);
    EXPECT_TRUE(fs::exists(folder_ / name) || fs::exists(dir_.Path() / kept[0] / name)) << name;
  }
  EXPECT_GT(inKept, 0);
  // What the new folder has too is cleared from the old.
  EXPECT_FALSE(fs::exists(dir_.Path() / kept[0] / "notes.txt"));
}

}  // namespace
}  // namespace lector::zine
