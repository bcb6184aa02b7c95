#include "build_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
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
#include "output_check.h"

namespace lector::zine {

Command AddBuildCommand(CLI::App& zine) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command = zine.add_subcommand(
      "build",
      "Compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT and "
      "VARIAS.DAT in OUTDIR, which is created if missing. An issue already in OUTDIR is left "
      "alone unless --force is given.");
  command->add_option("SOURCE", options->source, "the issue source; - for standard input")
      ->required();
  command->add_option("OUTDIR", options->folder, "the folder for the issue")->required();
  command->add_flag("--force", options->force, "replace an issue already in OUTDIR");
  command->add_flag("--strict", options->strict,
                    "treat warnings (what the reader will garble) as errors");
  return {command, [options] { return RunBuild(*options); }};
}
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::cerr << "zine: " << message << "\n";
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

// Records written through a buffer of bounded size, so that no file is ever held whole.
class RecordWriter {
 public:
  explicit RecordWriter(int fd) : fd_(fd) {}
  bool Put(std::span<const uint8_t> bytes) {
    if (held_.size() + bytes.size() > kHeld && !Flush()) return false;
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return true;
  }
  // False with errno set.
  bool Flush() {
    std::size_t done = 0;
    while (done < held_.size()) {
      const ssize_t put = ::write(fd_, held_.data() + done, held_.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += static_cast<std::size_t>(put);
    }
    held_.clear();
    return true;
  }

 private:
  static constexpr std::size_t kHeld = 1 << 16;
  int fd_;
  std::vector<uint8_t> held_;
};

// Creates the file (which must not exist), writes the records and flushes it to the disk.
template <typename Record>
std::string WriteFileDurably(const fs::path& path, const std::vector<Record>& records) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return path.string() + ": " + std::strerror(errno);
  RecordWriter writer(fd);
  bool written = true;
  for (const Record& record : records) {
    written = writer.Put(Encode(record));
    if (!written) break;
  }
  if (!written || !writer.Flush()) {
    const int code = errno;
    ::close(fd);
    return path.string() + ": " + std::strerror(code);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return path.string() + ": " + std::strerror(errno);
  return {};
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the files themselves are already on disk
  ::close(fd);
}

// Writes the three files into a scratch folder inside the target and only then moves them into
// place, so that a failed write leaves the target as it was.
std::string InstallIssue(const fs::path& folder, const Issue& issue,
                         const ExistingFiles& existing) {
  std::string scratchName = (folder / ".zine-build-XXXXXX").string();
  if (::mkdtemp(scratchName.data()) == nullptr) {
    return folder.string() + ": cannot create files here: " + std::strerror(errno) +
           "; nothing written";
  }
  const fs::path scratch = scratchName;
  std::string error;
  // Encoded a record at a time on the way out: the pages are held once, as compiled.
  error = WriteFileDurably(scratch / kIssueFileNames[0], issue.pages);
  if (error.empty()) error = WriteFileDurably(scratch / kIssueFileNames[1], issue.entries);
  if (error.empty()) {
    error = WriteFileDurably(scratch / kIssueFileNames[2], std::vector<IssueRecord>{issue.record});
  }
  if (!error.empty()) error += "; nothing written";
  for (int k = 0; k < 3 && error.empty(); ++k) {
    const fs::path target = folder / TargetName(k, existing);
    if (::rename((scratch / kIssueFileNames[k]).c_str(), target.c_str()) != 0) {
      error = target.string() + ": " + std::strerror(errno) +
              (k == 0 ? "; nothing written" : "; the issue there is incomplete");
    }
  }
  // Other spellings of a replaced name would leave the reader two files to choose from.
  for (int k = 0; k < 3 && error.empty(); ++k) {
    for (const std::string& name : existing[k]) {
      if (name != TargetName(k, existing)) ::unlink((folder / name).c_str());
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  if (error.empty()) SyncFolder(folder);
  return error;
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  const std::string& sourcePath = options.source;
  const fs::path folder = options.folder;
  const bool force = options.force;

  // Named as compilers name standard input.
  const std::string shownSource = sourcePath == "-" ? "<stdin>" : sourcePath;

  SourceReader source(sourcePath);
  if (!source.Error().empty()) return Fail("cannot read " + shownSource + ": " + source.Error());

  // As compilers give them, so that editors and terminals can jump to the spot.
  const auto report = [&](const SourceError& finding, const char* kind) {
    std::cerr << shownSource << ":" << finding.line << ":" << finding.column << ": " << kind << ": "
              << finding.message << "\n";
  };
  // Compiled as it is read: the source is never held whole beside its pages.
  const CompiledIssue compiled = CompileIssueSource([&] { return source.Next(); });
  if (!source.Error().empty()) return Fail("cannot read " + shownSource + ": " + source.Error());
  if (!compiled.Ok()) {
    for (const SourceError& error : compiled.errors) report(error, "error");
    return 1;
  }
  for (const SourceError& warning : compiled.warnings) report(warning, "warning");
  if (options.strict && !compiled.warnings.empty()) {
    return Fail("--strict: warnings are errors; nothing written");
  }

  // Its files replace the source where it is one of them, and the text is lost.
  if (const std::optional<std::string> name = IssueFileAt(sourcePath, folder)) {
    return Fail("the source " + sourcePath + " would be replaced by the build (it is the issue's " +
                *name + "); nothing written");
  }
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  bool created = false;
  ExistingFiles existing;
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return Fail(folder.string() + " is not a folder");
    existing = IssueFilesByName(folder, error);
    if (error) return Fail("cannot list " + folder.string() + ": " + error.message());
    std::vector<std::string> all;
    for (const auto& names : existing) all.insert(all.end(), names.begin(), names.end());
    std::sort(all.begin(), all.end());
    if (!all.empty() && !force) {
      std::string names;
      for (const std::string& name : all) names += (names.empty() ? "" : ", ") + name;
      return Fail(folder.string() + " already holds an issue (" + names +
                  "); use --force to replace it");
    }
    for (int k = 0; k < 3; ++k) {
      const fs::path path = folder / TargetName(k, existing);
      const fs::file_status target = fs::symlink_status(path, error);
      if (fs::exists(target) && fs::is_directory(target)) {
        return Fail(path.string() + " is a folder; nothing written");
      }
    }
  } else {
    created = fs::create_directories(folder, error);
    if (error) return Fail("cannot create " + folder.string() + ": " + error.message());
  }

  const std::string installError = InstallIssue(folder, compiled.issue, existing);
  if (!installError.empty()) {
    if (created) fs::remove(folder, error);  // only if still empty
    return Fail(installError);
  }
  std::cout << folder.string() << ": " << Counted(std::ssize(compiled.issue.pages), "page", "pages")
            << ", " << Counted(std::ssize(compiled.issue.entries), "entry", "entries") << "\n";
  return 0;
}

}  // namespace lector::zine
