/*
 * Checks the two steps that start the reader, and the byte layout of the records they read.
 * CheckDataFiles tries the pages, contents and issue files in that order and stops at the first
 * that fails, with a message, a wait for a key and an exit; when all open it returns with them
 * closed. LoadMagazine then opens them again, fills the ReaderState and leaves only the pages file
 * open. No path is passed anywhere: the files are found in the current directory, so a TempFolder
 * has to exist before the state is used.
 */
#include "reader/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "console/cp437.h"
#include "data/issue_writer.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

constexpr std::string_view kFatalMessage = " ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS ";

// The device comes before the console because members are built in that order and the console
// needs it. Its single key answers the wait after the fatal message; when no message is shown, the
// key is left over.
struct StartUp {
  ScriptedDevice device{{' '}};
  Console console{device};
  // RunToEnd turns the exit into a RunResult, so a test can look at the status and reason; ended
  // stays false when the check simply returns.
  RunResult Check(ReaderState& state) {
    return RunToEnd(console, [&] { CheckDataFiles(console, state); });
  }
};

TEST(CheckDataFiles, AMissingFileShowsTheFatalMessageThenEndsWithStatus2AndItsName) {
  struct Case {
    std::string_view missing;
    std::vector<std::string_view> notLookedAt;  // the files after the missing one
  };
  // Each case removes one file. Those after it must not even be tried, which fixes the order of
  // the check.
  for (const Case& c : {Case{kPagesFileName, {kContentsFileName, kIssueFileName}},
                        Case{kContentsFileName, {kIssueFileName}}, Case{kIssueFileName, {}}}) {
    SCOPED_TRACE(c.missing);
    TempFolder folder;
    ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
    std::filesystem::remove(folder.Path() / c.missing);
    FailingSystemCalls calls;
    ReaderState state(calls);
    StartUp run;
    const RunResult result = run.Check(state);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.report, "");
    EXPECT_EQ(result.reason, std::string(c.missing) + ": no such file");
    // An attempt counts as opened even though the file is not there, so this shows that the
    // missing name was really tried.
    EXPECT_TRUE(calls.Opened(std::string(c.missing)));
    for (const std::string_view later : c.notLookedAt) {
      EXPECT_FALSE(calls.Opened(std::string(later))) << later;
    }
    // Shown while the key is awaited, in the colours found at start; cleared afterwards.
    const Frame& waiting = run.device.FrameAtKey(0);
    EXPECT_EQ(RowText(waiting, 10, 10, 61), kFatalMessage);
    EXPECT_EQ(waiting.At(10, 10).attribute, 0x07);
    EXPECT_EQ(RowText(run.device.LastFrame(), 10), std::string(80, ' '));
  }
}

TEST(CheckDataFiles, AFileThatCannotBeOpenedEndsWithItsCodeAndWhy) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
  FailingSystemCalls calls;
  // The error is made up at the system call and not with file permissions, which would not stop a
  // test run as root.
  calls.FailNextOn(std::string(kContentsFileName), Call::kOpen, EACCES);  // unreadable
  ReaderState state(calls);
  StartUp run;
  const RunResult result = run.Check(state);
  EXPECT_EQ(result.status, io_error::kAccessDenied);
  EXPECT_EQ(result.reason, "titulos.DAT: permission denied");
  EXPECT_EQ(RowText(run.device.FrameAtKey(0), 10, 10, 61), kFatalMessage);
  EXPECT_FALSE(calls.Opened(std::string(kIssueFileName)));
}

TEST(CheckDataFiles, TwoNamesThatMatchIgnoringCaseAreNamedInTheReason) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
  // The rename matters: afterwards neither file is spelled exactly titulos.DAT, and both fit it
  // when case is ignored. This needs a file system that tells the two names apart.
  std::filesystem::rename(folder.Path() / kContentsFileName, folder.Path() / "TITULOS.DAT");
  std::filesystem::copy_file(folder.Path() / "TITULOS.DAT", folder.Path() / "titulos.dat");
  ReaderState state;
  StartUp run;
  const RunResult result = run.Check(state);
  EXPECT_EQ(result.status, io_error::kFileNotFound);
  EXPECT_EQ(result.reason, "titulos.DAT: two files match titulos.DAT: TITULOS.DAT, titulos.dat");
}

// An issue on read-only media, in a read-only folder or with read-only files reads as any.
TEST(CheckDataFiles, OpensEveryFileForReadingOnly) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
  FailingSystemCalls calls;
  ReaderState state(calls);
  StartUp run;
  run.Check(state);
  // Loading on the same state opens the files a second time, so the flags of both steps are
  // covered.
  LoadMagazine(state);
  // With no opens recorded the loop below would pass without checking anything.
  ASSERT_FALSE(calls.OpenFlags().empty());
  // The mask takes the access mode out of the other flags. O_RDONLY is 0 on Linux and cannot be
  // tested as a bit of its own.
  for (const int flags : calls.OpenFlags()) EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
}

