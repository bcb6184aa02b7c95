#include "build_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_text.h"
#include "data/issue_folder.h"
#include "data/issue_source.h"
#include "files.h"
#include "output_check.h"
#include "platform/shown_name.h"

namespace lector::zine {

Command AddBuildCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<BuildOptions>(
      zine, "build",
      "Compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT and "
      "VARIAS.DAT in OUTDIR, which is created if missing. An issue already in OUTDIR is left "
      "alone unless --force is given.");
  command->add_option("SOURCE", options->source, "the issue source; - for standard input")
      ->required();
  command->add_option("OUTDIR", options->folder, "the folder for the issue")->required();
  command->add_flag("--force", options->force, "replace an issue already in OUTDIR");
  command->add_flag("--strict", options->strict,
                    "treat warnings (what the reader will garble) as errors");
  return Runs(command, options, RunBuild);
}

namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::cerr << "zine: " << Shown(message) << "\n";
  return 1;
}

// The source a piece at a time, "-" for standard input; a failure ends it early and says why.
class SourceReader {
 public:
  explicit SourceReader(const std::string& path)
      : standardInput_(path == "-"),
        fd_(standardInput_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~SourceReader() {
    if (!standardInput_ && fd_ >= 0) ::close(fd_);
  }
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // The next piece; empty at the end or on a failure.
  std::string_view Next() {
    while (fd_ >= 0 && error_.empty()) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = std::strerror(errno);
      if (got <= 0) break;
      return {buffer_.data(), static_cast<std::size_t>(got)};
    }
    return {};
  }
  const std::string& Error() const { return error_; }

 private:
  bool standardInput_;
  int fd_;
  std::string error_;
  std::array<char, 65536> buffer_{};
};

// The issue files that a folder already holds, for each of the three names. The reader also
// takes a name that differs only in case, so such a file counts as well.
using ExistingFiles = std::array<std::vector<std::string>, 3>;

ExistingFiles IssueFilesByName(const fs::path& folder, std::error_code& error) {
  ExistingFiles found;
  for (const std::string& name : ExistingIssueFiles(folder, error)) {
    found[*IssueFileIndex(name)].push_back(name);
  }
  return found;
}

// The name a new file takes: the old file's own, so that its case stays and no second copy of
// it stands beside it; the exact name where it is among several.
std::string TargetName(int k, const ExistingFiles& existing) {
  const std::vector<std::string>& names = existing[k];
  if (names.empty() || std::find(names.begin(), names.end(), kIssueFileNames[k]) != names.end()) {
    return std::string(kIssueFileNames[k]);
  }
  return names.front();
}

// Creates the file, which must not be there yet, and writes the records into it as they are
// encoded, flushed to the disk; throws FileError.
template <typename Record>
void WriteNewRecords(const fs::path& path, const std::vector<Record>& records) {
  WriteNewFile(
      path,
      [&](std::ostream& out) {
        for (const Record& record : records) {
          const auto bytes = Encode(record);
          out.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        }
      },
      true);
}

// Writes the three files into a scratch folder inside the target and only then moves them into
// place, so that a failed write leaves the target as it was.
std::string InstallIssue(const fs::path& folder, const Issue& issue,
                         const ExistingFiles& existing) {
  std::optional<ScratchFolder> scratch;
  std::string error;
  try {
    scratch.emplace(folder, ".zine-build-");
    // Encoded a record at a time on the way out: the pages are held once, as compiled.
    WriteNewRecords(scratch->Path() / kIssueFileNames[0], issue.pages);
    WriteNewRecords(scratch->Path() / kIssueFileNames[1], issue.entries);
    WriteNewRecords(scratch->Path() / kIssueFileNames[2], std::vector<IssueRecord>{issue.record});
  } catch (const FileError& failure) {
    return failure.what() + std::string("; nothing written");
  }
  for (int k = 0; k < 3 && error.empty(); ++k) {
    try {
      MoveInto(scratch->Path() / kIssueFileNames[k], folder / TargetName(k, existing));
    } catch (const FileError& failure) {
      error = failure.what() +
              std::string(k == 0 ? "; nothing written" : "; the issue there is incomplete");
    }
  }
  // Other spellings of a replaced name would leave the reader two files to choose from.
  for (int k = 0; k < 3 && error.empty(); ++k) {
    for (const std::string& name : existing[k]) {
      if (name != TargetName(k, existing)) ::unlink((folder / name).c_str());
    }
  }
  if (error.empty()) SyncFolder(folder);
  return error;
}

