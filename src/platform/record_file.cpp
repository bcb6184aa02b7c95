#include "platform/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/program_end.h"

namespace lector {
namespace {

// Where each operation reports a strict failure: a fixed place per operation.
enum Location : uint16_t {
  kAtOpen = 0x0010,
  kAtCreate = 0x0020,
  kAtRead = 0x0030,
  kAtWrite = 0x0040,
  kAtSeek = 0x0050,
  kAtEnd = 0x0060,
  kAtClose = 0x0070,
};
constexpr uint16_t kSegment = 0x0001;
constexpr std::size_t kMaxNameLength = 79;

void Fail(RecordFile& file, int code) {
  file.pendingError = code;
}

// After an operation: a strict one ends the program on a pending code.
void Check(RecordFile& file, IoCheck check, Location location) {
  if (check == IoCheck::Strict && file.pendingError != 0) {
    EndProgram(file.pendingError, RuntimeErrorReport(file.pendingError, kSegment, location));
  }
}

void FailWithErrno(RecordFile& file) {
  Fail(file, IoErrorFromErrno(errno));
}

// ENOENT means either the file or a folder on its way is missing.
int MissingFileCode(SystemCalls& calls, const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return io_error::kFileNotFound;
  struct stat status {};
  const std::string folder = path.substr(0, slash);
  if (calls.PathStatus(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return io_error::kPathNotFound;
  }
  return io_error::kFileNotFound;
}

void FailOpen(RecordFile& file, const std::string& path) {
  if (errno == ENOENT) {
    Fail(file, MissingFileCode(*file.calls, path));
  } else {
    FailWithErrno(file);
  }
}

// The name of the one entry of the folder that matches regardless of case; the name itself
// where it exists, no entry matches, or more than one does.
std::string MatchIgnoringCase(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0) return name;
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return name;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, base.c_str()) == 0) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.size() != 1) return name;
  return slash == std::string::npos ? matches[0] : folder + matches[0];
}

void CloseDescriptor(RecordFile& file) {
  if (file.fd >= 0) file.calls->Close(file.fd);
  file.fd = -1;
}

// Drops a new file that will not be put in place; the old file stays as it was.
void AbandonReplacement(RecordFile& file) {
  if (file.replacement.empty()) return;
  CloseDescriptor(file);
  file.calls->Unlink(file.replacement.c_str());
  file.replacement.clear();
}

void Opened(RecordFile& file, int fd, uint16_t recordSize) {
  file.fd = fd;
  file.recordSize = recordSize;
  file.position = 0;
}

void OpenWith(RecordFile& file, uint16_t recordSize, int flags) {
  // A new file left unfinished must not be put in place by a later close of this handle.
  AbandonReplacement(file);
  CloseDescriptor(file);
  const int fd = file.calls->Open(file.name.c_str(), flags, 0666);
  if (fd < 0) {
    FailOpen(file, file.name);
    return;
  }
  Opened(file, fd, recordSize);
}

// Opens the new file beside the old one, with the old one's permissions; false on failure,
// with errno set.
bool OpenReplacement(RecordFile& file, uint16_t recordSize) {
  struct stat old {};
  const bool hadOld = file.calls->PathStatus(file.name.c_str(), &old) == 0;
  const mode_t mode = hadOld ? (old.st_mode & 07777) : 0666;
  const std::string path = file.name + ".new";
  const int fd = file.calls->Open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  if (hadOld && file.calls->ChangeMode(fd, mode) != 0) {
    const int error = errno;
    file.calls->Close(fd);
    file.calls->Unlink(path.c_str());
    errno = error;
    return false;
  }
  Opened(file, fd, recordSize);
  file.replacement = path;
  return true;
}

// Fills the buffer from the file; the number of bytes read, or -1 with errno set.
ssize_t ReadFully(RecordFile& file, std::span<uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = file.calls->Read(file.fd, buffer.data() + done, buffer.size() - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The file's position is kept here, so every read and write goes to it explicitly.
bool SeekTo(RecordFile& file) {
  return ::lseek(file.fd, file.position, SEEK_SET) >= 0;
}

}  // namespace

RecordFile::~RecordFile() {
  AbandonReplacement(*this);
  CloseDescriptor(*this);
}

int IoErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return io_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return io_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return io_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return io_error::kAccessDenied;
    case EBADF:
      return io_error::kFileNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return io_error::kDiskWriteError;
    case EROFS:
      return io_error::kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return io_error::kDriveNotReady;
    default:
      return io_error::kGeneralFailure;
  }
}

std::string RuntimeErrorReport(int code, uint16_t segment, uint16_t offset) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code % 1000, segment,
                offset);
  return text;
}