TEST(CheckDataFiles, AFolderOrAPipeInAFilesPlaceIsRefusedAtOnce) {
  for (const bool pipe : {false, true}) {
    TempFolder folder;
    ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
    const auto at = folder.Path() / kIssueFileName;
    std::filesystem::remove(at);
    if (pipe) {
      // Opening a pipe for reading normally blocks until somebody writes to it, so a check that
      // simply opened the file would hang here instead of giving a reason.
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(at);
    }
    ReaderState state;
    StartUp run;
    const RunResult result = run.Check(state);
    EXPECT_EQ(result.status, io_error::kAccessDenied);
    EXPECT_EQ(result.reason,
              pipe ? "VARIAS.DAT: it is not a regular file" : "VARIAS.DAT: it is a folder");
  }
}

TEST(CheckDataFiles, AllFilesPresentReturnsWithTheFilesClosed) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3)), "");
  ReaderState state;
  StartUp run;
  const RunResult result = run.Check(state);
  EXPECT_FALSE(result.ended);  // returned, and the body ran out of nothing
  // The key is still unread, so nothing was shown and nothing waited.
  EXPECT_EQ(run.device.KeysLeft(), 1u);
  EXPECT_FALSE(state.pagesFile.IsOpen());
  EXPECT_FALSE(state.issueFile.IsOpen());
}

TEST(LoadMagazine, FillsTheStateAndKeepsThePageFileOpen) {
  TempFolder folder;
  Issue issue = SampleIssue(12, {1, 4, 9}, 7, "Mi revista");
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  ReaderState state;
  LoadMagazine(state);
  EXPECT_EQ(state.entryCount, 3);
  EXPECT_EQ(state.pageCount, 12);
  EXPECT_EQ(state.markedPage, 7);
  // The record as read is kept beside the working values; both start with the same bookmark.
  EXPECT_EQ(state.storedIssue.markedPage, 7);
  EXPECT_EQ(state.issueName.Text(), "Mi revista");
  // Entries are counted from 1: Entry(3) is the last of the three and starts at page 9.
  EXPECT_EQ(state.Entry(2).title.Text(), "Seccion 2");
  EXPECT_EQ(state.Entry(3).startPage, 9);
  // No page has been shown yet; 0 lies below the first page number.
  EXPECT_EQ(state.currentPage, 0);
  EXPECT_TRUE(state.pagesFile.IsOpen());
  EXPECT_FALSE(state.contentsFile.IsOpen());
  EXPECT_FALSE(state.issueFile.IsOpen());
}

TEST(LoadMagazine, EntryCountsFromEmptyToOverTheTablesRoom) {
  struct Case {
    int entries;
    int16_t loaded;
  };
  // The table has room for 100 entries. 101 is the first count over it and 250 goes well past;
  // both load 100 and drop the rest without an error.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{100, 100}, Case{101, 100}, Case{250, 100}}) {
    SCOPED_TRACE(c.entries);
    TempFolder folder;
    Issue issue = SampleIssue(2, std::vector<int16_t>(static_cast<std::size_t>(c.entries), 1));
    ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
    ReaderState state;
    LoadMagazine(state);
    EXPECT_EQ(state.entryCount, c.loaded);
    if (c.loaded == 100) {
      EXPECT_EQ(state.Entry(100).title.Text(), "Seccion 100");
    }
  }
}

TEST(LoadMagazine, MalformedFilesEndWithCode100BeforeAnythingIsDrawn) {
  for (const std::string_view file : {kContentsFileName, kIssueFileName}) {
    SCOPED_TRACE(file);
    TempFolder folder;
    ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(3, {1, 2})), "");
    // The contents file holds two whole entries, so the resize below makes it longer by 30 zero
    // bytes: the first two can be read and the third breaks off.
    std::vector<uint8_t> bytes = folder.ReadFile(std::string(file));
    // titulos.DAT: two entries and a piece of a third; VARIAS.DAT: short of its record.
    if (file == kContentsFileName) bytes.resize(2 * kContentsEntrySize + 30);
    // All the files exist, so it is the reading that fails here and not the check for missing
    // ones.
    if (file == kIssueFileName) bytes.resize(50);
    folder.WriteFile(std::string(file), bytes);
    ReaderState state;
    ScriptedDevice device({' ', 13});
    const RunResult result = RunReaderWith(device, state);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 100);
    // The address after "at" is left open; only the start of the report and its closing full stop
    // and line end are fixed.
    EXPECT_EQ(result.report.substr(0, 21), "Runtime error 100 at ");
    EXPECT_EQ(result.report.substr(result.report.size() - 3), ".\r\n");
    // Both keys are still there, so the failure came before any screen waited for one.
    EXPECT_EQ(device.KeysLeft(), 2u);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(RowText(device.LastFrame(), row), std::string(80, ' '));
  }
}

