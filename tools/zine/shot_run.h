// The reader run in-process on a scripted device over a private copy of an issue, for pictures
// of its screens. Nothing the reader does reaches the issue's own files: the copy is what it
// opens, and the copy goes when the object does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "data/records.h"
#include "files.h"
#include "files/memory_folder.h"

namespace lector::zine {

// A failure to report to the user: the issue cannot be read, or the reader stopped on it.
struct ShotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class IssueCopy {
 public:
  // Whether the reader may refuse the issue: a picture of its fatal message is asked for.
  enum class Refusal { kFails, kExpected };

  // Copies VARIAS.DAT, the one file the reader writes, out of the folder, links the others, and
  // starts the reader on them (an archive's or image's issue it reads from memory); throws
  // ShotError when the folder holds no issue or the reader refuses it, unless a refusal is expected
  // (and then a missing file is the reader's to find).
  explicit IssueCopy(const std::filesystem::path& folder, Refusal refusal = Refusal::kFails);

  // Why the reader refuses the issue; empty when it reads it.
  const std::string& Refused() const { return refused_; }

  const std::string& IssueName() const { return issueName_; }  // code page 437
  int16_t PageCount() const { return pageCount_; }
  // The contents entries the reader loaded, in order.
  const std::vector<ContentsEntry>& Contents() const { return contents_; }

  // The keys from the start that leave the reader waiting on each screen.
  std::vector<KeyPress> KeysToOpening() const { return {}; }
  std::vector<KeyPress> KeysToFatalMessage() const { return {}; }
  std::vector<KeyPress> KeysToContents() const;
  std::vector<KeyPress> KeysToPage(int page) const;
  std::vector<KeyPress> KeysToHelpPanel() const;

  // Runs the whole reader over the copy until the device's keys run out or the reader ends by
  // Esc; the device keeps every frame, the last one presented at the end. Throws ShotError when
  // the reader stops on a file error.
  void Run(ScriptedDevice& device) const;

 private:
  void CopyFolder(Refusal refusal);
  void Start(Refusal refusal);
  // The system calls the reader's files go through: the machine's, or the packed issue's.
  SystemCalls& Calls() const;

  std::filesystem::path folder_;
  std::unique_ptr<MemoryFolderCalls> packed_;  // the issue of an archive or image
  ScratchFolder copy_{std::filesystem::temp_directory_path(), "zine-shot-"};
  std::string issueName_;
  int16_t pageCount_ = 0;
  int16_t markedPage_ = 0;
  std::string refused_;
  std::vector<ContentsEntry> contents_;
};

}  // namespace lector::zine
