// Files read and written one fixed-size record at a time, with DOS-style error codes.
// A failing operation leaves a code pending in its file until LastIoError takes it. Operations
// are strict unless told otherwise: a strict failure ends the program with the code as status
// and a "Runtime error" report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/system_calls.h"

namespace lector {

namespace io_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kLockViolation = 33;    // another process held the file for too long
inline constexpr int kDiskReadError = 100;   // a read found fewer bytes than a record
inline constexpr int kDiskWriteError = 101;  // a write stored fewer bytes than a record
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kGeneralFailure = 162;
}  // namespace io_error

enum class IoCheck { kStrict, kTolerant };

// Where a strict failure is reported, a fixed place per operation: the XXXX:YYYY of the report.
namespace report_location {
inline constexpr uint16_t kSegment = 0x0001;
inline constexpr uint16_t kOpen = 0x0010;
inline constexpr uint16_t kCreate = 0x0020;
inline constexpr uint16_t kRead = 0x0030;
inline constexpr uint16_t kWrite = 0x0040;
inline constexpr uint16_t kSeek = 0x0050;
inline constexpr uint16_t kEnd = 0x0060;
inline constexpr uint16_t kClose = 0x0070;
inline constexpr uint16_t kSaveGivenUp = 0x0080;
}  // namespace report_location

// A file handle: its name, descriptor, place and pending error change only through its
// operations, so a failure and the reason for it always go together.
class RecordFile {
 public:
  explicit RecordFile(SystemCalls& systemCalls = PosixSystemCalls()) {
    state_.calls = &systemCalls;
  }
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // What the records are, for the reasons given on failure ("page 31 is past the end...").
  void NameRecords(std::string noun, std::string plural);
  // Binds a closed file to a name in the current directory (79 characters at most). Where no
  // file has that exact name, the one file whose name matches it regardless of case is taken;
  // where several do, opening fails and says which.
  void Bind(std::string_view name);
  // Opens an existing file for reading, at record 0: an issue on read-only media reads as any.
  void OpenRecords(uint16_t recordSize, IoCheck check = IoCheck::kStrict);
  // Creates the file, or empties it, and opens it for reading and writing at record 0.
  void CreateRecords(uint16_t recordSize, IoCheck check = IoCheck::kStrict);
  // Opens the file for rewriting records at record 0: the records written go over the old
  // file's, and every other byte of it, past them too, stays as it was (its holes stay holes).
  // The old file stands whole until CloseRecords has the new records safely on disk: a copy of
  // it goes to a new file beside it (under a name of its own, made exclusively, never through a
  // link, with the old file's permissions), takes the records, and the close renames it over the
  // old one. The old file's lock is held from here to the close, so that saves by any number of
  // processes go one at a time, each over the file as the last one left it; a save that waits
  // too long for it fails with 33. New files that killed saves left are removed, anything else
  // at such a name is left alone. Where there is no old file, one is made. Where the name is a
  // symbolic link, the file it leads to is replaced and the link stays. A file, folder or medium
  // that refuses writing is refused as write-protected (150). Where only the folder refuses new
  // files, the records are written over the old ones in place, and the file keeps its length.
  // Rebinding or reopening the handle before the close, or Discard, drops the new file.
  void ReplaceRecords(uint16_t recordSize, IoCheck check = IoCheck::kStrict);
  // One whole record, to or from a buffer of a size fixed in its type, which must be the
  // file's record size: a buffer of another size is a fault of the caller, not of the disk.
  void ReadRecordBytes(std::span<uint8_t> record, IoCheck check);
  void WriteRecordBytes(std::span<const uint8_t> record, IoCheck check);
  template <std::size_t N>
  void ReadRecord(std::array<uint8_t, N>& record, IoCheck check = IoCheck::kStrict) {
    ReadRecordBytes(record, check);
  }
  template <std::size_t N>
  void WriteRecord(const std::array<uint8_t, N>& record, IoCheck check = IoCheck::kStrict) {
    WriteRecordBytes(record, check);
  }
  // As many whole records as the buffer holds, in one read, while the file has them: what
  // ReadRecord in a loop until AtEnd gives, with the same codes. The buffer's size must be a
  // multiple of the record size. Returns the records read.
  std::size_t ReadRecordsUntilEnd(std::span<uint8_t> records, IoCheck check = IoCheck::kStrict);
  // Moves to record n (from 0); a place beyond the end is accepted, a negative one is not.
  void SeekRecord(int32_t n, IoCheck check = IoCheck::kStrict);
  bool AtEnd(IoCheck check = IoCheck::kStrict);
  // Closes; the file counts as closed afterwards even when an error is reported.
  void CloseRecords(IoCheck check = IoCheck::kStrict);
  // Closes without putting records in place: the file opened for replacing stays as it was.
  void Discard();
  // The pending code, 0 for none; taking it clears it.
  int LastIoError();
  // The pending code, left pending.
  int PendingError() const { return state_.pendingError; }
  // "NAME: what failed", of the last failure.
  std::string LastIoReason() const;
  // What the last failure was, in words; kept after LastIoError.
  const std::string& Failure() const { return state_.reason; }
  // The name bound: the one found on disk where it differs from the one asked for in case.
  const std::string& Name() const { return state_.name; }
  bool IsOpen() const { return state_.fd >= 0; }

  // The handle's fields, which only the operations above reach.
  struct State {
    SystemCalls* calls = nullptr;  // the seam; tests put in failing calls
    std::string name;
    std::string recordNoun = "record";
    std::string recordsNoun = "records";
    int fd = -1;
    uint16_t recordSize = 0;
    int64_t position = 0;  // in bytes
    int pendingError = 0;
    std::string reason;
    std::string clash;        // set by Bind when several names match regardless of case
    std::string replacement;  // the new file that the close puts in place of `target`, if any
    std::string target;       // the file a replacement stands in for: name, or where its link leads
    int lockFd = -1;          // the old file, open while a replacement holds its lock
    bool inPlace = false;     // written over the old bytes, with no new file to put in place
    bool opened = false;      // the bound file has been opened: it exists, whatever a call says
    bool IsOpen() const { return fd >= 0; }
  };

 private:
  State state_;
};

// The code for a system error number.
int IoErrorFromErrno(int error);
// "Runtime error NNN at XXXX:YYYY." with CR LF.
std::string RuntimeErrorReport(int code, uint16_t segment, uint16_t offset);

}  // namespace lector