TEST(LoadMagazine, AnOverlongNameIsCutButStoredAsRead) {
  TempFolder folder;
  Issue issue = SampleIssue(2);
  issue.record.issueName.chars.fill('x');
  // The length byte claims 200 characters where the field has room for 74. Text() stops at 74,
  // while the stored record keeps the 200 so that the byte is not altered.
  issue.record.issueName.length = 200;
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  ReaderState state;
  LoadMagazine(state);
  EXPECT_EQ(state.issueName.Text().size(), 74u);
  EXPECT_EQ(state.storedIssue.issueName.length, 200);
}

TEST(LoadMagazine, OnlyTheFirstRecordOfALongerIssueFileIsRead) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(4, {1}, 2)), "");
  std::vector<uint8_t> bytes = folder.ReadFile("VARIAS.DAT");
  // The 40 extra bytes are no whole record, yet they cause no error, since reading stops after the
  // first.
  bytes.insert(bytes.end(), 40, 0xEE);
  folder.WriteFile("VARIAS.DAT", bytes);
  ReaderState state;
  LoadMagazine(state);
  EXPECT_EQ(state.pageCount, 4);
  EXPECT_EQ(state.markedPage, 2);
}

// Issues copied from diskettes arrive with their names in any case.
TEST(LoadMagazine, FindsTheFilesWhateverTheirCase) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(5, {1, 3})), "");
  std::filesystem::rename(folder.Path() / "PANTALLA.DAT", folder.Path() / "pantalla.dat");
  std::filesystem::rename(folder.Path() / "titulos.DAT", folder.Path() / "TITULOS.DAT");
  std::filesystem::rename(folder.Path() / "VARIAS.DAT", folder.Path() / "Varias.Dat");
  ReaderState state;
  StartUp run;
  EXPECT_FALSE(run.Check(state).ended);
  LoadMagazine(state);
  EXPECT_EQ(state.entryCount, 2);
  EXPECT_EQ(state.pageCount, 5);
  // The name is the one found on the disk, not the spelling that was asked for.
  EXPECT_EQ(state.issueFile.Name(), "Varias.Dat");
}

TEST(LoadMagazine, TwoNamesMatchingButForCaseCountAsMissing) {
  TempFolder folder;
  ASSERT_EQ(WriteIssue(folder.Path(), SampleIssue(5)), "");
  std::filesystem::copy(folder.Path() / "titulos.DAT", folder.Path() / "Titulos.dat");
  // The original is renamed after the copy, so two spellings are left and neither is exactly
  // titulos.DAT.
  std::filesystem::rename(folder.Path() / "titulos.DAT", folder.Path() / "TITULOS.DAT");
  ReaderState state;
  StartUp run;
  const RunResult result = run.Check(state);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(RowText(run.device.FrameAtKey(0), 10, 10, 61), kFatalMessage);
}

TEST(Records, EncodeAndDecodeByteForByte) {
  ContentsEntry entry;
  entry.title.Assign("T\xA1tulo");
  entry.title.chars[70] = 0x55;  // past the length, kept
  entry.startPage = -2;
  const auto bytes = Encode(entry);
  // The length byte comes first, so character n of the title is at byte n + 1: chars[1] is
  // bytes[2], and chars[70] is bytes[71].
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[2], 0xA1);
  EXPECT_EQ(bytes[71], 0x55);
  // Numbers are stored low byte first: -2 is 0xFFFE, so FE comes before FF. The title takes the
  // 225 bytes in front, one for the length and 224 for characters.
  EXPECT_EQ(bytes[225], 0xFE);
  EXPECT_EQ(bytes[226], 0xFF);
  // Decoding and encoding again must return the same bytes, including the one past the title's
  // length.
  EXPECT_EQ(Encode(DecodeEntry(bytes)), bytes);

  IssueRecord issue;
  issue.pageCount = 0x1234;
  issue.markedPage = 300;
  const auto issueBytes = Encode(issue);
  // The name takes bytes 0 to 74, one for the length and 74 for characters, so the page count
  // begins at 75 and the bookmark at 77. 300 is 0x012C, stored as 2C and then 01.
  EXPECT_EQ(issueBytes[75], 0x34);
  EXPECT_EQ(issueBytes[76], 0x12);
  EXPECT_EQ(issueBytes[77], 300 & 0xFF);
  EXPECT_EQ(issueBytes[78], 300 >> 8);

  PageRecord page = MakePage({"abc"});
  page.trailer = {1, 2, 3, 4};
  const auto pageBytes = Encode(page);
  EXPECT_EQ(pageBytes[0], 3);
  // The first line takes 75 bytes, a length and 74 characters. Byte 76 is thus the first character
  // of the second line, which was not given and is filled with spaces.
  EXPECT_EQ(pageBytes[75 + 1], ' ');
  // The trailer's fourth byte is at 1578, so the trailer starts at 1575, which is 21 lines of 75
  // bytes.
  EXPECT_EQ(pageBytes[1578], 4);
  EXPECT_EQ(Encode(DecodePage(pageBytes)), pageBytes);
}

}  // namespace
}  // namespace lector
