/*
 * Answers file calls from a map of names to bytes, in place of a disk. Open adds a slot to open_
 * and returns a number made from its index; the calls that read, seek or ask the status of a
 * descriptor go back through Find to that slot, which holds the bytes and the position. Calls that
 * would change the folder fail with EROFS. Failures are told as the system tells them, by -1 and
 * errno.
 */
#include "files/memory_folder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lector {
namespace {

// Far above the descriptors the process has, so that one never passes for the other.
constexpr int kFirstDescriptor = 1 << 24;

int Refused(int error) {
  errno = error;
  return -1;
}

void StatusOf(const std::string* bytes, std::size_t index, struct stat* status) {
  *status = {};
  // No write bits, in keeping with the refusal to open for writing.
  status->st_mode = bytes != nullptr ? S_IFREG | 0444 : S_IFDIR | 0555;
  status->st_size = bytes != nullptr ? static_cast<off_t>(bytes->size()) : 0;
  status->st_ino = static_cast<ino_t>(index + 1);
  status->st_nlink = 1;
}

}  // namespace

MemoryFolderCalls::MemoryFolderCalls(std::map<std::string, std::string> files)
    : files_(std::move(files)) {}

const std::string* MemoryFolderCalls::Named(const char* path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

MemoryFolderCalls::OpenFile* MemoryFolderCalls::Find(int fd) {
  // Taken as long, so that a large negative descriptor does not overflow the subtraction where
  // long is wider than int.
  const long index = long{fd} - kFirstDescriptor;
  if (index < 0 || index >= std::ssize(open_) || open_[index].bytes == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return &open_[static_cast<std::size_t>(index)];
}

int MemoryFolderCalls::Open(const char* path, int flags, mode_t) {
  const std::string* bytes = Named(path);
  // Tested before the missing name is, so creating a new file gives EROFS and not ENOENT.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) return Refused(EROFS);
  if (std::strcmp(path, ".") == 0) return Refused(EISDIR);
  if (bytes == nullptr) return Refused(ENOENT);
  // Slots are only added, never used again, so a closed descriptor stays invalid and cannot come
  // to mean another file. The pointer into files_ holds as long as the map is left unchanged.
  open_.push_back({bytes, 0});
  return kFirstDescriptor + static_cast<int>(open_.size() - 1);
}

ssize_t MemoryFolderCalls::Read(int fd, void* buffer, std::size_t count) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -1;
  const auto size = static_cast<off_t>(file->bytes->size());
  // What is left, at most `count`: 10 bytes at position 8 with 4 asked give 2. A position past the
  // end makes the rest negative, and the clamp turns that into 0, end of file.
  const auto got = static_cast<std::size_t>(
      std::clamp<off_t>(size - file->position, 0, static_cast<off_t>(count)));
  if (got > 0) std::memcpy(buffer, file->bytes->data() + file->position, got);
  file->position += static_cast<off_t>(got);
  return static_cast<ssize_t>(got);
}

ssize_t MemoryFolderCalls::ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -1;
  if (offset < 0) return Refused(EINVAL);
  const off_t position = file->position;
  // Borrows the file's position for Read and puts it back after, since a read at an offset must
  // not move it.
  file->position = offset;
  const ssize_t got = Read(fd, buffer, count);
  file->position = position;
  return got;
}

ssize_t MemoryFolderCalls::Write(int fd, const void*, std::size_t) {
  // Even an open descriptor gets EBADF, as write gives for one opened only for reading.
  return Find(fd) == nullptr ? -1 : Refused(EBADF);
}

int MemoryFolderCalls::Close(int fd) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -1;
  // A null pointer marks the slot closed; Find then refuses it, so a second Close fails with
  // EBADF.
  file->bytes = nullptr;
  return 0;
}

int MemoryFolderCalls::Sync(int fd) {
  return Find(fd) == nullptr ? -1 : 0;
}

off_t MemoryFolderCalls::Seek(int fd, off_t offset) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -1;
  if (offset < 0) return Refused(EINVAL);
  file->position = offset;
  return offset;
}

int MemoryFolderCalls::FileStatus(int fd, struct stat* status) {
  OpenFile* file = Find(fd);
  if (file == nullptr) return -1;
  StatusOf(file->bytes, static_cast<std::size_t>(fd - kFirstDescriptor), status);
  return 0;
}

int MemoryFolderCalls::PathStatus(const char* path, struct stat* status) {
  if (std::strcmp(path, ".") == 0) {
    // One past the last file's index, so the folder's inode number differs from those given to the
    // files below.
    StatusOf(nullptr, files_.size(), status);
    return 0;
  }
  const auto found = files_.find(path);
  if (found == files_.end()) return Refused(ENOENT);
  StatusOf(&found->second, static_cast<std::size_t>(std::distance(files_.begin(), found)), status);
  return 0;
}

int MemoryFolderCalls::LinkStatus(const char* path, struct stat* status) {
  return PathStatus(path, status);
}

ssize_t MemoryFolderCalls::ReadLink(const char* path, char*, std::size_t) {
  // EINVAL is what readlink gives for a file that is no link, and there are no links here.
  return Refused(Named(path) != nullptr ? EINVAL : ENOENT);
}

int MemoryFolderCalls::ListFolder(const char* path, std::vector<std::string>& names) {
  if (std::strcmp(path, ".") != 0 && std::strcmp(path, "./") != 0) return Refused(ENOENT);
  names.clear();
  for (const auto& file : files_) names.push_back(file.first);
  return 0;
}

int MemoryFolderCalls::ChangeMode(int, mode_t) {
  return Refused(EROFS);
}

int MemoryFolderCalls::Rename(const char*, const char*) {
  return Refused(EROFS);
}

int MemoryFolderCalls::Unlink(const char*) {
  return Refused(EROFS);
}

int MemoryFolderCalls::Lock(int fd) {
  // Nothing is recorded: an open descriptor is enough to be granted the lock, even twice.
  return Find(fd) == nullptr ? -1 : 0;
}

off_t MemoryFolderCalls::SeekData(int fd, off_t offset) {
  return Seek(fd, offset);
}

off_t MemoryFolderCalls::SeekHole(int fd, off_t) {
  OpenFile* file = Find(fd);
  // The bytes have no gaps, so the first hole is the one that counts as lying at the end of a
  // file.
  return file == nullptr ? -1 : static_cast<off_t>(file->bytes->size());
}

int MemoryFolderCalls::Truncate(int, off_t) {
  return Refused(EROFS);
}

}  // namespace lector
