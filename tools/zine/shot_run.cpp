#include "shot_run.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "data/issue_check.h"
#include "data/issue_folder.h"
#include "data/packed_issue.h"
#include "files/program_end.h"
#include "reader/main_loop.h"
#include "reader/startup.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// The current directory is where the reader finds its files; put back on every way out.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

// Runs the body and hands back the program's end, if it came.
template <typename Body>
std::optional<ProgramExit> UntilEnd(Body body) {
  try {
    body();
  } catch (const ProgramExit& end) {
    return end;
  } catch (const ScriptEnd&) {
  }
  return std::nullopt;
}

// Start-up reads a key only at its fatal message; this one lets it go on to say why.
const KeyPress kPastFatalMessage = key_code::kEnter;

// What failed, in the reader's words.
std::string Failure(const ProgramExit& end) {
  if (!end.reason.empty()) return end.reason;
  if (!end.report.empty()) return end.report;
  return "the reader cannot open the issue's files";
}

std::vector<KeyPress> Digits(int number) {
  std::vector<KeyPress> keys;
  for (char digit : std::to_string(number)) keys.emplace_back(digit);
  return keys;
}

}  // namespace

IssueCopy::IssueCopy(const fs::path& folder, Refusal refusal) : folder_(folder) {
  // An archive's or image's issue is read from memory, as the reader reads it.
  if (const std::optional<PackedPlace> place = PackedPlaceOf(folder)) {
    try {
      packed_ = std::make_unique<MemoryFolderCalls>(ReadIssueAt(*place));
    } catch (const PackedError& error) {
      throw ShotError(error.what());
    }
  } else {
    CopyFolder(refusal);
  }
  Start(refusal);
}

SystemCalls& IssueCopy::Calls() const {
  return packed_ ? *packed_ : PosixSystemCalls();
}

void IssueCopy::CopyFolder(Refusal refusal) {
  const fs::path& folder = folder_;
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw ShotError(folder.string() + " is not a folder");
  const std::vector<std::string> names = ExistingIssueFiles(folder, error);
  if (error) throw ShotError("cannot list " + folder.string() + ": " + error.message());
  std::array<bool, kIssueFileNames.size()> found{};
  for (const std::string& name : names) found[*IssueFileIndex(name)] = true;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (!found[k] && refusal == Refusal::kFails)
      throw ShotError(folder.string() + " holds no " + std::string(kIssueFileNames[k]));
  }
  // The reader writes only VARIAS.DAT: that is copied, for it to write; the others it only
  // reads, through links to the issue's own, so that a long issue is not copied for a picture.
  const std::size_t written = *IssueFileIndex(kIssueFileName);
  for (const std::string& name : names) {
    if (*IssueFileIndex(name) != written) {
      const fs::path target = fs::absolute(folder / name, error);
      if (!error) fs::create_symlink(target, copy_.Path() / name, error);
    } else {
      fs::copy_file(folder / name, copy_.Path() / name, error);
      if (!error) {
        fs::permissions(copy_.Path() / name, fs::perms::owner_read | fs::perms::owner_write, error);
      }
    }
    if (error) throw ShotError("cannot read " + (folder / name).string() + ": " + error.message());
  }
}

void IssueCopy::Start(Refusal refusal) {
  ScriptedDevice device({kPastFatalMessage});
  Console console(device);
  ReaderState state(Calls());
  bool started = false;
  const std::optional<ProgramExit> end = UntilEnd([&] {
    const InFolder in(copy_.Path());
    CheckDataFiles(console, state);
    LoadMagazine(state);
    started = true;
  });
  // Out of keys at start-up is a refusal too, though it cannot say why.
  if (!started) refused_ = end ? Failure(*end) : "the reader stops at its fatal message";
  if (!refused_.empty() && refusal == Refusal::kFails) {
    throw ShotError(folder_.string() + ": " + refused_);
  }
  issueName_ = std::string(state.issueName.Text());
  pageCount_ = state.pageCount;
  markedPage_ = state.markedPage;
  contents_.assign(state.contents.begin(), state.contents.begin() + state.entryCount);
}

std::vector<KeyPress> IssueCopy::KeysToContents() const {
  // A key ends the opening; a stored bookmark is declined.
  std::vector<KeyPress> keys = {' '};
  if (markedPage_ != 0) keys.emplace_back('n');
  return keys;
}

std::vector<KeyPress> IssueCopy::KeysToPage(int page) const {
  std::vector<KeyPress> keys = KeysToContents();
  keys.emplace_back('P');
  const std::vector<KeyPress> digits = Digits(std::min(page, kGoToFieldLargest));
  keys.insert(keys.end(), digits.begin(), digits.end());
  keys.emplace_back(key_code::kEnter);
  // Past the field's reach, page on from its last page.
  for (int p = kGoToFieldLargest; p < page; ++p) keys.emplace_back(key_code::kEnter);
  return keys;
}

std::vector<KeyPress> IssueCopy::KeysToHelpPanel() const {
  std::vector<KeyPress> keys = KeysToPage(1);
  keys.emplace_back('A');
  return keys;
}

void IssueCopy::Run(ScriptedDevice& device) const {
  Console console(device);
  ReaderState state(Calls());
  const std::optional<ProgramExit> end = UntilEnd([&] {
    const InFolder in(copy_.Path());
    RunReader(console, state);
  });
  console.Present();
  if (end && end->status != 0) {
    throw ShotError(folder_.string() + ": the reader stopped: " + Failure(*end));
  }
}

}  // namespace lector::zine
