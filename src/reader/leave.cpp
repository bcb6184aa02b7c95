#include "reader/leave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "console/cp437.h"
#include "files/program_end.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

// A failing attempt returns in microseconds here, not in the seconds a diskette drive took:
// attempts are paced so that no core spins and the message reaches the screen.
constexpr uint16_t kRetryPauseMs = 100;
// A failure the user cannot see nor mend is given up after about three seconds.
constexpr int kSilentAttempts = 30;

bool HasMessage(int code) {
  return code == io_error::kFileNotFound || code == io_error::kWriteProtected ||
         code == io_error::kDriveNotReady || code == io_error::kGeneralFailure;
}

// Keys typed while a message stands: Esc gives up, anything else is dropped.
bool EscTyped(Console& console) {
  bool esc = false;
  while (console.KeyAvailable()) esc = console.ReadKeyCode() == key_code::kEsc || esc;
  return esc;
}

// The old file stands as it was; the reason goes to standard error once the terminal is back.
[[noreturn]] void GiveUpSave(const RecordFile& file, int code, std::string report) {
  EndProgram(code, std::move(report), UnsavedMarkReason(file));
}

// A rebuild that swapped a new folder into the issue's place leaves the reader in the old one,
// gone or about to go: the mark belongs to the issue that now stands at the folder's name.
void FollowRebuiltFolder(const ReaderState& state) {
  struct stat here {};
  struct stat named {};
  if (state.issueFolder.empty() || ::stat(".", &here) != 0 ||
      ::stat(state.issueFolder.c_str(), &named) != 0) {
    return;
  }
  if (here.st_dev == named.st_dev && here.st_ino == named.st_ino) return;
  // Where the folder cannot be entered, the save finds no file and says so.
  const int ignored = ::chdir(state.issueFolder.c_str());
  (void)ignored;
}

// The file's record as it is now, with the new mark: a build may have replaced the issue since
// it was read, and its name and page count must stay. False, with the file left as it was,
// where it holds no whole record.
bool MarkCurrentRecord(RecordFile& file, int16_t markedPage, IssueRecord& updated) {
  std::array<uint8_t, kIssueRecordSize> bytes{};
  file.ReadRecord(bytes, IoCheck::kTolerant);
  if (file.PendingError() != 0) {
    file.Discard();
    return false;
  }
  updated = DecodeIssue(bytes);
  updated.markedPage = markedPage;
  file.SeekRecord(0, IoCheck::kTolerant);
  return true;
}

// The mark of an issue that cannot take it, into the store; false, with the reason kept,
// where it could not go there.
bool StoreChangedMark(ReaderState& state) {
  state.storeFailure = state.markStore->store(state.markKey, state.markedPage);
  if (!state.storeFailure.empty()) return false;
  state.storedIssue.markedPage = state.markedPage;
  return true;
}

}  // namespace

std::string UnsavedMarkReason(const RecordFile& file) {
  return file.Name() + ": the bookmark could not be saved: " + file.Failure();
}

std::string UnsavedMarkReason(const ReaderState& state) {
  if (state.markStore == nullptr) return UnsavedMarkReason(state.issueFile);
  return "the bookmark could not be saved: " + state.storeFailure;
}

void ShowDiskError(Console& console, int16_t code) {
  switch (code) {
    case io_error::kFileNotFound:
      WriteAt(console, 10, 8, "ARCHIVO NO ENCONTRADO: ", TextStyle::kAsIs);
      WriteAt(console, 10, 10, "- INTRODUZCA DISKETTE QUE CONTENGA EL ARCHIVO Y PULSE UNA TECLA.",
              TextStyle::kAsIs);
      break;
    case io_error::kWriteProtected:
      WriteAt(console, 19, 12, "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL.", TextStyle::kAsIs);
      break;
    case io_error::kDriveNotReady:
      WriteAt(console, 19, 12, "  INTRODUZCA DISKETTE EN LA DISKETTERA.  ", TextStyle::kAsIs);
      break;
    case io_error::kGeneralFailure:
      WriteAt(console, 19, 12, "DISCO NO FORMATEADO. INTRODUZCA DISKETTE.", TextStyle::kAsIs);
      break;
    default:
      break;
  }
}

