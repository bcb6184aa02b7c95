#include "files/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/counted.h"
#include "files/file_names.h"
#include "files/program_end.h"

namespace lector {
namespace {

constexpr std::size_t kMaxNameLength = 79;
constexpr int kMaxLinks = 40;  // as the system follows them
constexpr const char* kNewSuffix = ".new";
// A save waits this long for another process's to end, asking every few milliseconds.
constexpr int kLockWaitMs = 3000;
constexpr int kLockPollMs = 5;
// The random part of a new file's name: one of its own for each save, as mkstemp gives.
constexpr std::size_t kScratchLetters = 6;

std::string ReasonOf(const RecordFile::State& file) {
  return (file.name.empty() ? std::string("(no name)") : file.name) + ": " + file.reason;
}

void Fail(RecordFile::State& file, int code, std::string reason) {
  file.pendingError = code;
  file.reason = std::move(reason);
}

// After an operation: a strict one ends the program on a pending code.
void Check(RecordFile::State& file, IoCheck check, uint16_t location) {
  if (check == IoCheck::kStrict && file.pendingError != 0) {
    EndProgram(file.pendingError,
               RuntimeErrorReport(file.pendingError, report_location::kSegment, location),
               ReasonOf(file));
  }
}

// The system's error in a few plain words.
std::string Cause(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case ENOTDIR:
      return "a folder on its path is not a folder";
    case ELOOP:
      return "too many symbolic links";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "it is a folder";
    case EROFS:
      return "read-only file system";
    case ENOSPC:
      return "no space left on the disk";
    case EDQUOT:
      return "disk quota exceeded";
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return "no medium in the drive";
    case EIO:
      return "input/output error";
    case EWOULDBLOCK:
      return "another process has been saving it for " + std::to_string(kLockWaitMs / 1000) +
             " seconds";
    default:
      return std::strerror(error);
  }
}

void FailWithErrno(RecordFile::State& file, const std::string& doing = {}) {
  const int error = errno;
  Fail(file, IoErrorFromErrno(error), doing.empty() ? Cause(error) : doing + ": " + Cause(error));
}

// "page 31", for the record at the file's position.
std::string RecordAt(const RecordFile::State& file, int64_t position) {
  const int64_t size = file.recordSize == 0 ? 1 : file.recordSize;
  return file.recordNoun + " " + std::to_string(position / size + 1);
}

std::string Count(const RecordFile::State& file, int64_t records) {
  return std::to_string(records) + " " + (records == 1 ? file.recordNoun : file.recordsNoun);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ENOENT means either the file or a folder on its way is missing.
int MissingFileCode(SystemCalls& calls, const std::string& path) {
  if (path.find('/') == std::string::npos) return io_error::kFileNotFound;
  struct stat status {};
  if (calls.PathStatus(FolderOf(path).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return io_error::kPathNotFound;
  }
  return io_error::kFileNotFound;
}

void FailOpen(RecordFile::State& file, const std::string& path) {
  if (errno != ENOENT) {
    FailWithErrno(file);
  } else if (!file.clash.empty()) {
    Fail(file, io_error::kFileNotFound, file.clash);
  } else {
    Fail(file, MissingFileCode(*file.calls, path), Cause(ENOENT));
  }
}

// The name of the one entry of the folder that matches regardless of case; the name itself
// where it exists, no entry matches, or more than one does (then `clash` says which).
std::string MatchIgnoringCase(RecordFile::State& file, const std::string& name) {
  struct stat status {};
  if (file.calls->LinkStatus(name.c_str(), &status) == 0) return name;
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::vector<std::string> entries;
  if (file.calls->ListFolder(folder.c_str(), entries) != 0) return name;
  const NameMatch match = MatchName(std::move(entries), base);
  if (match.Ambiguous()) file.clash = match.Clash(base);
  if (match.found.empty()) return name;
  return slash == std::string::npos ? match.found : folder + match.found;
}

void CloseDescriptor(RecordFile::State& file) {
  if (file.fd >= 0) file.calls->Close(file.fd);
  file.fd = -1;
}

// The old file's descriptor, held open while its lock keeps other saves waiting.
void ReleaseLock(RecordFile::State& file) {
  if (file.lockFd >= 0) file.calls->Close(file.lockFd);
  file.lockFd = -1;
}

// Drops a new file that will not be put in place; the old file stays as it was.
void AbandonReplacement(RecordFile::State& file) {
  file.inPlace = false;
  ReleaseLock(file);
  if (file.replacement.empty()) return;
  CloseDescriptor(file);
  file.calls->Unlink(file.replacement.c_str());
  file.replacement.clear();
}

void Opened(RecordFile::State& file, int fd, uint16_t recordSize) {
  file.fd = fd;
  file.recordSize = recordSize;
  file.position = 0;
}

void OpenWith(RecordFile::State& file, uint16_t recordSize, int flags) {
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

// Where the name leads through its symbolic links, and whether something is there; false with
// errno set when it cannot be told.
bool FollowLinks(SystemCalls& calls, const std::string& name, std::string& target, bool& exists) {
  target = name;
  exists = false;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (calls.LinkStatus(target.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return true;
    }
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char buffer[4096];
    const ssize_t length = calls.ReadLink(target.c_str(), buffer, sizeof buffer);
    if (length < 0) return false;
    const std::string leadsTo(buffer, static_cast<std::size_t>(length));
    target = leadsTo.starts_with('/') || target.find('/') == std::string::npos
                 ? leadsTo
                 : FolderOf(target) + "/" + leadsTo;
  }
}

// Writing refused by the file, its folder or its medium: to the user, a write-protected disk.
bool RefusesWriting(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

void FailSave(RecordFile::State& file, int error) {
  if (RefusesWriting(error)) {
    Fail(file, io_error::kWriteProtected, Cause(error));
  } else {
    errno = error;
    FailWithErrno(file);
  }
}

// A name for the new file beside the target that no other save uses.
std::string ScratchName(const std::string& target) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name = target + kNewSuffix + ".";
  for (std::size_t k = 0; k < kScratchLetters; ++k) name += kLetters[random() % kLetters.size()];
  return name;
}

// Makes the new file beside the target under a name of its own, exclusively and never through a
// link: whatever stands at a name taken is left alone, and another name is tried.
int MakeReplacement(RecordFile::State& file, std::string& path, mode_t mode) {
  constexpr int kNamesTried = 100;
  int fd = -1;
  for (int k = 0; k < kNamesTried && fd < 0; ++k) {
    path = ScratchName(file.target);
    fd = file.calls->Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  return fd;
}

// Opens the new file beside the target with the old file's permissions (or the usual ones where
// there is no old file); -1 on failure, with errno set.
int OpenReplacement(RecordFile::State& file, int oldFd, std::string& path) {
  // Private until it has the old file's permissions; without an old file, the usual ones.
  const int fd = MakeReplacement(file, path, oldFd < 0 ? 0666 : 0600);
  if (fd < 0) return -1;
  struct stat old {};
  const bool modeSet = oldFd < 0 || (file.calls->FileStatus(oldFd, &old) == 0 &&
                                     file.calls->ChangeMode(fd, old.st_mode & 07777) == 0);
  if (!modeSet) {
    const int error = errno;
    file.calls->Close(fd);
    file.calls->Unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// Whether a name in the target's folder is one that a save gives its new file.
bool IsScratchName(std::string_view name, std::string_view base) {
  const std::string prefix = std::string(base) + kNewSuffix;
  if (!name.starts_with(prefix)) return false;
  const std::string_view rest = name.substr(prefix.size());
  return rest.empty() || (rest.size() == kScratchLetters + 1 && rest.front() == '.');
}

// With the lock held no other save has a new file, so any there is one that a killed save left:
// removed where it is a regular file of ours, anything else left alone.
void RemoveStaleReplacements(RecordFile::State& file) {
  const std::string folder = FolderOf(file.target);
  const auto slash = file.target.rfind('/');
  const std::string base = slash == std::string::npos ? file.target : file.target.substr(slash + 1);
  std::vector<std::string> names;
  if (file.calls->ListFolder(folder.c_str(), names) != 0) return;
  for (const std::string& name : names) {
    if (!IsScratchName(name, base)) continue;
    const std::string path = slash == std::string::npos ? name : folder + "/" + name;
    struct stat stale {};
    if (file.calls->LinkStatus(path.c_str(), &stale) == 0 && S_ISREG(stale.st_mode) &&
        stale.st_uid == ::geteuid()) {
      file.calls->Unlink(path.c_str());
    }
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the target's name still leads to the file opened.
bool StillNamed(RecordFile::State& file, const struct stat& opened) {
  struct stat named {};
  return file.calls->PathStatus(file.target.c_str(), &named) == 0 && SameFile(named, opened);
}

enum class LockWait { kHeld, kReplaced, kGivenUp };

// Waits, without spinning, while another process holds the file's lock. A save that ends puts a
// new file at the name, and the wait starts again on that one: only a holder that lets no save
// through for the whole wait is given up. A file system without locks saves unlocked: each save
// still has a new file of its own.
LockWait WaitForLock(RecordFile::State& file, int fd, const struct stat& opened) {
  for (int waited = 0;; waited += kLockPollMs) {
    if (file.calls->Lock(fd) == 0 || errno != EWOULDBLOCK) return LockWait::kHeld;
    if (waited >= kLockWaitMs) return LockWait::kGivenUp;
    file.calls->Poll(nullptr, 0, kLockPollMs);
    if (!StillNamed(file, opened)) return LockWait::kReplaced;
  }
}

// Opens the old file for writing, its lock held: one save at a time, by any number of processes.
// A save that ended meanwhile has put a new file at the name and left the lock on the old one,
// so the name is looked at again once the lock is held. -1 with errno set.
int OpenLocked(RecordFile::State& file) {
  // Each new try follows a save that ended, so this bounds only a storm of them.
  constexpr int kTries = 1000;
  for (int tries = 0; tries < kTries; ++tries) {
    const int fd = file.calls->Open(file.target.c_str(), O_RDWR, 0);
    if (fd < 0) return -1;
    struct stat opened {};
    if (file.calls->FileStatus(fd, &opened) != 0) {
      const int error = errno;
      file.calls->Close(fd);
      errno = error;
      return -1;
    }
    const LockWait wait = WaitForLock(file, fd, opened);
    if (wait == LockWait::kHeld && StillNamed(file, opened)) return fd;
    file.calls->Close(fd);
    if (wait == LockWait::kGivenUp) break;
  }
  errno = EWOULDBLOCK;
  return -1;
}

// The bytes from `start` to `end` of one file into the same place of the other, a bounded
// piece at a time. False with errno set.
bool CopyRange(SystemCalls& calls, int from, int to, off_t start, off_t end) {
  constexpr std::size_t kPiece = 16384;
  std::vector<uint8_t> piece(kPiece);
  if (calls.Seek(from, start) < 0 || calls.Seek(to, start) < 0) return false;
  for (off_t at = start; at < end;) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - at, kPiece));
    const ssize_t got = calls.Read(from, piece.data(), wanted);
    if (got < 0) return false;
    if (got == 0) return true;  // cut short meanwhile: the new file keeps the old length
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      const ssize_t n = calls.Write(to, piece.data() + done, static_cast<std::size_t>(got) - done);
      if (n < 0) return false;
      if (n == 0) {
        errno = ENOSPC;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    at += got;
  }
  return true;
}

// The old file's bytes into the new one, its holes left holes (a sparse file of gigabytes copies
// in the time of its data): the records written next go over them, and whatever the old file
// holds past those stays. False with errno set.
bool CopyContents(SystemCalls& calls, int from, int to) {
  struct stat old {};
  if (calls.FileStatus(from, &old) != 0 || calls.Truncate(to, old.st_size) != 0) return false;
  for (off_t start = 0;;) {
    start = calls.SeekData(from, start);
    if (start < 0) return errno == ENXIO;  // no data past here
    if (start >= old.st_size) return true;
    const off_t end = calls.SeekHole(from, start);
    if (end < 0 || !CopyRange(calls, from, to, start, std::min<off_t>(end, old.st_size))) {
      return false;
    }
    start = end;
  }
}

// Fills the buffer from the file at its position, in one call where the file gives it all: the
// number of bytes read, or -1 with errno set.
ssize_t ReadFully(RecordFile::State& file, std::span<uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        file.calls->ReadAt(file.fd, buffer.data() + done, buffer.size() - done,
                           static_cast<off_t>(file.position + static_cast<int64_t>(done)));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The file's position is kept here, so every write goes to it explicitly.
bool SeekTo(RecordFile::State& file) {
  return file.calls->Seek(file.fd, static_cast<off_t>(file.position)) >= 0;
}

// A short read: past the end, or into a last record that the file cuts short.
void FailShortRead(RecordFile::State& file, int64_t from, ssize_t got) {
  if (got > 0) {
    Fail(file, io_error::kDiskReadError,
         RecordAt(file, from) + " is incomplete: the file ends " + Counted(got, "byte", "bytes") +
             " into it");
    return;
  }
  struct stat status {};
  const int64_t records =
      file.calls->FileStatus(file.fd, &status) == 0 ? status.st_size / file.recordSize : 0;
  Fail(file, io_error::kDiskReadError,
       RecordAt(file, from) + " is past the end of the file (" + Count(file, records) + ")");
}

// Best effort: the rename is down once the folder is; some file systems cannot sync a folder.
void SyncFolder(RecordFile::State& file, const std::string& path) {
  const int fd = file.calls->Open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  file.calls->Sync(fd);
  file.calls->Close(fd);
}

// The new file reaches the disk before it takes the old one's name, and the rename before the
// close reports success.
void CloseReplacement(RecordFile::State& file) {
  const std::string doing = "saving";
  if (file.calls->Sync(file.fd) != 0) {
    FailWithErrno(file, doing);
    AbandonReplacement(file);
  } else if (file.calls->Close(file.fd) != 0) {
    file.fd = -1;
    FailWithErrno(file, doing);
    AbandonReplacement(file);
  } else {
    file.fd = -1;
    if (file.calls->Rename(file.replacement.c_str(), file.target.c_str()) != 0) {
      FailWithErrno(file, doing);
      AbandonReplacement(file);
    } else {
      SyncFolder(file, file.target);
    }
    file.replacement.clear();
    ReleaseLock(file);
  }
}

// Records written over the old ones, the rest of the file left as it was: nothing is cut, so
// that a failure or a kill at any point leaves every byte but the records' own.
void CloseInPlace(RecordFile::State& file) {
  const int fd = file.fd;
  file.fd = -1;
  file.inPlace = false;
  const bool done = file.calls->Sync(fd) == 0;
  if (!done) FailWithErrno(file, "saving");
  if (file.calls->Close(fd) != 0 && done) FailWithErrno(file, "saving");
}

void BindFile(RecordFile::State& file, std::string_view name) {
  AbandonReplacement(file);
  CloseDescriptor(file);
  file.clash.clear();
  file.opened = false;
  file.name = MatchIgnoringCase(file, std::string(name.substr(0, kMaxNameLength)));
}

void OpenRecords(RecordFile::State& file, uint16_t recordSize, IoCheck check) {
  // Without blocking, so that a pipe in the file's place cannot hang the open.
  OpenWith(file, recordSize, O_RDONLY | O_NONBLOCK);
  struct stat status {};
  if (file.IsOpen() && file.calls->FileStatus(file.fd, &status) != 0) {
    FailWithErrno(file);
    CloseDescriptor(file);
  } else if (file.IsOpen() && !S_ISREG(status.st_mode)) {
    Fail(file, io_error::kAccessDenied,
         S_ISDIR(status.st_mode) ? Cause(EISDIR) : "it is not a regular file");
    CloseDescriptor(file);
  }
  file.opened = file.opened || file.IsOpen();
  Check(file, check, report_location::kOpen);
}

void CreateRecords(RecordFile::State& file, uint16_t recordSize, IoCheck check) {
  OpenWith(file, recordSize, O_RDWR | O_CREAT | O_TRUNC);
  Check(file, check, report_location::kCreate);
}

// Once the old file is open and locked (or known not to be there): the new file made and the
// old one copied into it, or, where only the folder refuses new files, the old one to write in.
void OpenForReplacing(RecordFile::State& file, uint16_t recordSize, int oldFd) {
  if (oldFd >= 0) RemoveStaleReplacements(file);
  std::string path;
  const int fd = OpenReplacement(file, oldFd, path);
  if (fd >= 0) {
    if (oldFd >= 0 && !CopyContents(*file.calls, oldFd, fd)) {
      const int error = errno;
      file.calls->Close(fd);
      file.calls->Unlink(path.c_str());
      file.calls->Close(oldFd);
      FailSave(file, error);
      return;
    }
    Opened(file, fd, recordSize);
    file.replacement = path;
    file.lockFd = oldFd;
  } else if (oldFd >= 0 && RefusesWriting(errno)) {
    // Only the folder refuses new files, and the file itself can be written.
    Opened(file, oldFd, recordSize);
    file.inPlace = true;
  } else {
    const int error = errno;
    if (oldFd >= 0) file.calls->Close(oldFd);
    errno = error;
    if (error == ENOENT) {
      FailOpen(file, file.target);
    } else {
      FailSave(file, error);
    }
  }
}

void ReplaceRecords(RecordFile::State& file, uint16_t recordSize, IoCheck check) {
  AbandonReplacement(file);
  CloseDescriptor(file);
  bool found = false;
  if (!FollowLinks(*file.calls, file.name, file.target, found)) {
    FailWithErrno(file);
    Check(file, check, report_location::kCreate);
    return;
  }
  // The old file must take writes: a read-only one is refused, not replaced. Opened without
  // emptying, it also serves where no new file can be made beside it.
  const int oldFd = OpenLocked(file);
  // A file that was there and now cannot be found is a failure to retry, never a file to make
  // anew: a new one would lose what the old one holds past the records.
  if (oldFd < 0 && (errno != ENOENT || found || file.opened)) {
    FailSave(file, errno);
  } else {
    OpenForReplacing(file, recordSize, oldFd);
  }
  Check(file, check, report_location::kCreate);
}

// The buffer's size against the file's record size, for an open file.
void RequireRecordSize(const RecordFile::State& file, std::size_t size) {
  if (file.IsOpen() && size != file.recordSize) {
    throw std::logic_error(file.name + ": a buffer of " +
                           Counted(static_cast<long long>(size), "byte", "bytes") +
                           " for records of " + std::to_string(file.recordSize));
  }
}

void ReadRecordBytes(RecordFile::State& file, std::span<uint8_t> record, IoCheck check) {
  RequireRecordSize(file, record.size());
  const int64_t from = file.position;
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "reading: the file is not open");
  } else {
    const ssize_t n = ReadFully(file, record);
    if (n < 0) {
      FailWithErrno(file, "reading " + RecordAt(file, from));
    } else {
      file.position += n;
      if (static_cast<std::size_t>(n) < file.recordSize) FailShortRead(file, from, n);
    }
  }
  Check(file, check, report_location::kRead);
}

std::size_t ReadRecordsUntilEnd(RecordFile::State& file, std::span<uint8_t> records,
                                IoCheck check) {
  if (file.IsOpen() && (file.recordSize == 0 || records.size() % file.recordSize != 0)) {
    throw std::logic_error(file.name + ": a buffer of " +
                           Counted(static_cast<long long>(records.size()), "byte", "bytes") +
                           " for records of " + std::to_string(file.recordSize));
  }
  // The size first, as AtEnd asks it, then every record up to the end in one read.
  struct stat status {};
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "checking its size: the file is not open");
  } else if (file.calls->FileStatus(file.fd, &status) != 0) {
    FailWithErrno(file, "checking its size");
  }
  Check(file, check, report_location::kEnd);
  if (!file.IsOpen() || file.pendingError != 0 || file.position >= status.st_size) return 0;
  const int64_t left = status.st_size - file.position;
  const int64_t size = file.recordSize;
  const auto wanted =
      static_cast<std::size_t>(std::min<int64_t>((left + size - 1) / size * size, records.size()));
  const int64_t from = file.position;
  std::size_t whole = 0;
  if (const ssize_t n = ReadFully(file, records.first(wanted)); n < 0) {
    FailWithErrno(file, "reading " + RecordAt(file, from));
  } else {
    const auto got = static_cast<std::size_t>(n);
    whole = got / file.recordSize;
    file.position += n;
    if (got < wanted) {
      FailShortRead(file, from + static_cast<int64_t>(whole) * size,
                    static_cast<ssize_t>(got % file.recordSize));
    }
  }
  Check(file, check, report_location::kRead);
  return whole;
}

void WriteRecordBytes(RecordFile::State& file, std::span<const uint8_t> record, IoCheck check) {
  RequireRecordSize(file, record.size());
  const int64_t from = file.position;
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "writing: the file is not open");
  } else if (!SeekTo(file)) {
    FailWithErrno(file, "writing " + RecordAt(file, from));
  } else {
    const std::size_t size = record.size();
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
      if (error != 0) {
        errno = error;
        FailWithErrno(file, "writing " + RecordAt(file, from));
      } else {
        Fail(file, io_error::kDiskWriteError,
             "writing " + RecordAt(file, from) + ": the disk took only part of it");
      }
      AbandonReplacement(file);
    }
  }
  Check(file, check, report_location::kWrite);
}

void SeekRecord(RecordFile::State& file, int32_t n, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "seeking: the file is not open");
  } else if (n < 0) {
    // No record lies before the first.
    Fail(file, io_error::kDiskReadError,
         file.recordNoun + " " + std::to_string(int64_t{n} + 1) + " comes before the first");
  } else {
    file.position = static_cast<int64_t>(n) * file.recordSize;
  }
  Check(file, check, report_location::kSeek);
}

