// Zip archives written through libarchive, for zine build -o. Apart from the readers, so that
// the reader, which writes no archive, links none of libarchive's writers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/packed_files.h"

#ifdef LECTOR_WITH_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#endif

namespace lector {

#ifdef LECTOR_WITH_ARCHIVES
namespace {

// 1990-01-01, a time a zip's DOS dates hold.
constexpr time_t kZipTime = 631152000;

// The archive's files written into the descriptor; "" or libarchive's reason.
std::string WriteZip(int fd, const std::vector<std::pair<std::string, std::string>>& files) {
  archive* out = archive_write_new();
  if (out == nullptr) return "out of memory";
  std::string failure;
  const auto check = [&](int status) {
    if (status < ARCHIVE_WARN && failure.empty()) {
      const char* text = archive_error_string(out);
      failure = text != nullptr ? text : "it cannot be written";
    }
  };
  check(archive_write_set_format_zip(out));
  check(archive_write_open_fd(out, fd));
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, kZipTime, 0);
    check(archive_write_header(out, entry));
    if (archive_write_data(out, bytes.data(), bytes.size()) < 0) check(ARCHIVE_FATAL);
    archive_entry_free(entry);
  }
  check(archive_write_close(out));
  archive_write_free(out);
  return failure;
}

}  // namespace

std::string WriteZipArchive(const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>& files) {
  // Its own for this process: two builds at once never share one, and what a killed build left
  // stops no later one.
  const std::string scratch = path + "." + std::to_string(::getpid()) + ".new";
  const int fd =
      ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return scratch + ": " + std::strerror(errno);
  std::string failure = WriteZip(fd, files);
  if (failure.empty() && ::fsync(fd) != 0) failure = std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty() && ::rename(scratch.c_str(), path.c_str()) != 0) {
    failure = std::strerror(errno);
  }
  if (failure.empty()) return {};
  ::unlink(scratch.c_str());
  return path + ": " + failure;
}

#else

std::string WriteZipArchive(const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>&) {
  return path + ": this zine was built without libarchive, so it writes no archive";
}

#endif

}  // namespace lector
