// System calls that fail on demand, for the faults this machine cannot provoke.
#pragma once

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/system_calls.h"

namespace lector::testing {

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kClose,
  kSync,
  kSeek,
  kFileStatus,
  kPathStatus,
  kLinkStatus,
  kReadLink,
  kListFolder,
  kChangeMode,
  kRename,
  kUnlink,
  kLock,
  kSeekData,
  kSeekHole,
  kTruncate
};

class FailingSystemCalls : public SystemCalls {
 public:
  // After `after` more calls of this kind succeed, the next `times` fail with the error
  // (times < 0: every call from then on). Plans for one kind of call queue up in order.
  void FailNext(Call call, int error, int times = 1, int after = 0) {
    plans_[{call, ""}].push_back({error, times, after});
  }
  // As FailNext, for the calls on one file only: by its path, or by the path it was opened
  // under. Such a plan is asked before the plans for every file. The new file of a save, whose
  // name ends in a random part ("VARIAS.DAT.new.x7Yq2B"), answers to the name without it.
  void FailNextOn(const std::string& path, Call call, int error, int times = 1, int after = 0) {
    plans_[{call, path}].push_back({error, times, after});
  }
  // Calls of this kind made so far.
  int Count(Call call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }

  // The flags of every open asked for, failed or not, in order.
  const std::vector<int>& OpenFlags() const { return openFlags_; }
  // Whether an open of this path was asked for, failed or not.
  bool Opened(const std::string& path) const {
    return std::find(openPaths_.begin(), openPaths_.end(), path) != openPaths_.end();
  }
  // Reads made so far from files opened under this path.
  int ReadsOf(const std::string& path) const {
    auto it = readsByPath_.find(path);
    return it == readsByPath_.end() ? 0 : it->second;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    openFlags_.push_back(flags);
    openPaths_.emplace_back(path);
    if (Fails(Call::kOpen, path)) return -1;
    const int fd = SystemCalls::Open(path, flags, mode);
    if (fd >= 0) pathOf_[fd] = path;
    return fd;
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    if (pathOf_.contains(fd)) ++readsByPath_[pathOf_[fd]];
    return Fails(Call::kRead, PathOf(fd)) ? -1 : SystemCalls::Read(fd, buffer, count);
  }
  // A read from an offset counts as a read, and is a seek and a read in one: a plan for either
  // fails it.
  ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (pathOf_.contains(fd)) ++readsByPath_[pathOf_[fd]];
    const std::string path = PathOf(fd);
    ++counts_[Call::kRead];
    if (Planned(Call::kSeek, path) || Planned(Call::kRead, path)) return -1;
    return SystemCalls::ReadAt(fd, buffer, count, offset);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return Fails(Call::kWrite, PathOf(fd)) ? -1 : SystemCalls::Write(fd, buffer, count);
  }
  int Close(int fd) override {
    const std::string path = PathOf(fd);
    pathOf_.erase(fd);
    // A failed close has still released the descriptor, as on Linux.
    if (Fails(Call::kClose, path)) {
      const int error = errno;
      SystemCalls::Close(fd);
      errno = error;
      return -1;
    }
    return SystemCalls::Close(fd);
  }
  int Sync(int fd) override { return Fails(Call::kSync, PathOf(fd)) ? -1 : SystemCalls::Sync(fd); }
  off_t Seek(int fd, off_t offset) override {
    return Fails(Call::kSeek, PathOf(fd)) ? -1 : SystemCalls::Seek(fd, offset);
  }
  int FileStatus(int fd, struct stat* status) override {
    return Fails(Call::kFileStatus, PathOf(fd)) ? -1 : SystemCalls::FileStatus(fd, status);
  }
  int PathStatus(const char* path, struct stat* status) override {
    return Fails(Call::kPathStatus, path) ? -1 : SystemCalls::PathStatus(path, status);
  }
  int LinkStatus(const char* path, struct stat* status) override {
    return Fails(Call::kLinkStatus, path) ? -1 : SystemCalls::LinkStatus(path, status);
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    return Fails(Call::kReadLink, path) ? -1 : SystemCalls::ReadLink(path, buffer, size);
  }
  int ListFolder(const char* path, std::vector<std::string>& names) override {
    return Fails(Call::kListFolder, path) ? -1 : SystemCalls::ListFolder(path, names);
  }
  int ChangeMode(int fd, mode_t mode) override {
    return Fails(Call::kChangeMode, PathOf(fd)) ? -1 : SystemCalls::ChangeMode(fd, mode);
  }
  int Rename(const char* from, const char* to) override {
    return Fails(Call::kRename, from) ? -1 : SystemCalls::Rename(from, to);
  }
  int Unlink(const char* path) override {
    return Fails(Call::kUnlink, path) ? -1 : SystemCalls::Unlink(path);
  }
  int Lock(int fd) override { return Fails(Call::kLock, PathOf(fd)) ? -1 : SystemCalls::Lock(fd); }
  off_t SeekData(int fd, off_t offset) override {
    return Fails(Call::kSeekData, PathOf(fd)) ? -1 : SystemCalls::SeekData(fd, offset);
  }
  off_t SeekHole(int fd, off_t offset) override {
    return Fails(Call::kSeekHole, PathOf(fd)) ? -1 : SystemCalls::SeekHole(fd, offset);
  }
  int Truncate(int fd, off_t size) override {
    return Fails(Call::kTruncate, PathOf(fd)) ? -1 : SystemCalls::Truncate(fd, size);
  }

 private:
  struct Plan {
    int error = 0;
    int times = 0;
    int after = 0;
  };
  std::string PathOf(int fd) const {
    auto it = pathOf_.find(fd);
    return it == pathOf_.end() ? std::string() : it->second;
  }
  // "VARIAS.DAT.new.x7Yq2B" to "VARIAS.DAT.new"; any other path as it is.
  static std::string WithoutRandomPart(const std::string& path) {
    constexpr std::size_t kRandom = 7;  // a dot and six letters
    const std::size_t cut = path.size() - std::min(path.size(), kRandom);
    const bool scratch = path.size() >= kRandom + 4 && path.compare(cut - 4, 5, ".new.") == 0;
    return scratch ? path.substr(0, cut) : path;
  }
  bool Fails(Call call, const std::string& path) {
    ++counts_[call];
    return Planned(call, path);
  }
  bool Planned(Call call, const std::string& path) {
    return (!path.empty() && Fails(plans_[{call, WithoutRandomPart(path)}])) ||
           Fails(plans_[{call, ""}]);
  }
  bool Fails(std::deque<Plan>& plans) {
    while (!plans.empty() && plans.front().times == 0) plans.pop_front();
    if (plans.empty()) return false;
    Plan& plan = plans.front();
    if (plan.after > 0) {
      --plan.after;
      return false;
    }
    if (plan.times > 0) --plan.times;
    errno = plan.error;
    return true;
  }
  std::map<std::pair<Call, std::string>, std::deque<Plan>> plans_;  // "" for every file
  std::map<Call, int> counts_;
  std::vector<int> openFlags_;
  std::vector<std::string> openPaths_;
  std::map<int, std::string> pathOf_;
  std::map<std::string, int> readsByPath_;
};

}  // namespace lector::testing
