// The whole reader run over an issue and keys cut from a fuzz input, with what must hold after
// every run whatever the input: the run ended through one of the reader's own ends (or ran out
// of keys), no descriptor is left open, PANTALLA.DAT and titulos.DAT are untouched, VARIAS.DAT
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
#include <vector>

#include "data/records.h"
#include "fuzz/fuzz_support.h"
#include "console/scripted_device.h"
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

// One folder for the whole fuzzing session, the current directory; every input fills it anew.
// In memory where the machine allows, since every run writes three files.
class IssueFolder {
 public:
  IssueFolder() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lector-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder");
    path_ = pattern;
    std::filesystem::current_path(path_);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::current_path()); });
  }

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
  folder.Fill({{kPagesFileName, input.pages},
               {kContentsFileName, input.contents},
               {kIssueFileName, input.issue}});
  const std::vector<std::string> namesBefore = folder.Names();
  {
    const bool mono = !input.keys.empty() && (input.keys[0] & 1) != 0;
    CheckingDevice device(KeysFrom(input.keys.empty() ? input.keys : input.keys.substr(1)),
                          mono ? 7 : 3);
    ReaderState state(calls);
    // Anything thrown but the reader's own ends escapes, and the fuzzer reports it.
    const testing::RunResult result = testing::RunReaderWith(device, state);
    Check(!result.ended || (result.status >= 0 && result.status <= 255), "exit status");
  }
  Check(OpenDescriptors() == openBefore, "a descriptor was left open");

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
