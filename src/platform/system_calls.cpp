/*
 * Passes file operations on to the operating system; open, read and write are repeated for as long
 * as a signal interrupts them, so callers never see EINTR from those three. Results and errno
 * otherwise come back unchanged, so a caller still has to handle failures and short reads or
 * writes.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lector {

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
  int fd;
  // O_CLOEXEC joins the caller's flags, so a program started through exec does not inherit the
  // descriptor.
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t SystemCalls::Read(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do n = ::read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t SystemCalls::Write(int fd, const void* buffer, std::size_t count) {
  ssize_t n;
  do n = ::write(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

// A close interrupted by a signal has still released the descriptor, so it is not repeated.
int SystemCalls::Close(int fd) {
  return ::close(fd);
}
int SystemCalls::Sync(int fd) {
  return ::fsync(fd);
}
int SystemCalls::Truncate(int fd) {
  return ::ftruncate(fd, 0);
}
int SystemCalls::FileStatus(int fd, struct stat* status) {
  return ::fstat(fd, status);
}
int SystemCalls::PathStatus(const char* path, struct stat* status) {
  return ::stat(path, status);
}
int SystemCalls::ChangeMode(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int SystemCalls::Rename(const char* from, const char* to) {
  return std::rename(from, to);
}
int SystemCalls::Unlink(const char* path) {
  return ::unlink(path);
}

SystemCalls& PosixSystemCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace lector
