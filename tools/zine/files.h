// The one file unit of zine's commands: a file read or written whole ("-" for the standard
// streams where a command takes it), new files written into a scratch folder and only then
// renamed into place, and what must outlast a crash flushed to the disk.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lector::zine {

// "PATH: why".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file; throws FileError.
std::string ReadWhole(const std::filesystem::path& path);

// Writes the bytes to the file (created or truncated), or to standard output where the path is
// "-". Returns "" when all went, else "PATH: why".
std::string WriteWholeFile(const std::string& path, std::string_view bytes);
// The same for what `write` puts out, written as it comes rather than held whole.
std::string WriteStreamed(const std::string& path, const std::function<void(std::ostream&)>& write);

// Creates the file, which must not be there yet (nor a link in its place), and writes it whole;
// with `sync`, flushes it to the disk before it is closed. Throws FileError.
void WriteNewFile(const std::filesystem::path& path, std::string_view bytes, bool sync);
// The same for what `write` puts out, written as it comes rather than held whole.
void WriteNewFile(const std::filesystem::path& path,
                  const std::function<void(std::ostream&)>& write, bool sync);

// Renames `from` to `to`, which it replaces; throws FileError naming `to`.
void MoveInto(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes the folder's names to the disk, so that renames into it outlast a crash; best effort,
// as the files themselves are already there.
void SyncFolder(const std::filesystem::path& folder);

// Swaps the two entries, folders or files, in one step; 0, or the errno of the refusal (EINVAL
// or ENOSYS where the file system or the kernel cannot), both then left as they were.
int ExchangeEntries(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes the entries of `folder` that `ours` owns up to, given each name and its lstat, and
// then the folder where that emptied it. Links are never followed nor folders descended into.
// Whether the folder is gone.
bool RemoveOwnEntries(const std::filesystem::path& folder,
                      const std::function<bool(const std::string&, const struct stat&)>& ours);

// A new folder PREFIX + six letters inside `folder`, held under flock(2) while the object
// lives, so that another process tells it from one that a killed process left behind; kept
// at the end, for its maker to empty. Throws FileError "FOLDER: cannot write here: why".
class LockedFolder {
 public:
  LockedFolder(const std::filesystem::path& folder, std::string_view prefix);
  ~LockedFolder();
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_;
};

// Calls `clear` for each folder in `folder` named PREFIX + six letters that no process holds
// locked, as a killed one left it, locked for the time of the call.
void ForEachLeftFolder(const std::filesystem::path& folder, std::string_view prefix,
                       const std::function<void(const std::filesystem::path&)>& clear);

// A new folder PREFIX + six letters inside `folder`, removed with all it holds at the end.
class ScratchFolder {
 public:
  // Throws FileError "FOLDER: cannot write here: why".
  ScratchFolder(const std::filesystem::path& folder, std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace lector::zine
