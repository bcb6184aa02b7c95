// Files as they travel: in an archive or on a diskette image, read in place. Nothing is
// unpacked to disk; a file is held in memory only when asked for, and once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lector {

// What cannot be read, said for a person: a damaged, encrypted or oversized archive or image.
class PackedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most bytes one file is unpacked to: far past the largest issue (1.5 MB of pages on a
// diskette), so that a small archive that inflates without end is stopped early.
inline constexpr uint64_t kMostUnpackedBytes = uint64_t{64} << 20;
// The most files listed of one archive or image.
inline constexpr std::size_t kMostPackedFiles = 65536;

struct PackedFile {
  std::string path;  // folders separated by '/', relative, never through ".."
  uint64_t size = 0;
};

// An archive or an image, open. Its regular files are listed when it opens; their bytes come
// from Read.
class PackedFiles {
 public:
  virtual ~PackedFiles() = default;
  const std::vector<PackedFile>& Files() const { return files_; }
  // The bytes of the files at these paths, read in one pass: path -> bytes. Throws PackedError.
  virtual std::map<std::string, std::string> Read(const std::vector<std::string>& paths) = 0;

 protected:
  // Lists a file unless its path could lead outside (absolute, or through ".."), or is listed.
  void List(std::string path, uint64_t size);

  std::vector<PackedFile> files_;
};

// Writes the files (name -> bytes, in that order) as a zip archive at `path`: into a new file
// beside it, flushed to the disk, then renamed over it, so that a kill leaves the old one or
// the new one whole. The files' times are fixed, so that a build made twice is the same bytes.
// Returns "" or why not.
std::string WriteZipArchive(const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>& files);

// The path as listed: "./" and repeated slashes dropped; empty where it is absolute or goes
// through "..", which nothing follows.
std::string InnerPath(std::string_view path);

// Opens the file at `path` (or the descriptor, which is then kept open and closed at the end)
// as a diskette image, whose first sector says so, or else as an archive. Throws PackedError.
std::unique_ptr<PackedFiles> OpenPackedFiles(const std::string& path);
std::unique_ptr<PackedFiles> OpenPackedDescriptor(int fd, const std::string& shown);

// Whether the bytes are the first sector of a FAT diskette image.
bool IsFatBootSector(std::string_view sector);

// A descriptor closed with its holder.
class HeldDescriptor {
 public:
  explicit HeldDescriptor(int fd) : fd_(fd) {}
  ~HeldDescriptor();
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The readers beneath OpenPackedDescriptor; each takes the descriptor.
std::unique_ptr<PackedFiles> OpenFatImage(int fd, const std::string& shown);
std::unique_ptr<PackedFiles> OpenArchive(int fd, const std::string& shown);

}  // namespace lector