bool AtEnd(RecordFile::State& file, IoCheck check) {
  bool atEnd = true;
  struct stat status {};
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "checking its size: the file is not open");
  } else if (file.calls->FileStatus(file.fd, &status) != 0) {
    FailWithErrno(file, "checking its size");
  } else {
    atEnd = file.position >= status.st_size;
  }
  Check(file, check, report_location::kEnd);
  return atEnd;
}

void CloseRecords(RecordFile::State& file, IoCheck check) {
  if (!file.IsOpen()) {
    Fail(file, io_error::kFileNotOpen, "closing: the file is not open");
  } else if (!file.replacement.empty()) {
    CloseReplacement(file);
  } else if (file.inPlace) {
    CloseInPlace(file);
  } else {
    const int fd = file.fd;
    file.fd = -1;
    if (file.calls->Close(fd) != 0) FailWithErrno(file, "closing");
  }
  Check(file, check, report_location::kClose);
}

int TakeError(RecordFile::State& file) {
  const int code = file.pendingError;
  file.pendingError = 0;
  return code;
}

}  // namespace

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
    case EWOULDBLOCK:
      return io_error::kLockViolation;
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

RecordFile::~RecordFile() {
  AbandonReplacement(state_);
  CloseDescriptor(state_);
}

void RecordFile::NameRecords(std::string noun, std::string plural) {
  state_.recordNoun = std::move(noun);
  state_.recordsNoun = std::move(plural);
}

