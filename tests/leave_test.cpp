/*
 * Runs the reader over a ten-page sample issue with scripted keys and checks how it ends: the last
 * screen, the exit status and what VARIAS.DAT holds. A test builds a LeaveRun, may set onFirstEsc
 * to arm failing system calls once the leaving starts, and then calls Run. Arming them there keeps
 * the loading of the issue out of their reach. Afterwards the file is compared with
 * issueFileBefore or Saved, and the messages are read from the frames that stood during the
 * leaving's pauses. The last two tests press no keys and call SaveMarkQuietly on a loaded state.
 */
#include "reader/leave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "data/issue_writer.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

constexpr KeyPress kEsc = 27, kEnter = 13;
// The save writes the new record under this name and renames it over VARIAS.DAT. Failures aimed at
// the name miss the reader's other files.
const std::string kNewIssueFile = std::string(kIssueFileName) + ".new";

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
    // The comparisons after a run use this copy, so it has to include the tail that was just
    // written.
    issueFileBefore = longer;
  }
  std::vector<uint8_t> IssueFile() const { return folder.ReadFile("VARIAS.DAT"); }
  bool LeftoverNewFile() const { return std::filesystem::exists(folder.Path() / "VARIAS.DAT.new"); }
  // The pauses made after the last key was read, by the leaving.
  std::remove_cvref_t<decltype(ScriptedDevice().Pauses())> LeavingPauses() const {
    // Needs a finished Run with at least one key read: Run sets keyCount, and with no key read the
    // index below would wrap around.
    const std::size_t keysRead = keyCount - device.KeysLeft();
    // FrameAtKey returns a reference into Frames(), so subtracting the start of the array gives
    // the frame's index.
    const auto lastKeyFrame =
        static_cast<std::size_t>(&device.FrameAtKey(keysRead - 1) - device.Frames().data());
    std::remove_cvref_t<decltype(device.Pauses())> pauses;
    for (const auto& pause : device.Pauses()) {
      // afterFrame counts the frames shown before the pause, while lastKeyFrame is an index, hence
      // the + 1. If the last key was read at index 9, ten frames had been shown: a pause with
      // afterFrame 10 is dropped, one with 11 is kept.
      if (pause.afterFrame > lastKeyFrame + 1) pauses.push_back(pause);
    }
    return pauses;
  }
  // The frame on screen during the n-th of them.
  const Frame& FrameAtPause(std::size_t n) const {
    // The count less one is the index of the frame then on screen. A missing pause makes at()
    // throw instead of reading out of range.
    return device.Frames().at(LeavingPauses().at(n).afterFrame - 1);
  }
  RunResult Run(std::vector<KeyPress> keys) {
    // Taken before the move, which may leave keys empty.
    keyCount = keys.size();
    return IssueRun::Run(std::move(keys));
  }
  // The record as it must be after a save of `mark`: the old one but for offsets 77 and 78.
  std::vector<uint8_t> Saved(int16_t mark) const {
    std::vector<uint8_t> bytes(issueFileBefore.begin(), issueFileBefore.begin() + kIssueRecordSize);
    // The mark is stored low byte first: 7 becomes 07 00.
    bytes[77] = static_cast<uint8_t>(mark & 0xFF);
    bytes[78] = static_cast<uint8_t>((mark >> 8) & 0xFF);
    return bytes;
  }

  std::size_t keyCount = 0;
};

// Opening, the contents (no mark stored) to page 1, Enter to page 2, mark it, leave.
const std::vector<KeyPress> kMarkPage2 = {' ', kEnter, kEnter, 'M', kEsc};

