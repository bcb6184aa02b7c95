/*
 * Moves whole contents between memory and a descriptor in loops that outlast short and interrupted
 * calls; the two functions that take a path open and close around them.
 */
#include "files/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lector {

int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // After a short write the next try starts at the first byte not yet taken: 4 of 10 written
    // leaves 6, from offset 4.
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // Appended, so what the caller's string held stays in front, and a failure keeps the part
    // already read.
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

int WriteFile(const char* path, int flags, std::string_view bytes, bool sync) {
  const int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int code = WriteAll(fd, bytes);
  if (code == 0 && sync && ::fsync(fd) != 0) code = errno;
  // A full disk can show only at the close (NFS, quotas).
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

int ReadFile(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int code = ReadAll(fd, bytes);
  ::close(fd);
  return code;
}

}  // namespace lector
