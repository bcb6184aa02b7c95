// The whole reader run over an issue and keys cut from a fuzz input, with what must hold after
// every run whatever the input: the run ended through one of the reader's own ends (or ran out
// of keys), no descriptor is left open, the current directory is the one it started in (the
// fuzzer's relative paths lead from there), PANTALLA.DAT and titulos.DAT are untouched, VARIAS.DAT
// is the old file or the old file with another bookmark (the same length, every byte past the
// record kept), and nothing else is left behind.
//
// Input: PANTALLA.DAT, titulos.DAT, VARIAS.DAT and the keys, cut at fuzz::kSeparator (an empty
// piece is a missing file). The keys' first byte picks the display (odd: monochrome); then
// each byte is a key with that character, and 0 with the next byte a key without one.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/scripted_device.h"
#include "data/records.h"
#include "files/system_calls.h"
#include "fuzz/fuzz_support.h"
#include "reader/startup.h"
#include "support/scripted_run.h"

namespace lector::fuzz {

// Checks each frame as it comes instead of keeping it, and stops a reader that pauses on and
// on without ever asking for a key: that would be a wait no user can end.
class CheckingDevice : public ScriptedDevice {
 public:
  // An hour of the reader's tenth-of-a-second retries.
  static constexpr int kMostPausesWithoutKey = 36000;

  using ScriptedDevice::ScriptedDevice;
  void Present(const Frame& frame) override {
    Check(frame.cursorColumn >= 1 && frame.cursorColumn <= kScreenColumns && frame.cursorRow >= 1 &&
              frame.cursorRow <= kScreenRows,
          "cursor off the screen");
  }
  KeyPress ReadKey() override {
    pausesWithoutKey_ = 0;
    return ScriptedDevice::ReadKey();
  }
  bool KeyAvailable() override {
    pausesWithoutKey_ = 0;
    return ScriptedDevice::KeyAvailable();
  }
  void Pause(uint16_t) override {
    if (++pausesWithoutKey_ > kMostPausesWithoutKey) Fail("pauses for ever without a key");
  }
  void Beep() override {}

 private:
  int pausesWithoutKey_ = 0;
};

inline std::vector<KeyPress> KeysFrom(std::string_view bytes) {
  constexpr std::size_t kMostKeys = 4000;
  std::vector<KeyPress> keys;
  for (std::size_t i = 0; i < bytes.size() && keys.size() < kMostKeys; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte == 0 && i + 1 < bytes.size()) {
      keys.push_back(KeyPress::Extended(static_cast<uint8_t>(bytes[++i])));
    } else {
      keys.push_back(KeyPress(byte));
    }
  }
  return keys;
}

inline std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  for (int fd = 0; fd < 256; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) open.push_back(fd);
  }
  return open;
}

