// The system calls beneath the record files and the terminal, behind a seam: tests put in a
// version that fails the next calls with a chosen error, for faults this machine cannot provoke
// (a write-protected diskette, a drive that is not ready, a file refused to root), or one whose
// clock moves only when the terminal waits.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lector {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  // Each returns what the POSIX call returns and sets errno as it does.
  // A call that a signal interrupts is repeated (see kMostInterruptedTries), all but Close: an
  // interrupted close has released the descriptor all the same, and counts as done.
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t count);
  // pread: from `offset` of the file, the file's own position left as it is.
  virtual ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual int Close(int fd);
  virtual int Sync(int fd);
  virtual off_t Seek(int fd, off_t offset);  // from the start of the file
  virtual int FileStatus(int fd, struct stat* status);
  virtual int PathStatus(const char* path, struct stat* status);
  // As PathStatus, but of a symbolic link itself.
  virtual int LinkStatus(const char* path, struct stat* status);
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
  // The names in a folder, "." and ".." left out; 0, or -1 with errno set.
  virtual int ListFolder(const char* path, std::vector<std::string>& names);
  virtual int ChangeMode(int fd, mode_t mode);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // The waits and the clock of the terminal: poll as it is (an interrupted one is not
  // repeated), and microseconds of a clock that never goes back.
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
  virtual int64_t MonotonicUs();
  // An exclusive advisory lock (flock) that does not wait: -1 with EWOULDBLOCK while another
  // open file holds it. It goes with the last close of the file.
  virtual int Lock(int fd);
  // lseek with SEEK_DATA and SEEK_HOLE: where the next data or hole starts, from `offset`.
  virtual off_t SeekData(int fd, off_t offset);
  virtual off_t SeekHole(int fd, off_t offset);
  virtual int Truncate(int fd, off_t size);
};

// The machine's own calls; holds no state.
SystemCalls& PosixSystemCalls();

// A stream of signals must not hold a call for ever: after this many interrupted tries, or
// after the first once a signal that ends the run has come, the call fails with EINTR, and its
// caller gives up as on any other error.
inline constexpr int kMostInterruptedTries = 200;
// The signal that ends the run, noted by its handler (async-signal-safe: the first one is
// kept); 0 while none has come. Forgotten when a new run takes the terminal.
void NoteEndingSignal(int signal);
int EndingSignal();
void ForgetEndingSignal();
// For tests: the next `count` tries of this thread's calls fail as a signal would have
// interrupted them (count < 0: every try). Returns how many of those asked before were left.
int InterruptCalls(int count);

}  // namespace lector