// The second run marks another page and then page 5 again, so the mark has to be compared by value
// with the stored one; a mere note that M was pressed would cause a save.
TEST(LeaveReader, AnUnchangedMarkLeavesTheIssueFileUntouched) {
  const std::vector<KeyPress> runs[] = {
      {' ', 'S', kEsc},                         // the stored mark kept
      {' ', 'S', kEnter, 'M', 'I', 'M', kEsc},  // changed, then set back
  };
  for (const auto& keys : runs) {
    LeaveRun run(5);
    // No count of opens can be -1, so the comparison below also fails if the hook never ran.
    int opensBeforeLeaving = -1;
    run.onFirstEsc = [&] { opensBeforeLeaving = run.calls.Count(Call::Open); };
    const RunResult result = run.Run(keys);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
    EXPECT_EQ(run.calls.Count(Call::Open), opensBeforeLeaving);  // nothing opened to save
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

// N turns down the stored mark and opens the contents, where M clears it; Enter goes on to a page,
// so the cleared mark must last until Esc there.
TEST(LeaveReader, AMarkClearedOnTheContentsIsSaved) {
  LeaveRun run(5);
  run.Run({' ', 'N', 'M', kEnter, kEsc});
  EXPECT_EQ(run.IssueFile(), run.Saved(0));
}

// The rename puts a new file under the old name, so the mode survives only if the save carries it
// over.
TEST(LeaveReader, TheIssueFileKeepsItsPermissions) {
  LeaveRun run;
  std::filesystem::permissions(run.folder.Path() / "VARIAS.DAT", std::filesystem::perms(0640));
  run.Run(kMarkPage2);
  struct stat status {};
  ASSERT_EQ(::stat((run.folder.Path() / "VARIAS.DAT").c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Esc inside the page field leaves the reader too. The bar's attribute 0x74 keeps its foreground 4
// and gets a black background, which gives 0x04.
TEST(LeaveReader, FromTheFieldTheScreenEndsInTheBarForegroundOnBlack) {
  LeaveRun run;
  const RunResult result = run.Run({' ', kEnter, 'P', '3', kEsc});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.device.LastFrame().At(40, 12).attribute, 0x04);
  EXPECT_EQ(run.device.LastFrame().At(40, 12).character, ' ');
}

// Turning down the mark with N does not clear it, so there is nothing to save.
TEST(LeaveReader, FromTheContentsScreen) {
  LeaveRun run(5);
  const RunResult result = run.Run({' ', 'N', kEsc});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

TEST(LeaveReader, DiskMessagesWhileTheNewRecordIsCreated) {
  struct Case {
    int error;
    int opensFailing;  // a missing file is only missing if the new one cannot be made either
    int row;
    int column;
    std::string text;
  };
  const Case cases[] = {
      {EROFS, 1, 12, 19, "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL."},
      {ENXIO, 1, 12, 19, "  INTRODUZCA DISKETTE EN LA DISKETTERA.  "},
      {EIO, 1, 12, 19, "DISCO NO FORMATEADO. INTRODUZCA DISKETTE."},
      {ENOENT, 2, 8, 10, "ARCHIVO NO ENCONTRADO: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LeaveRun run;
    // Only the first one or two opens fail, so the retry after a single pause succeeds and the run
    // still ends with status 0.
    run.onFirstEsc = [&] { run.calls.FailNext(Call::Open, c.error, c.opensFailing); };
    const RunResult result = run.Run(kMarkPage2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(run.LeavingPauses().size(), 1u);
    const Frame& shown = run.FrameAtPause(0);
    // A 41-character text at column 19 ends at 19 + 41 - 1 = 59. For ENOENT only the beginning of
    // the line is compared.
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
  // The two failures are used up in order, one per attempt, which makes two pauses with a message
  // each.
  run.onFirstEsc = [&] {
    run.calls.FailNext(Call::Open, ENXIO);
    run.calls.FailNext(Call::Open, EROFS);
  };
  run.Run(kMarkPage2);
  ASSERT_EQ(run.LeavingPauses().size(), 2u);
  EXPECT_EQ(RowText(run.FrameAtPause(0), 12, 19, 59), "  INTRODUZCA DISKETTE EN LA DISKETTERA.  ");
  // Compared two columns wider on both sides than the message, so that leftovers around it would
  // show.
  EXPECT_EQ(RowText(run.FrameAtPause(1), 12, 17, 61),
            "  DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL.  ");
  EXPECT_EQ(run.LeavingPauses()[0].milliseconds, run.LeavingPauses()[1].milliseconds);
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
}

TEST(LeaveReader, FromTheContentsTheMessageStandsInTheListArea) {
  LeaveRun run(5);
  run.onFirstEsc = [&] { run.calls.FailNext(Call::Open, EROFS); };
  const RunResult result = run.Run({' ', 'N', 'M', kEsc});
  EXPECT_EQ(result.status, 0);
  const Frame& shown = run.FrameAtPause(0);
  const std::string message = "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL.";
  // Row 12, column 19 now count from the list window's corner at column 15, row 5: column 15 + 18
  // = 33, row 5 + 11 = 16. Up to the window's edge at 67 there is room for 35 characters; the
  // other 6 wrap to column 15 of the next row.
  EXPECT_EQ(RowText(shown, 16, 33, 67), message.substr(0, 35));
  EXPECT_EQ(RowText(shown, 17, 15, 20), message.substr(35));
  // Only the list area was cleared: the box and the bars stand.
  EXPECT_EQ(shown.At(12, 3).character, 0xC9);
  EXPECT_EQ(RowText(shown, 1, 25, 54), " SUMARIO GENERAL DE CONTENIDOS");
  EXPECT_EQ(run.IssueFile(), run.Saved(0));
}

// The mark is unchanged, so closing the page file is the one step that can fail here. The page
// heading still on row 3 shows that the message came before the screen was cleared.
TEST(LeaveReader, AFailedPageFileCloseShowsOverTheStandingScreen) {
  LeaveRun run(5);
  run.onFirstEsc = [&] { run.calls.FailNextOn(std::string(kPagesFileName), Call::Close, EIO); };
  const RunResult result = run.Run({' ', 'S', kEsc});
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(run.LeavingPauses().size(), 1u);
  const Frame& shown = run.FrameAtPause(0);
  EXPECT_EQ(RowText(shown, 12, 19, 59), "DISCO NO FORMATEADO. INTRODUZCA DISKETTE.");
  EXPECT_EQ(RowText(shown, 3, 4, 11), "Pagina 5");
  EXPECT_EQ(RowText(run.device.LastFrame(), 12), std::string(80, ' '));
}

// Once the new file is open, a failure is not retried: EROFS on an open shows a message and waits,
// but on the rename it ends the run with status 150. All these steps come before the new file has
// replaced the old one, which therefore stays whole, and the new file must be removed.
TEST(LeaveReader, AFailedSaveLeavesTheOldIssueFileWhole) {
  struct Case {
    Call call;
    int error;
    int status;
  };
  const Case cases[] = {
      {Call::Write, ENOSPC, 101}, {Call::Write, EIO, 162},    {Call::Sync, EIO, 162},
      {Call::Close, EIO, 162},    {Call::Rename, EROFS, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LeaveRun run;
    run.onFirstEsc = [&] { run.calls.FailNextOn(kNewIssueFile, c.call, c.error); };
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
  // With -1 the opens keep failing, so only the reader's own limit can end the retries.
  run.onFirstEsc = [&] { run.calls.FailNext(Call::Open, EMFILE, -1); };
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.report.substr(0, 18), "Runtime error 004 ");
  unsigned waited = 0;
  // The wait is added up from the recorded pauses, not measured by a clock.
  for (const auto& pause : run.LeavingPauses()) waited += pause.milliseconds;
  EXPECT_GE(waited, 2000u);
  EXPECT_LE(waited, 5000u);
  EXPECT_EQ(RowText(run.device.LastFrame(), 12), std::string(80, ' '));  // nothing shown
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
}

TEST(LeaveReader, AFolderThatRefusesNewFilesGetsTheRecordInPlace) {
  LeaveRun run;
  // Only the open of the new name fails; VARIAS.DAT itself can still be opened and written, so no
  // message or pause is due.
  run.onFirstEsc = [&] { run.calls.FailNextOn(kNewIssueFile, Call::Open, EACCES); };
  const RunResult result = run.Run(kMarkPage2);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(run.LeavingPauses().empty());
  EXPECT_EQ(run.IssueFile(), run.Saved(2));
}

TEST(SaveMarkQuietly, SavesAChangedMarkWithoutDrawing) {
  LeaveRun run;
  LoadMagazine(run.state);
  const int opensBefore = run.calls.Count(Call::Open);
  // True also means that there was nothing to save.
  EXPECT_TRUE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.calls.Count(Call::Open), opensBefore);  // the mark is unchanged: nothing opened
  run.state.markedPage = 7;
  EXPECT_TRUE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.IssueFile(), run.Saved(7));
  EXPECT_FALSE(run.state.pagesFile.IsOpen());
}

TEST(SaveMarkQuietly, ReportsAFailureAndKeepsTheOldFile) {
  LeaveRun run;
  LoadMagazine(run.state);
  run.state.markedPage = 7;
  // Armed after the loading, so the write that fails is the save's own. The failure comes back as
  // false instead of ending the run.
  run.calls.FailNext(Call::Write, EIO);
  EXPECT_FALSE(SaveMarkQuietly(run.state));
  EXPECT_EQ(run.IssueFile(), run.issueFileBefore);
  EXPECT_FALSE(run.LeftoverNewFile());
}

}  // namespace
}  // namespace lector
