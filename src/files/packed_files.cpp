/*
 * Opens an archive or diskette image and filters the paths listed from it. OpenPackedFiles hands
 * its descriptor to OpenPackedDescriptor, which reads the first 512 bytes to pick the reader that
 * takes it over. List keeps paths as InnerPath cleans them.
 */
#include "files/packed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lector {

HeldDescriptor::~HeldDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void PackedFiles::List(std::string path, uint64_t size) {
  path = InnerPath(path);
  if (path.empty()) return;
  const bool listed = std::any_of(files_.begin(), files_.end(),
                                  [&path](const PackedFile& file) { return file.path == path; });
  if (listed) return;
  // Comes after the duplicate test, so a repeated path is ignored even when the list is full.
  if (files_.size() >= kMostPackedFiles) {
    throw PackedError("it holds more than " + std::to_string(kMostPackedFiles) + " files");
  }
  files_.push_back({std::move(path), size});
}

std::string InnerPath(std::string_view path) {
  if (path.starts_with('/')) return {};
  std::string inner;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Refused, not resolved: "a/../b" gives empty, while "./a//b/" gives "a/b".
    if (part == "..") return {};
    if (part.empty() || part == ".") continue;
    if (!inner.empty()) inner += '/';
    inner += part;
  }
  return inner;
}

std::unique_ptr<PackedFiles> OpenPackedFiles(const std::string& path) {
  // O_NONBLOCK keeps a pipe with no writer from hanging the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw PackedError(path + ": " + std::strerror(errno));
  return OpenPackedDescriptor(fd, path);
}

std::unique_ptr<PackedFiles> OpenPackedDescriptor(int fd, const std::string& shown) {
  std::string sector(512, '\0');
  // pread leaves the descriptor's offset unmoved for the reader.
  const ssize_t got = ::pread(fd, sector.data(), sector.size(), 0);
  if (got < 0) {
    // Closes during unwinding, after errno has gone into the message.
    const HeldDescriptor closed(fd);
    throw PackedError(shown + ": " + std::strerror(errno));
  }
  sector.resize(static_cast<std::size_t>(got));
  if (IsFatBootSector(sector)) return OpenFatImage(fd, shown);
  return OpenArchive(fd, shown);
}

}  // namespace lector
