/*
 * Keeps a page number for an issue in a small text file named by a hash of the issue's contents.
 * MarkKey makes the name, StoredMark reads the number back and StoreMark replaces it. Saving takes
 * the store's lock, writes a scratch file and renames it over the old mark; reading takes no lock,
 * since the rename shows it either the old file or the new one.
 */
#include "files/mark_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "files/packed_files.h"
#include "files/whole_file.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// A save waits this long for another process's save to finish.
constexpr int kLockTries = 50;
constexpr long kLockPauseNs = 20'000'000;

uint64_t Hashed(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * kFnvPrime;
  return hash;
}

fs::path MarkPath(const fs::path& folder, const std::string& key) {
  return folder / (key + ".mark");
}

// Reads errno, so it must be called before anything else can change it.
std::string Failed(const std::string& doing, const fs::path& path) {
  return doing + " " + path.string() + ": " + std::strerror(errno);
}

// The store's folder, made where missing (for this user alone), and its lock held.
std::string LockStore(const fs::path& folder, int& lock) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return "cannot make " + folder.string() + ": " + error.message();
  ::chmod(folder.c_str(), 0700);
  const fs::path lockPath = folder / "lock";
  lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return Failed("cannot open", lockPath);
  for (int tries = 0; ::flock(lock, LOCK_EX | LOCK_NB) != 0; ++tries) {
    // Only a lock held elsewhere is worth waiting for; another error ends at once. Fifty pauses of
    // 20 ms make about a second.
    if (errno != EWOULDBLOCK || tries == kLockTries) return Failed("cannot lock", lockPath);
    const timespec pause{0, kLockPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  return {};
}

}  // namespace

fs::path MarkStoreFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative path is passed over, as it would move the store with the current directory.
  if (state != nullptr && state[0] == '/') return fs::path(state) / "lector";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".local/state/lector";
  return {};
}

std::string MarkKey(const std::vector<std::string_view>& files) {
  uint64_t hash = kFnvBasis;
  for (const std::string_view file : files) {
    // The size in front keeps the file borders in the hash: "ab", "c" goes in as 2:ab1:c, but "a",
    // "bc" as 1:a2:bc.
    hash = Hashed(Hashed(hash, std::to_string(file.size()) + ":"), file);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (std::size_t k = 0; k < key.size(); ++k) key[k] = kDigits[(hash >> (60 - 4 * k)) & 0xF];
  return key;
}

std::optional<int16_t> StoredMark(const fs::path& folder, const std::string& key) {
  if (folder.empty()) return std::nullopt;
  std::string text;
  if (ReadFile(MarkPath(folder, key).c_str(), text) != 0) return std::nullopt;
  int16_t page = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, page);
  // Takes a number from 0 to 32767 and one newline, nothing more: "12" without its newline is
  // refused, and so is "40000", which from_chars finds out of range.
  if (error != std::errc() || page < 0 ||
      std::string_view(next, static_cast<std::size_t>(end - next)) != "\n")
    return std::nullopt;
  return page;
}

std::string StoreMark(const fs::path& folder, const std::string& key, int16_t page) {
  if (folder.empty()) return "neither XDG_STATE_HOME nor HOME says where to keep it";
  int lockFd = -1;
  const std::string failure = LockStore(folder, lockFd);
  // Taken over before the failure is looked at, since LockStore can fail with the lock file
  // already open.
  const HeldDescriptor lock(lockFd);
  if (!failure.empty()) return failure;
  const fs::path path = MarkPath(folder, key);
  // One save at a time holds the lock, so a fixed scratch name is the saver's own.
  const fs::path scratch = folder / (key + ".new");
  ::unlink(scratch.c_str());
  const int error = WriteFile(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                              std::to_string(page) + "\n", true);
  if (error != 0) {
    errno = error;
    return Failed("cannot write", scratch);
  }
  if (::rename(scratch.c_str(), path.c_str()) != 0) {
    // Worded before the unlink, which may change errno.
    const std::string unrenamed = Failed("cannot rename over", path);
    ::unlink(scratch.c_str());
    return unrenamed;
  }
  const HeldDescriptor store(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Flushes the folder, which holds the rename itself. The mark is already in place, so a failure
  // here is not reported.
  if (store.Get() >= 0) ::fsync(store.Get());
  return {};
}

}  // namespace lector