void CloseRetrying(Console& console, RecordFile& file) {
  // A failed close has released the file all the same, so a second attempt could only report
  // that it is not open: the message is shown once and the file counts as closed.
  file.CloseRecords(IoCheck::kTolerant);
  const int code = file.LastIoError();
  if (code != 0) {
    ShowDiskError(console, static_cast<int16_t>(code));
    console.Pause(kRetryPauseMs);
  }
}

void RewriteRetrying(Console& console, RecordFile& file) {
  for (int silent = 0;;) {
    file.ReplaceRecords(kIssueRecordSize, IoCheck::kTolerant);
    const int code = file.LastIoError();
    if (code == 0) return;
    ShowDiskError(console, static_cast<int16_t>(code));
    // A lock held past the save's own wait is another process stuck, not a disk to mend.
    if (code == io_error::kLockViolation || (!HasMessage(code) && ++silent >= kSilentAttempts)) {
      GiveUpSave(
          file, code,
          RuntimeErrorReport(code, report_location::kSegment, report_location::kSaveGivenUp));
    }
    console.Pause(kRetryPauseMs);
    // The user may put the disk right, or give the save up.
    if (HasMessage(code) && EscTyped(console)) GiveUpSave(file, code, {});
  }
}

void LeaveReader(Console& console, ReaderState& state) {
  CloseRetrying(console, state.pagesFile);
  if (state.markedPage != state.storedIssue.markedPage && state.markStore != nullptr) {
    console.ClearWindow();
    if (!StoreChangedMark(state)) {
      EndProgram(io_error::kDiskWriteError, {}, UnsavedMarkReason(state));
    }
  } else if (state.markedPage != state.storedIssue.markedPage) {
    console.ClearWindow();
    // The stored record takes the new mark only once it is on disk, so that an end forced
    // meanwhile still knows there is a mark to save.
    FollowRebuiltFolder(state);
    RewriteRetrying(console, state.issueFile);
    IssueRecord updated;
    if (!MarkCurrentRecord(state.issueFile, state.markedPage, updated)) {
      GiveUpSave(state.issueFile, state.issueFile.LastIoError(), {});
    }
    const auto record = Encode(updated);
    state.issueFile.WriteRecord(record);
    state.issueFile.CloseRecords();
    state.storedIssue = updated;
  }
  console.SetWindow(1, 1, 80, 25);
  console.SetBackground(pc_colour::kBlack);
  console.ClearWindow();
  ShowCursor(console);
  EndProgram(0);
}

bool SaveMarkQuietly(ReaderState& state) {
  if (state.markedPage == state.storedIssue.markedPage) return true;
  if (state.pagesFile.IsOpen()) {
    state.pagesFile.CloseRecords(IoCheck::kTolerant);
    state.pagesFile.LastIoError();
  }
  if (state.markStore != nullptr) return StoreChangedMark(state);
  FollowRebuiltFolder(state);
  state.issueFile.ReplaceRecords(kIssueRecordSize, IoCheck::kTolerant);
  if (state.issueFile.LastIoError() != 0) return false;
  IssueRecord updated;
  if (!MarkCurrentRecord(state.issueFile, state.markedPage, updated)) return false;
  const auto record = Encode(updated);
  state.issueFile.WriteRecord(record, IoCheck::kTolerant);
  if (state.issueFile.LastIoError() != 0) return false;
  state.issueFile.CloseRecords(IoCheck::kTolerant);
  if (state.issueFile.LastIoError() != 0) return false;
  state.storedIssue = updated;
  return true;
}

}  // namespace lector
