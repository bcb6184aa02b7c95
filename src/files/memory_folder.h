// A folder held in memory as the current directory of record files: the files of an issue
// taken from an archive or image, read as from a disk that refuses writing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "files/system_calls.h"

namespace lector {

class MemoryFolderCalls : public SystemCalls {
 public:
  // Names (without folders) -> bytes.
  explicit MemoryFolderCalls(std::map<std::string, std::string> files);

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) override;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override;
  int Close(int fd) override;
  int Sync(int fd) override;
  off_t Seek(int fd, off_t offset) override;
  int FileStatus(int fd, struct stat* status) override;
  int PathStatus(const char* path, struct stat* status) override;
  int LinkStatus(const char* path, struct stat* status) override;
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override;
  int ListFolder(const char* path, std::vector<std::string>& names) override;
  int ChangeMode(int fd, mode_t mode) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Lock(int fd) override;
  off_t SeekData(int fd, off_t offset) override;
  off_t SeekHole(int fd, off_t offset) override;
  int Truncate(int fd, off_t size) override;

  const std::map<std::string, std::string>& Files() const { return files_; }

 private:
  struct OpenFile {
    const std::string* bytes = nullptr;  // null once closed
    off_t position = 0;
  };
  OpenFile* Find(int fd);
  const std::string* Named(const char* path) const;

  std::map<std::string, std::string> files_;
  std::vector<OpenFile> open_;
};

}  // namespace lector
