#include "files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "files/whole_file.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

std::string Why(const fs::path& path, int code) {
  return path.string() + ": " + std::strerror(code);
}

// A stream's buffer onto a descriptor, which keeps the reason of the first failed write; what
// follows a failure is dropped.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(held_.data(), held_.data() + held_.size()); }

  // Writes out what is held; the reason of the first failure so far, 0 for none.
  int Flush() {
    if (error_ == 0)
      error_ = WriteAll(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(held_.data(), held_.data() + held_.size());
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (Flush() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() == 0 ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> held_{};
};

}  // namespace

std::string ReadWhole(const fs::path& path) {
  std::string bytes;
  if (const int code = ReadFile(path.c_str(), bytes); code != 0) throw FileError(Why(path, code));
  return bytes;
}

namespace {

// What `write` puts out, written to the descriptor through the buffer; flushed to the disk with
// `sync`, and closed where it is `owned`. 0, or the errno of the first failure.
int WriteThrough(int fd, bool owned, bool sync, const std::function<void(std::ostream&)>& write) {
  DescriptorBuffer buffer(fd);
  int code = 0;
  try {
    std::ostream out(&buffer);
    write(out);
    code = buffer.Flush();
  } catch (...) {
    if (owned) ::close(fd);
    throw;
  }
  if (code == 0 && sync && ::fsync(fd) != 0) code = errno;
  // A full disk can show only at the close (NFS, quotas).
  if (owned && ::close(fd) != 0 && code == 0) code = errno;
  return code;
}

std::function<void(std::ostream&)> Whole(std::string_view bytes) {
  return [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
}

}  // namespace

std::string WriteStreamed(const std::string& path,
                          const std::function<void(std::ostream&)>& write) {
  const bool standardOutput = path == "-";
  const std::string shown = standardOutput ? "standard output" : path;
  const int fd = standardOutput
                     ? STDOUT_FILENO
                     : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return shown + ": " + std::strerror(errno);
  const int code = WriteThrough(fd, !standardOutput, false, write);
  return code == 0 ? std::string() : shown + ": " + std::strerror(code);
}

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteStreamed(path, Whole(bytes));
}

void WriteNewFile(const fs::path& path, std::string_view bytes, bool sync) {
  WriteNewFile(path, Whole(bytes), sync);
}

void WriteNewFile(const fs::path& path, const std::function<void(std::ostream&)>& write,
                  bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError(Why(path, errno));
  if (const int code = WriteThrough(fd, true, sync, write); code != 0) {
    throw FileError(Why(path, code));
  }
}

void MoveInto(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError(Why(to, errno));
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int ExchangeEntries(const fs::path& a, const fs::path& b) {
  // The system call itself: glibc before 2.28 has no wrapper for it.
  const long done =
      ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  return done == 0 ? 0 : errno;
}

namespace {

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// Whether the name still leads to the folder open on `fd`: another process may have taken it
// away between the two.
bool StillNamed(const fs::path& path, int fd) {
  struct stat named {
  }, opened{};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

fs::path NewFolder(const fs::path& folder, std::string_view prefix) {
  std::string name = (folder / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw FileError(folder.string() + ": cannot write here: " + std::strerror(errno));
  }
  return name;
}

int OpenFolder(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool RemoveOwnEntries(const fs::path& folder,
                      const std::function<bool(const std::string&, const struct stat&)>& ours) {
  for (const std::string& name : NamesIn(folder)) {
    const fs::path path = folder / name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && ours(name, status)) {
      ::unlink(path.c_str());
    }
  }
  return ::rmdir(folder.c_str()) == 0 || errno == ENOENT;
}

LockedFolder::LockedFolder(const fs::path& folder, std::string_view prefix)
    : path_(NewFolder(folder, prefix)), fd_(OpenFolder(path_)) {
  // Until it is locked, another process may take it for one left behind and clear it.
  int code = 0;
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) code = errno;
  if (code == 0 && !StillNamed(path_, fd_)) code = ENOENT;
  if (code != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw FileError(folder.string() + ": cannot write here: " + std::strerror(code));
  }
}

LockedFolder::~LockedFolder() {
  ::close(fd_);
}

void ForEachLeftFolder(const fs::path& folder, std::string_view prefix,
                       const std::function<void(const fs::path&)>& clear) {
  for (const std::string& name : NamesIn(folder)) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const fs::path path = folder / name;
    const int fd = OpenFolder(path);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(path, fd)) clear(path);
    ::close(fd);
  }
}

ScratchFolder::ScratchFolder(const fs::path& folder, std::string_view prefix)
    : path_(NewFolder(folder, prefix)) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace lector::zine
