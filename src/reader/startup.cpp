#include "reader/startup.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/program_end.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

// Opens one data file tolerantly; on failure, the fatal message and the end.
void CheckDataFile(Console& console, RecordFile& file, std::string_view name, uint16_t recordSize) {
  BindFile(file, name);
  OpenRecords(file, recordSize, IoCheck::kTolerant);
  if (const int code = LastIoError(file); code != 0) {
    WriteAt(console, 10, 10, " ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS "_cp,
            TextStyle::kAsIs);
    console.ReadKeyCode();
    console.ClearWindow();
    // Not a success: the code says why (2 for a missing file), standard error which file.
    EndProgram(code, {}, LastIoReason(file));
  }
  CloseRecords(file);
}

}  // namespace

void CheckDataFiles(Console& console, ReaderState& state) {
  CheckDataFile(console, state.pagesFile, kPagesFileName, kPageRecordSize);
  CheckDataFile(console, state.contentsFile, kContentsFileName, kContentsEntrySize);
  CheckDataFile(console, state.issueFile, kIssueFileName, kIssueRecordSize);
}

void LoadMagazine(ReaderState& state) {
  state.pagesFile.recordNoun = "page";
  state.pagesFile.recordsNoun = "pages";
  state.contentsFile.recordNoun = "entry";
  state.contentsFile.recordsNoun = "entries";
  BindFile(state.pagesFile, kPagesFileName);
  OpenRecords(state.pagesFile, kPageRecordSize);

  BindFile(state.contentsFile, kContentsFileName);
  OpenRecords(state.contentsFile, kContentsEntrySize);
  // Entries past the table's room are left unread.
  state.entryCount = 0;
  while (state.entryCount < kMaxEntries && !AtEnd(state.contentsFile)) {
    std::array<uint8_t, kContentsEntrySize> bytes{};
    ReadRecord(state.contentsFile, bytes);
    state.contents[state.entryCount++] = DecodeEntry(bytes);
  }
  CloseRecords(state.contentsFile);

  BindFile(state.issueFile, kIssueFileName);
  OpenRecords(state.issueFile, kIssueRecordSize);
  std::array<uint8_t, kIssueRecordSize> bytes{};
  ReadRecord(state.issueFile, bytes);
  state.storedIssue = DecodeIssue(bytes);
  state.issueName = state.storedIssue.issueName;
  state.issueName.length = std::min<uint8_t>(state.issueName.length, kLineLength);
  state.pageCount = state.storedIssue.pageCount;
  state.markedPage = state.storedIssue.markedPage;
  CloseRecords(state.issueFile);
}

}  // namespace lector