void BindFile(RecordFile& file, std::string_view name) {
  AbandonReplacement(file);
  CloseDescriptor(file);
  file.name = MatchIgnoringCase(std::string(name.substr(0, kMaxNameLength)));
}

void OpenRecords(RecordFile& file, uint16_t recordSize, IoCheck check) {
  OpenWith(file, recordSize, O_RDWR);
  Check(file, check, kAtOpen);
}

void CreateRecords(RecordFile& file, uint16_t recordSize, IoCheck check) {
  OpenWith(file, recordSize, O_RDWR | O_CREAT | O_TRUNC);
  Check(file, check, kAtCreate);
}

void ReplaceRecords(RecordFile& file, uint16_t recordSize, IoCheck check) {
  AbandonReplacement(file);
  CloseDescriptor(file);
  // The old file must take writes, as for CreateRecords: a read-only one is refused, not
  // replaced. Opened without emptying, it also serves if no new file can be made beside it.
  const int oldFd = file.calls->Open(file.name.c_str(), O_RDWR, 0666);
  if (oldFd < 0 && errno != ENOENT) {
    FailWithErrno(file);
  } else if (OpenReplacement(file, recordSize)) {
    if (oldFd >= 0) file.calls->Close(oldFd);
  } else if (oldFd < 0) {
    FailOpen(file, file.name);  // the new file's folder is the old one's
  } else if (file.calls->Truncate(oldFd) != 0) {
    // The folder refuses new files and the file itself cannot be emptied either.
    FailWithErrno(file);
    file.calls->Close(oldFd);
  } else {
    Opened(file, oldFd, recordSize);
  }
  Check(file, check, kAtCreate);
}

void ReadRecord(RecordFile& file, std::span<uint8_t> record, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen);
  } else if (!SeekTo(file)) {
    FailWithErrno(file);
  } else {
    const std::size_t size = std::min<std::size_t>(record.size(), file.recordSize);
    const ssize_t n = ReadFully(file, record.first(size));
    if (n < 0) {
      FailWithErrno(file);
    } else {
      file.position += n;
      if (static_cast<std::size_t>(n) < file.recordSize) Fail(file, io_error::kDiskReadError);
    }
  }
  Check(file, check, kAtRead);
}

void WriteRecord(RecordFile& file, std::span<const uint8_t> record, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen);
  } else if (!SeekTo(file)) {
    FailWithErrno(file);
  } else {
    const std::size_t size = std::min<std::size_t>(record.size(), file.recordSize);
    std::size_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
      const ssize_t n = file.calls->Write(file.fd, record.data() + done, size - done);
      if (n < 0) error = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    file.position += static_cast<int64_t>(done);
    if (done < file.recordSize) {
      Fail(file, error != 0 ? IoErrorFromErrno(error) : io_error::kDiskWriteError);
      AbandonReplacement(file);
    }
  }
  Check(file, check, kAtWrite);
}

void SeekRecord(RecordFile& file, int32_t n, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen);
  } else if (n < 0) {
    Fail(file, io_error::kDiskReadError);  // no record lies before the first
  } else {
    file.position = static_cast<int64_t>(n) * file.recordSize;
  }
  Check(file, check, kAtSeek);
}

bool AtEnd(RecordFile& file, IoCheck check) {
  bool atEnd = true;
  struct stat status {};
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen);
  } else if (file.calls->FileStatus(file.fd, &status) != 0) {
    FailWithErrno(file);
  } else {
    atEnd = file.position >= status.st_size;
  }
  Check(file, check, kAtEnd);
  return atEnd;
}

void CloseRecords(RecordFile& file, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen);
  } else if (!file.replacement.empty()) {
    // The new file reaches the disk before it takes the old one's name.
    if (file.calls->Sync(file.fd) != 0) {
      FailWithErrno(file);
      AbandonReplacement(file);
    } else if (file.calls->Close(file.fd) != 0) {
      file.fd = -1;
      FailWithErrno(file);
      AbandonReplacement(file);
    } else {
      file.fd = -1;
      if (file.calls->Rename(file.replacement.c_str(), file.name.c_str()) != 0) {
        FailWithErrno(file);
        AbandonReplacement(file);
      }
      file.replacement.clear();
    }
  } else {
    const int fd = file.fd;
    file.fd = -1;
    if (file.calls->Close(fd) != 0) FailWithErrno(file);
  }
  Check(file, check, kAtClose);
}

int LastIoError(RecordFile& file) {
  const int code = file.pendingError;
  file.pendingError = 0;
  return code;
}

}  // namespace lector
