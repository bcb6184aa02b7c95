#include "reader/leave.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>

#include "data/issue_writer.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

constexpr KeyPress kEsc = 27, kEnter = 13;
const std::string kNewIssueFile = std::string(kIssueFileName) + ".new";

// Any new file of a save, whatever the random part of its name.
bool HoldsNewFile(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(kNewIssueFile)) return true;
  }
  return false;
}

// A ten-page issue whose VARIAS.DAT holds mark `stored`, some bytes past the name's length
// and a tail past its record, so that a rewrite that is not byte for byte shows.
Issue TenPages(int16_t stored) {
  Issue issue = SampleIssue(10, {1, 4, 9}, stored);
  issue.record.issueName.chars[60] = 0x99;
  return issue;
}

struct LeaveRun : IssueRun {
  explicit LeaveRun(int16_t stored = 0) : IssueRun(TenPages(stored)) {
    std::vector<uint8_t> longer = issueFileBefore;
    longer.insert(longer.end(), 21, 0xEE);
    folder.WriteFile("VARIAS.DAT", longer);
    issueFileBefore = longer;
  }
  std::vector<uint8_t> IssueFile() const { return folder.ReadFile("VARIAS.DAT"); }
  bool LeftoverNewFile() const { return HoldsNewFile(folder.Path()); }
  // The pauses made after the last key was read, by the leaving.
  std::remove_cvref_t<decltype(ScriptedDevice().Pauses())> LeavingPauses() const {
    const std::size_t keysRead = keyCount - device.KeysLeft();
    const auto lastKeyFrame =
        static_cast<std::size_t>(&device.FrameAtKey(keysRead - 1) - device.Frames().data());
    std::remove_cvref_t<decltype(device.Pauses())> pauses;
    for (const auto& pause : device.Pauses()) {
      if (pause.afterFrame > lastKeyFrame + 1) pauses.push_back(pause);
    }
    return pauses;
  }
  // The frame on screen during the n-th of them.
  const Frame& FrameAtPause(std::size_t n) const {
    return device.Frames().at(LeavingPauses().at(n).afterFrame - 1);
  }
  RunResult Run(std::vector<KeyPress> keys) {
    keyCount = keys.size();
    return IssueRun::Run(std::move(keys));
  }
  // The file as it must be after a save of `mark`: the old one but for offsets 77 and 78, the
  // tail past the record kept.
  std::vector<uint8_t> Saved(int16_t mark) const {
    std::vector<uint8_t> bytes = issueFileBefore;
    bytes[77] = static_cast<uint8_t>(mark & 0xFF);
    bytes[78] = static_cast<uint8_t>((mark >> 8) & 0xFF);
    return bytes;
  }

  std::size_t keyCount = 0;
};

// Opening, the contents (no mark stored) to page 1, Enter to page 2, mark it, leave.
const std::vector<KeyPress> kMarkPage2 = {' ', kEnter, kEnter, 'M', kEsc};

TEST(LeaveReader, AnUnchangedMarkLeavesTheIssueFileUntouched) {
  const std::vector<KeyPress> runs[] = {
      {' ', 'S', kEsc},                         // the stored mark kept
      {' ', 'S', kEnter, 'M', 'I', 'M', kEsc},  // changed, then set back
  };
  for (const auto& keys : runs) {
    LeaveRun run(5);
    int opensBeforeLeaving = -1;
    run.onFirstEsc = [&] { opensBeforeLeaving = run.calls.Count(Call::kOpen); };
    const RunResult result = run.Run(keys);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
    EXPECT_EQ(run.calls.Count(Call::kOpen), opensBeforeLeaving);  // nothing opened to save
    const Frame& last = run.device.LastFrame();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(last, row), std::string(80, ' '));
    EXPECT_EQ(last.At(40, 12).attribute, 0x0F);  // the normal foreground on black
    EXPECT_TRUE(last.cursorShape.Visible());
    EXPECT_EQ(last.cursorColumn, 1);
    EXPECT_EQ(last.cursorRow, 1);
  }
}

TEST(LeaveReader, ANewMarkRewritesOnlyItsTwoBytes) {
  LeaveRun run;
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
  EXPECT_FALSE(run.LeftoverNewFile());
}

