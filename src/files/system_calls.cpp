/*
 * Makes the seam's calls on the machine, most of them through Repeated, a loop that tries again
 * after -1 with EINTR. Two variables steer it: the ending signal, one for the whole process, cuts
 * the retries short, and a count kept per thread makes tries fail without reaching the system.
 * Close, ListFolder, Poll and MonotonicUs go round the loop, and Close alone of these heeds the
 * count.
 */
#include "files/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace lector {

namespace {

volatile sig_atomic_t gEndingSignal = 0;
thread_local int gInterruptions = 0;

// Whether a test has this try interrupted.
bool TakeInterruption() {
  if (gInterruptions == 0) return false;
  // A negative count is not lowered, so it lasts until InterruptCalls sets another.
  if (gInterruptions > 0) --gInterruptions;
  errno = EINTR;
  return true;
}

// The call, tried again while a signal interrupts it, within the bounds told in the header.
template <typename Attempt>
auto Repeated(Attempt attempt) {
  for (int tries = 1;; ++tries) {
    using Result = decltype(attempt());
    // A made-up interruption takes the place of the call, so the file is untouched by that try.
    const Result result = TakeInterruption() ? Result{-1} : attempt();
    // errno counts only after -1, since a call that succeeds may leave an old value in it. Tries 1
    // to 199 go round again on EINTR and the 200th is returned as it is; once an ending signal is
    // noted, the next EINTR is returned.
    if (result != -1 || errno != EINTR || tries >= kMostInterruptedTries || gEndingSignal != 0) {
      return result;
    }
  }
}

}  // namespace

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
  return Repeated([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

ssize_t SystemCalls::Read(int fd, void* buffer, std::size_t count) {
  return Repeated([&] { return ::read(fd, buffer, count); });
}

ssize_t SystemCalls::ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
  return Repeated([&] { return ::pread(fd, buffer, count, offset); });
}

ssize_t SystemCalls::Write(int fd, const void* buffer, std::size_t count) {
  return Repeated([&] { return ::write(fd, buffer, count); });
}

// A close interrupted by a signal has still released the descriptor: it is done, and is not
// repeated.
int SystemCalls::Close(int fd) {
  // The real close still runs after a made-up interruption, or the descriptor would leak behind a
  // result of 0.
  const bool interrupted = TakeInterruption();
  const int closed = ::close(fd);
  return interrupted || (closed != 0 && errno == EINTR) ? 0 : closed;
}
int SystemCalls::Sync(int fd) {
  return Repeated([&] { return ::fsync(fd); });
}
off_t SystemCalls::Seek(int fd, off_t offset) {
  return Repeated([&] { return ::lseek(fd, offset, SEEK_SET); });
}
int SystemCalls::FileStatus(int fd, struct stat* status) {
  return Repeated([&] { return ::fstat(fd, status); });
}
int SystemCalls::PathStatus(const char* path, struct stat* status) {
  return Repeated([&] { return ::stat(path, status); });
}
int SystemCalls::LinkStatus(const char* path, struct stat* status) {
  return Repeated([&] { return ::lstat(path, status); });
}
ssize_t SystemCalls::ReadLink(const char* path, char* buffer, std::size_t size) {
  return Repeated([&] { return ::readlink(path, buffer, size); });
}

int SystemCalls::ListFolder(const char* path, std::vector<std::string>& names) {
  DIR* folder = ::opendir(path);
  if (folder == nullptr) return -1;
  // Cleared only once the folder is open: a failed open leaves the caller's list as it was, a
  // later failure leaves the names read so far.
  names.clear();
  // readdir gives null both at the end and on failure; only an errno cleared beforehand tells them
  // apart.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(folder);
  // closedir may change errno, so the reason is put back for the caller.
  errno = error;
  return error == 0 ? 0 : -1;
}
int SystemCalls::ChangeMode(int fd, mode_t mode) {
  return Repeated([&] { return ::fchmod(fd, mode); });
}
int SystemCalls::Rename(const char* from, const char* to) {
  return Repeated([&] { return std::rename(from, to); });
}
int SystemCalls::Unlink(const char* path) {
  return Repeated([&] { return ::unlink(path); });
}

int SystemCalls::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
int64_t SystemCalls::MonotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the multiplication, which a 32-bit time_t could overflow. 2 s and 5999 ns give
  // 2000005.
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int SystemCalls::Lock(int fd) {
  return Repeated([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
off_t SystemCalls::SeekData(int fd, off_t offset) {
  return Repeated([&] { return ::lseek(fd, offset, SEEK_DATA); });
}
off_t SystemCalls::SeekHole(int fd, off_t offset) {
  return Repeated([&] { return ::lseek(fd, offset, SEEK_HOLE); });
}
#else
// Where holes cannot be found (the browser's file system), the whole file is data.
off_t SystemCalls::SeekData(int fd, off_t offset) {
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return -1;
  if (offset < end) return offset;
  // As SEEK_DATA does at the end: in a file of 100 bytes, offset 40 gives 40 and offset 100 gives
  // ENXIO.
  errno = ENXIO;
  return -1;
}
off_t SystemCalls::SeekHole(int fd, off_t) {
  return ::lseek(fd, 0, SEEK_END);
}
#endif
int SystemCalls::Truncate(int fd, off_t size) {
  return Repeated([&] { return ::ftruncate(fd, size); });
}

SystemCalls& PosixSystemCalls() {
  // Built at first use, so it is ready even for objects constructed before main.
  static SystemCalls calls;
  return calls;
}

void NoteEndingSignal(int signal) {
  if (gEndingSignal == 0) gEndingSignal = signal;
}
int EndingSignal() {
  return gEndingSignal;
}
void ForgetEndingSignal() {
  gEndingSignal = 0;
}
int InterruptCalls(int count) {
  const int left = gInterruptions;
  gInterruptions = count;
  return left;
}

}  // namespace lector
