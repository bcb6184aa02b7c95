/*
 * Tests that the three data files open, then loads the contents and issue record into ReaderState,
 * leaving the pages file open for reading on. The test closes each file it opens, so loading binds
 * and opens them again. A packed issue is first wrapped in a PackedReading, whose state reads
 * through files in memory and carries a key and calls for the mark store; loading consults these
 * last, so a mark found there replaces the issue's own.
 */
#include "reader/startup.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "console/cp437.h"
#include "files/mark_store.h"
#include "files/program_end.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

// Opens one data file tolerantly; on failure, the fatal message and the end.
void CheckDataFile(Console& console, RecordFile& file, std::string_view name, uint16_t recordSize) {
  file.Bind(name);
  file.OpenRecords(recordSize, IoCheck::kTolerant);
  if (const int code = file.LastIoError(); code != 0) {
    WriteAt(console, 10, 10, " ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS "_cp,
            TextStyle::kAsIs);
    // Holds the message on screen until a key is pressed, since the next call clears it.
    console.ReadKeyCode();
    console.ClearWindow();
    // Not a success: the code says why (2 for a missing file), standard error which file.
    EndProgram(code, {}, file.LastIoReason());
  }
  file.CloseRecords();
}

std::optional<int16_t> StoredInTheStore(const std::string& key) {
  return StoredMark(MarkStoreFolder(), key);
}

std::string StoreInTheStore(const std::string& key, int16_t page) {
  return StoreMark(MarkStoreFolder(), key, page);
}

constexpr MarkStoreCalls kMarkStore{StoredInTheStore, StoreInTheStore};

}  // namespace

// The order of the members matters: calls is built before state, whose record files are
// constructed on it. The key is taken from calls.Files() because the parameter has been moved from
// by then.
PackedReading::PackedReading(IssueFiles files) : calls(std::move(files)), state(calls) {
  state.markKey = MarkKey(IssueBytesInOrder(calls.Files()));
  state.markStore = &kMarkStore;
}

void CheckDataFiles(Console& console, ReaderState& state) {
  CheckDataFile(console, state.pagesFile, kPagesFileName, kPageRecordSize);
  CheckDataFile(console, state.contentsFile, kContentsFileName, kContentsEntrySize);
  CheckDataFile(console, state.issueFile, kIssueFileName, kIssueRecordSize);
}

void LoadMagazine(ReaderState& state) {
  state.pagesFile.NameRecords("page", "pages");
  state.contentsFile.NameRecords("entry", "entries");
  state.pagesFile.Bind(kPagesFileName);
  state.pagesFile.OpenRecords(kPageRecordSize);

  state.contentsFile.Bind(kContentsFileName);
  state.contentsFile.OpenRecords(kContentsEntrySize);
  // Entries past the table's room are left unread; the rest come in one read.
  std::array<uint8_t, std::size_t{kMaxEntries} * kContentsEntrySize> entries;
  const std::size_t read = state.contentsFile.ReadRecordsUntilEnd(entries);
  state.entryCount = static_cast<int16_t>(read);
  for (std::size_t k = 0; k < read; ++k) {
    // Entry counts from 1, the buffer from 0: k = 2 decodes the bytes from 2 * kContentsEntrySize
    // into Entry(3).
    state.Entry(static_cast<int>(k) + 1) = DecodeEntry(std::span<const uint8_t, kContentsEntrySize>(
        entries.data() + k * kContentsEntrySize, kContentsEntrySize));
  }
  state.contentsFile.CloseRecords();

  state.issueFile.Bind(kIssueFileName);
  state.issueFile.OpenRecords(kIssueRecordSize);
  std::array<uint8_t, kIssueRecordSize> bytes{};
  state.issueFile.ReadRecord(bytes);
  state.storedIssue = DecodeIssue(bytes);
  state.issueName = state.storedIssue.issueName;
  // Only this working copy is cut to kLineLength; storedIssue keeps the length as read.
  state.issueName.length = std::min<uint8_t>(state.issueName.length, kLineLength);
  state.pageCount = state.storedIssue.pageCount;
  state.markedPage = state.storedIssue.markedPage;
  state.issueFile.CloseRecords();
  if (const std::optional<int16_t> stored =
          state.markStore == nullptr ? std::nullopt : state.markStore->stored(state.markKey)) {
    // Both copies are set, so that storedIssue agrees with the mark in use.
    state.storedIssue.markedPage = state.markedPage = *stored;
  }
  std::error_code unknown;
  // With an error code current_path does not throw; on failure the folder is left empty.
  state.issueFolder = std::filesystem::current_path(unknown).string();
}

}  // namespace lector