// One folder for the whole fuzzing session; every input fills it anew. In memory where the
// machine allows, since every run writes three files.
class IssueFolder {
 public:
  IssueFolder() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lector-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder");
    path_ = pattern;
  }
  ~IssueFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  IssueFolder(const IssueFolder&) = delete;
  IssueFolder& operator=(const IssueFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  void Fill(const std::vector<std::pair<std::string_view, std::string_view>>& files) const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : files) {
      if (bytes.empty()) continue;
      std::ofstream out(path_ / name, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }

  std::optional<std::string> Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// The calls with every relative path taken in the folder, as the reader would find its files
// had it been started there. No chdir: the fuzzer's own relative paths (corpus folders,
// artifacts) stay where the command line meant them.
class CallsInFolder : public SystemCalls {
 public:
  CallsInFolder(SystemCalls& calls, const std::filesystem::path& folder)
      : calls_(calls), folder_(folder) {}

  int Open(const char* path, int flags, mode_t mode) override {
    return calls_.Open(In(path).c_str(), flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return calls_.Read(fd, buffer, count);
  }
  ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) override {
    return calls_.ReadAt(fd, buffer, count, offset);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return calls_.Write(fd, buffer, count);
  }
  int Close(int fd) override { return calls_.Close(fd); }
  int Sync(int fd) override { return calls_.Sync(fd); }
  off_t Seek(int fd, off_t offset) override { return calls_.Seek(fd, offset); }
  int FileStatus(int fd, struct stat* status) override { return calls_.FileStatus(fd, status); }
  int PathStatus(const char* path, struct stat* status) override {
    return calls_.PathStatus(In(path).c_str(), status);
  }
  int LinkStatus(const char* path, struct stat* status) override {
    return calls_.LinkStatus(In(path).c_str(), status);
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    return calls_.ReadLink(In(path).c_str(), buffer, size);
  }
  int ListFolder(const char* path, std::vector<std::string>& names) override {
    return calls_.ListFolder(In(path).c_str(), names);
  }
  int ChangeMode(int fd, mode_t mode) override { return calls_.ChangeMode(fd, mode); }
  int Rename(const char* from, const char* to) override {
    return calls_.Rename(In(from).c_str(), In(to).c_str());
  }
  int Unlink(const char* path) override { return calls_.Unlink(In(path).c_str()); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return calls_.Poll(fds, count, timeoutMs);
  }
  int64_t MonotonicUs() override { return calls_.MonotonicUs(); }

 private:
  std::string In(const char* path) const {
    return path[0] == '/' ? std::string(path) : (folder_ / path).string();
  }

  SystemCalls& calls_;
  const std::filesystem::path& folder_;
};

struct ReaderInput {
  std::string_view pages, contents, issue, keys;
};

inline ReaderInput ReaderInputFrom(const std::vector<std::string_view>& pieces) {
  return {pieces.at(0), pieces.at(1), pieces.at(2), pieces.at(3)};
}

// Runs the reader on the input through the given system calls and checks what it left.
// strayFilesPossible: the calls were told to fail an unlink, so a scratch file may stay.
inline void RunReaderAndCheck(const IssueFolder& folder, const ReaderInput& input,
                              SystemCalls& calls, bool strayFilesPossible = false) {
  const std::vector<int> openBefore = OpenDescriptors();
  const std::filesystem::path here = std::filesystem::current_path();
  folder.Fill({{kPagesFileName, input.pages},
               {kContentsFileName, input.contents},
               {kIssueFileName, input.issue}});
  const std::vector<std::string> namesBefore = folder.Names();
  {
    const bool mono = !input.keys.empty() && (input.keys[0] & 1) != 0;
    CheckingDevice device(KeysFrom(input.keys.empty() ? input.keys : input.keys.substr(1)),
                          mono ? 7 : 3);
    CallsInFolder inFolder(calls, folder.Path());
    ReaderState state(inFolder);
    // Anything thrown but the reader's own ends escapes, and the fuzzer reports it.
    const testing::RunResult result = testing::RunReaderWith(device, state);
    Check(!result.ended || (result.status >= 0 && result.status <= 255), "exit status");
  }
  Check(OpenDescriptors() == openBefore, "a descriptor was left open");
  Check(std::filesystem::current_path() == here, "the current directory moved");

  auto same = [&](std::string_view name, std::string_view before) {
    const std::optional<std::string> after = folder.Read(name);
    return before.empty() ? !after || after->empty() : after && *after == before;
  };
  Check(same(kPagesFileName, input.pages), "PANTALLA.DAT changed");
  Check(same(kContentsFileName, input.contents), "titulos.DAT changed");
  const std::optional<std::string> issue = folder.Read(kIssueFileName);
  // Only the bookmark, the record's last two bytes, may change; the file keeps its length and
  // every byte past the record.
  constexpr std::size_t kMarkAt = kIssueRecordSize - 2;
  const bool marked =
      issue && issue->size() == input.issue.size() && input.issue.size() >= kIssueRecordSize &&
      std::string_view(*issue).substr(0, kMarkAt) == input.issue.substr(0, kMarkAt) &&
      std::string_view(*issue).substr(kIssueRecordSize) == input.issue.substr(kIssueRecordSize);
  Check(same(kIssueFileName, input.issue) || marked,
        "VARIAS.DAT is neither the old file nor the old one with a new bookmark");
  if (!strayFilesPossible) Check(folder.Names() == namesBefore, "a file was left behind");
}

}  // namespace lector::fuzz