// The issue that the source compiles to, its errors and warnings told as compilers tell them;
// nothing where it does not compile, or has warnings under --strict.
std::optional<Issue> CompileSource(const BuildOptions& options) {
  const std::string& sourcePath = options.source;
  // Named as compilers name standard input.
  const std::string shownSource = sourcePath == "-" ? "<stdin>" : sourcePath;

  SourceReader source(sourcePath);
  if (!source.Error().empty()) {
    Fail("cannot read " + shownSource + ": " + source.Error());
    return std::nullopt;
  }
  // As compilers give them, so that editors and terminals can jump to the spot.
  const auto report = [&](const SourceError& finding, const char* kind) {
    std::cerr << Shown(shownSource + ":" + std::to_string(finding.line) + ":" +
                       std::to_string(finding.column) + ": " + kind + ": " + finding.message)
              << "\n";
  };
  // Compiled as it is read: the source is never held whole beside its pages.
  CompiledIssue compiled = CompileIssueSource([&] { return source.Next(); });
  if (!source.Error().empty()) {
    Fail("cannot read " + shownSource + ": " + source.Error());
    return std::nullopt;
  }
  if (!compiled.Ok()) {
    for (const SourceError& error : compiled.errors) report(error, "error");
    return std::nullopt;
  }
  for (const SourceError& warning : compiled.warnings) report(warning, "warning");
  if (options.strict && !compiled.warnings.empty()) {
    Fail("--strict: warnings are errors; nothing written");
    return std::nullopt;
  }
  return std::move(compiled.issue);
}

// Whether the build may write into the folder: "" with the issue files it holds already (where
// --force allows replacing them), else why not. A folder that is missing is created.
std::string PrepareFolder(const fs::path& folder, bool force, ExistingFiles& existing,
                          bool& created) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) {
    created = fs::create_directories(folder, error);
    return error ? "cannot create " + folder.string() + ": " + error.message() : "";
  }
  if (!fs::is_directory(status)) return folder.string() + " is not a folder";
  existing = IssueFilesByName(folder, error);
  if (error) return "cannot list " + folder.string() + ": " + error.message();
  std::vector<std::string> all;
  for (const auto& names : existing) all.insert(all.end(), names.begin(), names.end());
  std::sort(all.begin(), all.end());
  if (!all.empty() && !force) {
    std::string names;
    for (const std::string& name : all) names += (names.empty() ? "" : ", ") + name;
    return folder.string() + " already holds an issue (" + names + "); use --force to replace it";
  }
  for (int k = 0; k < 3; ++k) {
    const fs::path path = folder / TargetName(k, existing);
    const fs::file_status target = fs::symlink_status(path, error);
    if (fs::exists(target) && fs::is_directory(target)) {
      return path.string() + " is a folder; nothing written";
    }
  }
  return "";
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  const fs::path folder = options.folder;
  const std::optional<Issue> issue = CompileSource(options);
  if (!issue) return 1;
  // Its files replace the source where it is one of them, and the text is lost.
  if (const std::optional<std::string> name = IssueFileAt(options.source, folder)) {
    return Fail("the source " + options.source +
                " would be replaced by the build (it is the issue's " + *name +
                "); nothing written");
  }
  ExistingFiles existing;
  bool created = false;
  if (const std::string why = PrepareFolder(folder, options.force, existing, created);
      !why.empty()) {
    return Fail(why);
  }
  const std::string installError = InstallIssue(folder, *issue, existing);
  if (!installError.empty()) {
    std::error_code ignored;
    if (created) fs::remove(folder, ignored);  // only if still empty
    return Fail(installError);
  }
  std::cout << Shown(folder.string()) << ": " << Counted(std::ssize(issue->pages), "page", "pages")
            << ", " << Counted(std::ssize(issue->entries), "entry", "entries") << "\n";
  return 0;
}

}  // namespace lector::zine