void RecordFile::Bind(std::string_view name) {
  BindFile(state_, name);
}

void RecordFile::OpenRecords(uint16_t recordSize, IoCheck check) {
  lector::OpenRecords(state_, recordSize, check);
}

void RecordFile::CreateRecords(uint16_t recordSize, IoCheck check) {
  lector::CreateRecords(state_, recordSize, check);
}

void RecordFile::ReplaceRecords(uint16_t recordSize, IoCheck check) {
  lector::ReplaceRecords(state_, recordSize, check);
}

void RecordFile::ReadRecordBytes(std::span<uint8_t> record, IoCheck check) {
  lector::ReadRecordBytes(state_, record, check);
}

std::size_t RecordFile::ReadRecordsUntilEnd(std::span<uint8_t> records, IoCheck check) {
  return lector::ReadRecordsUntilEnd(state_, records, check);
}

void RecordFile::WriteRecordBytes(std::span<const uint8_t> record, IoCheck check) {
  lector::WriteRecordBytes(state_, record, check);
}

void RecordFile::SeekRecord(int32_t n, IoCheck check) {
  lector::SeekRecord(state_, n, check);
}

bool RecordFile::AtEnd(IoCheck check) {
  return lector::AtEnd(state_, check);
}

void RecordFile::CloseRecords(IoCheck check) {
  lector::CloseRecords(state_, check);
}

void RecordFile::Discard() {
  AbandonReplacement(state_);
  CloseDescriptor(state_);
}

int RecordFile::LastIoError() {
  return TakeError(state_);
}

std::string RecordFile::LastIoReason() const {
  return ReasonOf(state_);
}

}  // namespace lector