TEST(LeaveReader, AMarkClearedOnTheContentsIsSaved) {
  LeaveRun run(5);
  run.Run({' ', 'N', 'M', kEnter, kEsc});
  EXPECT_EQ(run.IssueFile(), run.Saved(0));
}

TEST(LeaveReader, TheIssueFileKeepsItsPermissions) {
  LeaveRun run;
  std::filesystem::permissions(run.folder.Path() / "VARIAS.DAT", std::filesystem::perms(0640));
  run.Run(kMarkPage2);
  struct stat status {};
  ASSERT_EQ(::stat((run.folder.Path() / "VARIAS.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(LeaveReader, FromTheFieldTheScreenEndsInTheBarForegroundOnBlack) {
  LeaveRun run;
  const RunResult result = run.Run({' ', kEnter, 'P', '3', kEsc});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.device.LastFrame().At(40, 12).attribute, 0x04);
  EXPECT_EQ(run.device.LastFrame().At(40, 12).character, ' ');
}

TEST(LeaveReader, FromTheContentsScreen) {
  LeaveRun run(5);
  const RunResult result = run.Run({' ', 'N', kEsc});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

TEST(LeaveReader, DiskMessagesWhileTheNewRecordIsCreated) {
  struct Case {
    int error;
    int row;
    int column;
    std::string text;
  };
  // The issue file was read at the start, so one that cannot be found now is missing.
  const Case cases[] = {
      {EROFS, 12, 19, "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL."},
      {ENXIO, 12, 19, "  INTRODUZCA DISKETTE EN LA DISKETTERA.  "},
      {EIO, 12, 19, "DISCO NO FORMATEADO. INTRODUZCA DISKETTE."},
      {ENOENT, 8, 10, "ARCHIVO NO ENCONTRADO: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LeaveRun run;
    run.onFirstEsc = [&] { run.calls.FailNext(Call::kOpen, c.error); };
    const RunResult result = run.Run(kMarkPage2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(run.LeavingPauses().size(), 1u);
    const Frame& shown = run.FrameAtPause(0);
    EXPECT_EQ(RowText(shown, c.row, c.column, c.column + static_cast<int>(c.text.size()) - 1),
              c.text);
    EXPECT_EQ(shown.At(c.column, c.row).attribute, 0x1F);
    EXPECT_EQ(RowText(shown, 3), std::string(80, ' '));  // the screen was cleared first
    if (c.error == ENOENT) {
      EXPECT_EQ(RowText(shown, 10, 10, 73),
                "- INTRODUZCA DISKETTE QUE CONTENGA EL ARCHIVO Y PULSE UNA TECLA.");
    }
    // As soon as the trouble is over the record is written.
    EXPECT_EQ(run.IssueFile(), run.Saved(2));
    EXPECT_FALSE(run.LeftoverNewFile());
  }
}

TEST(LeaveReader, ALaterMessageReplacesTheEarlierOneExactly) {
  LeaveRun run;
  run.onFirstEsc = [&] {
    run.calls.FailNext(Call::kOpen, ENXIO);
    run.calls.FailNext(Call::kOpen, EROFS);
  };
  run.Run(kMarkPage2);
  ASSERT_EQ(run.LeavingPauses().size(), 2u);
  EXPECT_EQ(RowText(run.FrameAtPause(0), 12, 19, 59), "  INTRODUZCA DISKETTE EN LA DISKETTERA.  ");
  EXPECT_EQ(RowText(run.FrameAtPause(1), 12, 17, 61),
            "  DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL.  ");
  EXPECT_EQ(run.LeavingPauses()[0].milliseconds, run.LeavingPauses()[1].milliseconds);
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
}

TEST(LeaveReader, FromTheContentsTheMessageStandsInTheListArea) {
  LeaveRun run(5);
  run.onFirstEsc = [&] { run.calls.FailNext(Call::kOpen, EROFS); };
  const RunResult result = run.Run({' ', 'N', 'M', kEsc});
  EXPECT_EQ(result.status, 0);
  const Frame& shown = run.FrameAtPause(0);
  const std::string message = "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL.";
  EXPECT_EQ(RowText(shown, 16, 33, 67), message.substr(0, 35));
  EXPECT_EQ(RowText(shown, 17, 15, 20), message.substr(35));
  // Only the list area was cleared: the box and the bars stand.
  EXPECT_EQ(shown.At(12, 3).character, 0xC9);
  EXPECT_EQ(RowText(shown, 1, 25, 54), " SUMARIO GENERAL DE CONTENIDOS");
  EXPECT_EQ(run.IssueFile(), run.Saved(0));
}

TEST(LeaveReader, AFailedPageFileCloseShowsOverTheStandingScreen) {
  LeaveRun run(5);
  run.onFirstEsc = [&] { run.calls.FailNextOn(std::string(kPagesFileName), Call::kClose, EIO); };
  const RunResult result = run.Run({' ', 'S', kEsc});
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(run.LeavingPauses().size(), 1u);
  const Frame& shown = run.FrameAtPause(0);
  EXPECT_EQ(RowText(shown, 12, 19, 59), "DISCO NO FORMATEADO. INTRODUZCA DISKETTE.");
  EXPECT_EQ(RowText(shown, 3, 4, 11), "Pagina 5");
  EXPECT_EQ(RowText(run.device.LastFrame(), 12), std::string(80, ' '));
}

TEST(LeaveReader, AFailedSaveLeavesTheOldIssueFileWhole) {
  struct Case {
    Call call;
    int error;
    int status;
  };
  const Case cases[] = {
      {Call::kWrite, ENOSPC, 101}, {Call::kWrite, EIO, 162},    {Call::kSync, EIO, 162},
      {Call::kClose, EIO, 162},    {Call::kRename, EROFS, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LeaveRun run;
    // The new file's first write is the old file's copy, which the retries cover: the fault
    // meets the record's write.
    const int after = c.call == Call::kWrite ? 1 : 0;
    run.onFirstEsc = [&] { run.calls.FailNextOn(kNewIssueFile, c.call, c.error, 1, after); };
    const RunResult result = run.Run(kMarkPage2);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.report.substr(0, 14), "Runtime error ");
    EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
    EXPECT_FALSE(run.LeftoverNewFile());
  }
}

TEST(LeaveReader, AFailureWithoutAMessageIsGivenUpAfterAFewSeconds) {
  LeaveRun run;
  run.onFirstEsc = [&] { run.calls.FailNext(Call::kOpen, EMFILE, -1); };
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.report.substr(0, 18), "Runtime error 004 ");
  unsigned waited = 0;
  for (const auto& pause : run.LeavingPauses()) waited += pause.milliseconds;
  EXPECT_GE(waited, 2000u);
  EXPECT_LE(waited, 5000u);
  EXPECT_EQ(RowText(run.device.LastFrame(), 12), std::string(80, ' '));  // nothing shown
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

TEST(LeaveReader, AFolderThatRefusesNewFilesGetsTheRecordInPlace) {
  LeaveRun run;
  run.onFirstEsc = [&] { run.calls.FailNextOn(kNewIssueFile, Call::kOpen, EACCES); };
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(run.LeavingPauses().empty());
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
}

// While a message stands, Esc gives the save up: the old file stays, and standard error and the
// status say why.
TEST(LeaveReader, EscGivesUpASaveThatAMessageHolds) {
  struct Case {
    int error;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {EROFS, 150, "read-only file system"},
      {EACCES, 150, "permission denied"},
      {ENXIO, 152, "no medium in the drive"},
      {EIO, 162, "input/output error"},
      {ENOENT, 2, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LeaveRun run;
    run.onFirstEsc = [&] { run.calls.FailNext(Call::kOpen, c.error, -1); };
    // Keys typed while the message stands, Esc among them, before or after the others.
    std::vector<KeyPress> keys = kMarkPage2;
    if (c.error == EIO) {
      keys.insert(keys.end(), {kEsc, 'x'});
    } else {
      keys.insert(keys.end(), {'x', KeyPress::Extended(scan_code::kDown), kEsc});
    }
    const RunResult result = run.Run(keys);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.report, "");
    EXPECT_EQ(result.reason, "VARIAS.DAT: the bookmark could not be saved: " + c.reason);
    EXPECT_EQ(run.device.KeysLeft(), 0u);
    EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
    EXPECT_FALSE(run.LeftoverNewFile());
  }
}

TEST(LeaveReader, OtherKeysDoNotGiveUpAndADiskPutRightFinishesTheSave) {
  LeaveRun run;
  run.onFirstEsc = [&] { run.calls.FailNext(Call::kOpen, EROFS, 3); };
  std::vector<KeyPress> keys = kMarkPage2;
  keys.insert(keys.end(), {'x', kEnter, 'S'});
  const RunResult result = run.Run(keys);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.device.KeysLeft(), 0u);  // read and dropped while the message stood
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
}

// With nothing on the screen to answer, Esc is no answer: the save goes on to its own end.
TEST(LeaveReader, AFailureWithoutAMessageSaysWhyOnGivingUp) {
  LeaveRun run;
  run.onFirstEsc = [&] { run.calls.FailNextOn(kNewIssueFile, Call::kOpen, ENOSPC, -1); };
  std::vector<KeyPress> keys = kMarkPage2;
  keys.push_back(kEsc);
  const RunResult result = run.Run(keys);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.report.substr(0, 18), "Runtime error 101 ");
  EXPECT_EQ(result.reason,
            "VARIAS.DAT: the bookmark could not be saved: no space left on the disk");
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

// VARIAS.DAT as a rebuild of the issue writes it while the reader is open: another name, 40
// pages, no mark, a tail of its own.
std::vector<uint8_t> RebuiltIssueFile() {
  IssueRecord rebuilt;
  rebuilt.issueName.length = 9;
  std::copy_n("Reedicion", 9, rebuilt.issueName.chars.begin());
  rebuilt.pageCount = 40;
  const auto record = Encode(rebuilt);
  std::vector<uint8_t> bytes(record.begin(), record.end());
  bytes.insert(bytes.end(), 5, 0x44);
  return bytes;
}

// The file as it is when the reader leaves is the one the mark goes into: its name, its page
// count and every other byte stay, whether the rebuild wrote over it, renamed a new one in, or
// swapped a new folder into the issue's place.
TEST(LeaveReader, AnIssueRebuiltWhileOpenKeepsItsRecordAndTakesOnlyTheMark) {
  using Rebuild = std::function<void(const TempFolder&, const std::vector<uint8_t>&)>;
  namespace fs = std::filesystem;
  const std::pair<const char*, Rebuild> rebuilds[] = {
      {"written over",
       [](const TempFolder& folder, const std::vector<uint8_t>& bytes) {
         folder.WriteFile("VARIAS.DAT", bytes);
       }},
      {"renamed into place",
       [](const TempFolder& folder, const std::vector<uint8_t>& bytes) {
         folder.WriteFile("nuevo.tmp", bytes);
         fs::rename(folder.Path() / "nuevo.tmp", folder.Path() / "VARIAS.DAT");
       }},
      {"folder swapped",
       [](const TempFolder& folder, const std::vector<uint8_t>& bytes) {
         fs::rename(folder.Path(), folder.Path().string() + ".old");
         fs::create_directory(folder.Path());
         folder.WriteFile("VARIAS.DAT", bytes);
       }},
  };
  for (const auto& [how, rebuild] : rebuilds) {
    SCOPED_TRACE(how);
    LeaveRun run;
    const std::vector<uint8_t> rebuilt = RebuiltIssueFile();
    run.onFirstEsc = [&] { rebuild(run.folder, rebuilt); };
    const RunResult result = run.Run(kMarkPage2);
    EXPECT_EQ(result.status, 0);
    std::vector<uint8_t> expected = rebuilt;
    expected[77] = 2;
    EXPECT_EQ(run.IssueFile(), expected);
    EXPECT_FALSE(run.LeftoverNewFile());
    fs::remove_all(run.folder.Path().string() + ".old");
  }
}

// A file cut too short to hold the record meanwhile is left alone, and standard error says so.
TEST(LeaveReader, AFileTooShortForTheRecordIsLeftAloneAndSaysWhy) {
  LeaveRun run;
  const std::vector<uint8_t> cut(run.issueFileBefore.begin(), run.issueFileBefore.begin() + 40);
  run.onFirstEsc = [&] { run.folder.WriteFile("VARIAS.DAT", cut); };
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, io_error::kDiskReadError);
  EXPECT_EQ(result.report, "");
  EXPECT_TRUE(result.reason.starts_with("VARIAS.DAT: the bookmark could not be saved: "))
      << result.reason;
  EXPECT_EQ(run.IssueFile(), cut);
  EXPECT_FALSE(run.LeftoverNewFile());
}

// Another process that keeps the file locked is waited for once, not retried for minutes.
TEST(LeaveReader, ALockHeldByAnotherProcessIsGivenUpAfterOneWait) {
  LeaveRun run;
  int holder = -1;
  run.onFirstEsc = [&] {
    holder = ::open((run.folder.Path() / "VARIAS.DAT").c_str(), O_RDONLY);
    ::flock(holder, LOCK_EX);
  };
  const RunResult result = run.Run(kMarkPage2);
  ::close(holder);
  EXPECT_EQ(result.status, io_error::kLockViolation);
  EXPECT_NE(result.reason.find("another process has been saving it"), std::string::npos)
      << result.reason;
  EXPECT_TRUE(run.LeavingPauses().empty());
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

// Read-only files for real: as a user the permissions hold for (root passes them all).
TEST(LeaveReader, AReadOnlyIssueReadsEveryPageAndKeepsItsFile) {
  for (const bool changeMark : {false, true}) {
    SCOPED_TRACE(changeMark);
    IssueRun run(TenPages(0));
    for (const auto& entry : std::filesystem::directory_iterator(run.folder.Path())) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms(0444));
    }
    std::filesystem::permissions(run.folder.Path(), std::filesystem::perms(0755));
    std::vector<KeyPress> keys = {' ', kEnter};
    keys.insert(keys.end(), 9, kEnter);
    if (changeMark) keys.push_back('M');
    keys.insert(keys.end(), {kEsc, kEsc});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(99);
      const RunResult result = run.Run(keys);
      const bool lastPageShown = IssueRun::HeaderNumber(run.device.FrameAtKey(11)) == "10";
      std::_Exit(!result.ended ? 98 : !lastPageShown ? 97 : result.status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), changeMark ? io_error::kWriteProtected : 0);
    EXPECT_TRUE(run.IssueFileIsUnchanged());
    EXPECT_FALSE(HoldsNewFile(run.folder.Path()));
    std::filesystem::permissions(run.folder.Path(), std::filesystem::perms(0700));
  }
}

TEST(LeaveReader, AnUnchangedMarkOpensNothingForWriting) {
  LeaveRun run(5);
  run.Run({' ', 'S', kEnter, kEsc});
  ASSERT_FALSE(run.calls.OpenFlags().empty());
  for (const int flags : run.calls.OpenFlags()) EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
}

TEST(SaveMarkQuietly, SavesAChangedMarkWithoutDrawing) {
  LeaveRun run;
  LoadMagazine(run.state);
  const int opensBefore = run.calls.Count(Call::kOpen);
  EXPECT_TRUE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.calls.Count(Call::kOpen), opensBefore);  // the mark is unchanged: nothing opened
  run.state.markedPage = 7;
  EXPECT_TRUE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.IssueFile(), run.Saved(7));
  EXPECT_FALSE(run.state.pagesFile.IsOpen());
}

TEST(SaveMarkQuietly, ReportsAFailureAndKeepsTheOldFile) {
  LeaveRun run;
  LoadMagazine(run.state);
  run.state.markedPage = 7;
  run.calls.FailNext(Call::kWrite, EIO);
  EXPECT_FALSE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
  EXPECT_FALSE(run.LeftoverNewFile());
  // What an end forced from outside puts on standard error, as the Esc give-up does.
  EXPECT_EQ(UnsavedMarkReason(run.state.issueFile),
            "VARIAS.DAT: the bookmark could not be saved: input/output error");
}

}  // namespace
}  // namespace lector
