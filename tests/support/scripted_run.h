// Running the reader in-process on a scripted device, in a temporary folder of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_device.h"
#include "data/issue_writer.h"
#include "files/program_end.h"
#include "reader/startup.h"
#include "support/failing_system_calls.h"

namespace lector::testing {

// A fresh folder that is the current directory while the object lives.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::vector<uint8_t> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Sets an environment variable for the test's length, or unsets it for nullptr.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct RunResult {
  bool ended = false;  // through one of the program's own ends; false when the keys ran out
  int status = -1;
  std::string report;
  std::string reason;  // what failed, for standard error
};

// Calls the body (which ends the program or runs out of keys) and says how it ended; the
// console presents its final frame either way.
template <typename Body>
RunResult RunToEnd(Console& console, Body body) {
  RunResult result;
  try {
    body();
  } catch (const ProgramExit& end) {
    result = {true, end.status, end.report, end.reason};
  } catch (const ScriptEnd&) {
    result.ended = false;
  }
  console.Present();
  return result;
}

RunResult RunReaderWith(ConsoleDevice& device, ReaderState& state);

// An issue of `pages` pages, page p showing "Pagina p" on its first line, with one entry per
// start page given, titled "Seccion k".
Issue SampleIssue(int16_t pages, const std::vector<int16_t>& startPages = {1},
                  int16_t markedPage = 0, std::string name = "Revista de prueba");

// The bundled demo issue, compiled from examples/demo/demo.txt.
Issue DemoIssue();

// An issue on disk in a folder of its own, and the whole reader run over it.
struct IssueRun {
  explicit IssueRun(const Issue& issue);
  RunResult Run(std::vector<KeyPress> keys, uint8_t videoMode = 3);
  // The page number in the reading screen's header.
  static std::string HeaderNumber(const Frame& frame);
  static bool OnContents(const Frame& frame);
  bool IssueFileIsUnchanged() const {
    return folder.ReadFile(std::string(kIssueFileName)) == issueFileBefore;
  }

  // Called as the program reads its first Esc, before it acts on it: a fault planned for the
  // leaving, whatever the start-up and the reading did before.
  std::function<void()> onFirstEsc;

  // Before the state, whose files close through them: none fails unless a test plans it.
  FailingSystemCalls calls;
  TempFolder folder;
  ScriptedDevice device;
  ReaderState state;
  std::vector<uint8_t> issueFileBefore;  // VARIAS.DAT as written
};

// A diskette image made by mtools' mformat with the options given ("-f 1440"), holding each
// file (path inside -> bytes, its folders made first), at FOLDER/disk.img.
std::filesystem::path MtoolsImage(const TempFolder& folder, const std::string& format,
                                  const std::map<std::string, std::string>& files);

// The text of a screen row, columns from..to (1-based), as CP437 bytes.
std::string RowText(const Frame& frame, int row, int from = 1, int to = 80);

}  // namespace lector::testing
