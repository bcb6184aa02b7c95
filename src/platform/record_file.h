// Files read and written one fixed-size record at a time, with DOS-style error codes.
// A failing operation leaves a code pending in its file until LastIoError takes it. Operations
// are strict unless told otherwise: a strict failure ends the program with the code as status
// and a "Runtime error" report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_calls.h"

namespace lector {

namespace io_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;   // a read found fewer bytes than a record
inline constexpr int kDiskWriteError = 101;  // a write stored fewer bytes than a record
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kGeneralFailure = 162;
}  // namespace io_error

enum class IoCheck { Strict, Tolerant };

// A file handle, as plain as the record it is: the operations below work on its fields.
struct RecordFile {
  explicit RecordFile(SystemCalls& systemCalls = PosixSystemCalls()) : calls(&systemCalls) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  bool IsOpen() const { return fd >= 0; }

  SystemCalls* calls;  // the seam; tests put in failing calls
  std::string name;
  int fd = -1;
  uint16_t recordSize = 0;
  int64_t position = 0;  // in bytes
  int pendingError = 0;
  std::string replacement;  // the new file that CloseRecords puts in place of name, if any
};

// Binds a closed file to a name in the current directory (79 characters at most). Where no
// file has that exact name, the one file whose name matches it regardless of case is taken.
void BindFile(RecordFile& file, std::string_view name);
// Opens an existing file for reading and writing, at record 0.
void OpenRecords(RecordFile& file, uint16_t recordSize, IoCheck check = IoCheck::Strict);
// Creates the file, or empties it, then as OpenRecords.
void CreateRecords(RecordFile& file, uint16_t recordSize, IoCheck check = IoCheck::Strict);
// As CreateRecords, but the records go to a new file beside the old one, which CloseRecords
// puts in its place (keeping the old file's permissions); until then the old file stands
// whole. A file that cannot be written is refused as CreateRecords refuses it (5 for a
// read-only one). Where the folder refuses new files but the file itself can be written, the
// file is emptied and written in place, as CreateRecords does. Rebinding or reopening the
// handle before the close drops the new file.
void ReplaceRecords(RecordFile& file, uint16_t recordSize, IoCheck check = IoCheck::Strict);
void ReadRecord(RecordFile& file, std::span<uint8_t> record, IoCheck check = IoCheck::Strict);
void WriteRecord(RecordFile& file, std::span<const uint8_t> record,
                 IoCheck check = IoCheck::Strict);
// Moves to record n (from 0); a place beyond the end is accepted, a negative one is not.
void SeekRecord(RecordFile& file, int32_t n, IoCheck check = IoCheck::Strict);
bool AtEnd(RecordFile& file, IoCheck check = IoCheck::Strict);
// Closes; the file counts as closed afterwards even when an error is reported.
void CloseRecords(RecordFile& file, IoCheck check = IoCheck::Strict);
// The pending code, 0 for none; taking it clears it.
int LastIoError(RecordFile& file);

// The code for a system error number.
int IoErrorFromErrno(int error);
// "Runtime error NNN at XXXX:YYYY." with CR LF.
std::string RuntimeErrorReport(int code, uint16_t segment, uint16_t offset);

}  // namespace lector
