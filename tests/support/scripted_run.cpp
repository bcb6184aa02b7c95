/*
 * Sets up what a test of the reader needs and runs it: a temporary working folder, issues made up
 * or compiled from the demo source, disk images built with mtools, and scripted keys. An IssueRun
 * writes its issue to the folder when built; Run then plays the keys through a device that can
 * fire an action at the first Esc. The helpers at the end read text back from the frames.
 */
#include "support/scripted_run.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "data/issue_source.h"
#include "files/program_end.h"
#include "reader/main_loop.h"

namespace lector::testing {

// The working directory belongs to the whole process, so the old one is kept for the destructor to
// restore. Folders that overlap must go in reverse order of their making.
TempFolder::TempFolder() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "lector-test-XXXXXX").string();
  // mkdtemp writes the real name over the six X's, so pattern holds the folder's path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Leaves the folder before removing it. The error_code forms report a failure there instead of
  // throwing out of a destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> TempFolder::ReadFile(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempFolder::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The scripted device, with an action run as the first Esc is read.
class EscHookDevice : public ConsoleDevice {
 public:
  EscHookDevice(ScriptedDevice& device, std::function<void()> action)
      : device_(device), action_(std::move(action)) {}
  void Present(const Frame& frame) override { device_.Present(frame); }
  KeyPress ReadKey() override {
    const KeyPress key = device_.ReadKey();
    // The action is taken out of action_ before it is called, so a later Esc finds none. It has
    // finished by the time the reader gets the key.
    if (key == KeyPress(key_code::kEsc) && action_) std::exchange(action_, nullptr)();
    return key;
  }
  void WaitForKey() override { device_.WaitForKey(); }
  bool KeyAvailable() override { return device_.KeyAvailable(); }
  void Pause(uint16_t milliseconds) override { device_.Pause(milliseconds); }
  void Beep() override { device_.Beep(); }
  uint8_t VideoMode() override { return device_.VideoMode(); }
  void ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) override {
    device_.ShowingScreen(screen, keys);
  }

 private:
  ScriptedDevice& device_;
  std::function<void()> action_;
};

}  // namespace

RunResult RunReaderWith(ConsoleDevice& device, ReaderState& state) {
  Console console(device);
  return RunToEnd(console, [&] { RunReader(console, state); });
}

// With 3 pages and start pages {1, 3}, the pages read "Pagina 1" to "Pagina 3", and "Seccion 1"
// and "Seccion 2" start at 1 and 3. Start pages and the marked page are stored as given, not
// checked against the page count.
Issue SampleIssue(int16_t pages, const std::vector<int16_t>& startPages, int16_t markedPage,
                  std::string name) {
  Issue issue;
  issue.record.issueName.Assign(name);
  issue.record.pageCount = pages;
  issue.record.markedPage = markedPage;
  for (int16_t p = 1; p <= pages; ++p) {
    issue.pages.push_back(MakePage({"Pagina " + std::to_string(p)}));
  }
  for (std::size_t k = 0; k < startPages.size(); ++k) {
    ContentsEntry entry;
    entry.title.Assign("Seccion " + std::to_string(k + 1));
    entry.author.Assign("Autor " + std::to_string(k + 1));
    entry.description.Assign("Descripcion " + std::to_string(k + 1));
    entry.startPage = startPages[k];
    issue.entries.push_back(entry);
  }
  return issue;
}

Issue DemoIssue() {
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/examples/demo/demo.txt");
  std::stringstream source;
  source << in.rdbuf();
  CompiledIssue compiled = CompileIssueSource(source.str());
  if (!compiled.Ok()) throw std::runtime_error("the demo source has errors");
  return compiled.issue;
}

namespace {

void RunTool(const std::string& command) {
  // The tool's output is dropped, so the exception carries the whole command to run again by hand.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

}  // namespace

std::filesystem::path MtoolsImage(const TempFolder& folder, const std::string& format,
                                  const std::map<std::string, std::string>& files) {
  const std::filesystem::path image = folder.Path() / "disk.img";
  RunTool("mformat -C -i " + image.string() + " " + format + " ::");
  std::set<std::string> made;
  for (const auto& [path, bytes] : files) {
    const std::filesystem::path source = folder.Path() / "source";
    // One source file serves for all the entries in turn. The unnamed stream closes at the end of
    // this statement, so the bytes are written out before mcopy reads them.
    std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;
    for (auto slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      // Parents come before children: "A/B/X.TXT" makes "A", then "A/B". The set keeps a second
      // file in the same folder from making it again.
      if (made.insert(path.substr(0, slash)).second) {
        RunTool("mmd -i " + image.string() + " '::" + path.substr(0, slash) + "'");
      }
    }
    RunTool("mcopy -i " + image.string() + " " + source.string() + " '::" + path + "'");
  }
  return image;
}

IssueRun::IssueRun(const Issue& issue) : state(calls) {
  if (!WriteIssue(folder.Path(), issue).empty()) throw std::runtime_error("fixture not written");
  // Taken before any run, so a test can tell whether the reader changed the file.
  issueFileBefore = folder.ReadFile(std::string(kIssueFileName));
}

RunResult IssueRun::Run(std::vector<KeyPress> keys, uint8_t videoMode) {
  // A new device for each run drops what the last one held, while state carries over. The hook
  // gets a copy of onFirstEsc, so it is armed again on the next run.
  device = ScriptedDevice(std::move(keys), videoMode);
  EscHookDevice hooked(device, onFirstEsc);
  return RunReaderWith(hooked, state);
}

std::string IssueRun::HeaderNumber(const Frame& frame) {
  const std::string row = RowText(frame, 1, 10, 15);
  // A row holding "12" and blanks gives "12"; with no blank among the six columns, all six are
  // returned.
  return row.substr(0, row.find(' '));
}

bool IssueRun::OnContents(const Frame& frame) {
  return RowText(frame, 1, 25, 54) == " SUMARIO GENERAL DE CONTENIDOS";
}

// Both ends are included, so 25 to 54 gives 30 characters. They stay code page 437 bytes, one a
// column, with blanks kept, unlike ScreenText's rows.
std::string RowText(const Frame& frame, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(frame.At(column, row).character);
  }
  return text;
}

}  // namespace lector::testing
