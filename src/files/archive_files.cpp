// Archives through libarchive: every format and compression it reads (zip, lha/lzh, rar, 7z,
// cab, tar...). A build without it says so where an archive is opened.
#include <unistd.h>

#include <algorithm>

#include "files/packed_files.h"

#ifdef LECTOR_WITH_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#endif

namespace lector {

#ifdef LECTOR_WITH_ARCHIVES
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

// The formats and compressions read: every one libarchive has that needs no library beyond
// zlib, bzip2, xz, zstd and nettle, so that the reader links it statically (xar, which needs
// libxml2, and lz4 are left out).
void Support(archive* in) {
  archive_read_support_filter_gzip(in);
  archive_read_support_filter_bzip2(in);
  archive_read_support_filter_xz(in);
  archive_read_support_filter_lzma(in);
  archive_read_support_filter_lzip(in);
  archive_read_support_filter_zstd(in);
  archive_read_support_filter_compress(in);
  archive_read_support_filter_uu(in);
  archive_read_support_format_zip(in);
  archive_read_support_format_lha(in);
  archive_read_support_format_rar(in);
  archive_read_support_format_rar5(in);
  archive_read_support_format_7zip(in);
  archive_read_support_format_cab(in);
  archive_read_support_format_tar(in);
  archive_read_support_format_cpio(in);
  archive_read_support_format_iso9660(in);
  archive_read_support_format_ar(in);
}

// One pass over the archive, from its start.
class ArchivePass {
 public:
  ArchivePass(int fd, const std::string& shown)
      : held_(archive_read_new(), archive_read_free), archive_(held_.get()), shown_(shown) {
    if (archive_ == nullptr) throw PackedError(shown + ": out of memory");
    Support(archive_);
    if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(archive_, fd, kBlockBytes) != 0) {
      Fail("");
    }
    opened_ = true;
  }

  // The next entry, or null at the end.
  archive_entry* Next() {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    if (status < ARCHIVE_WARN) Fail("");
    return entry;
  }

  // The entry's bytes, stopped at kMostUnpackedBytes.
  std::string Data(const std::string& path) {
    std::string bytes;
    std::string block(kBlockBytes, '\0');
    for (;;) {
      const la_ssize_t got = archive_read_data(archive_, block.data(), block.size());
      if (got == 0) return bytes;
      if (got < 0) Fail(path);
      if (bytes.size() + static_cast<std::size_t>(got) > kMostUnpackedBytes) {
        throw PackedError(shown_ + ": " + path + " unpacks to more than " +
                          std::to_string(kMostUnpackedBytes >> 20) + " MB, past any issue");
      }
      bytes.append(block.data(), static_cast<std::size_t>(got));
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& path) {
    const char* text = archive_error_string(archive_);
    const std::string reason = text != nullptr ? text : "it cannot be read";
    const std::string where = path.empty() ? shown_ : shown_ + ": " + path;
    // Only an archive that opened knows its format, which the question needs.
    if ((opened_ && archive_read_has_encrypted_entries(archive_) > 0) ||
        reason.find("ncrypt") != std::string::npos) {
      throw PackedError(where + " is encrypted, and lector reads no encrypted archive");
    }
    throw PackedError(where + ": " + reason);
  }

  // Freed also where the constructor fails.
  std::unique_ptr<archive, int (*)(archive*)> held_;
  archive* archive_;
  const std::string& shown_;
  bool opened_ = false;
};

class ArchiveFiles : public PackedFiles {
 public:
  ArchiveFiles(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {
    ArchivePass pass(fd_.Get(), shown_);
    while (archive_entry* entry = pass.Next()) {
      const char* path = archive_entry_pathname(entry);
      if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
      const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      List(path, static_cast<uint64_t>(std::max<la_int64_t>(size, 0)));
    }
  }

  std::map<std::string, std::string> Read(const std::vector<std::string>& paths) override {
    std::map<std::string, std::string> bytes;
    ArchivePass pass(fd_.Get(), shown_);
    while (bytes.size() < paths.size()) {
      archive_entry* entry = pass.Next();
      if (entry == nullptr) throw PackedError(shown_ + ": a file it listed is gone");
      const char* name = archive_entry_pathname(entry);
      const std::string path = InnerPath(name != nullptr ? name : "");
      const bool wanted = std::find(paths.begin(), paths.end(), path) != paths.end();
      if (!wanted || bytes.count(path) != 0 || archive_entry_filetype(entry) != AE_IFREG) continue;
      if (archive_entry_is_encrypted(entry) != 0) {
        throw PackedError(shown_ + ": " + path +
                          " is encrypted, and lector reads no encrypted archive");
      }
      bytes[path] = pass.Data(path);
    }
    return bytes;
  }

 private:
  HeldDescriptor fd_;
  std::string shown_;
};

}  // namespace

std::unique_ptr<PackedFiles> OpenArchive(int fd, const std::string& shown) {
  return std::make_unique<ArchiveFiles>(fd, shown);
}

#else

std::unique_ptr<PackedFiles> OpenArchive(int fd, const std::string& shown) {
  const HeldDescriptor closed(fd);
  throw PackedError(shown +
                    ": not a diskette image, and this lector was built without libarchive, "
                    "so it reads no archive");
}

#endif

}  // namespace lector
