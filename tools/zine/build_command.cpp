#include "build_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "data/issue_source.h"
#include "issue_folder.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::cerr << "zine: " << message << "\n";
  return 1;
}

std::optional<std::string> ReadWhole(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

template <typename Record>
void AppendRecords(std::string& bytes, const std::vector<Record>& records) {
  for (const Record& record : records) {
    const auto encoded = Encode(record);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
}

// Creates the file (which must not exist), writes it whole and flushes it to the disk.
std::string WriteFileDurably(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return path.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      const int code = errno;
      ::close(fd);
      return path.string() + ": " + std::strerror(code);
    }
    done += static_cast<std::size_t>(put);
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
std::string InstallIssue(const fs::path& folder, const Issue& issue) {
  std::string contents[3];
  AppendRecords(contents[0], issue.pages);
  AppendRecords(contents[1], issue.entries);
  AppendRecords(contents[2], std::vector<IssueRecord>{issue.record});

  std::string scratchName = (folder / ".zine-build-XXXXXX").string();
  if (::mkdtemp(scratchName.data()) == nullptr) {
    return folder.string() + ": cannot create files here: " + std::strerror(errno) +
           "; nothing written";
  }
  const fs::path scratch = scratchName;
  std::string error;
  for (int k = 0; k < 3 && error.empty(); ++k) {
    error = WriteFileDurably(scratch / kFileNames[k], contents[k]);
  }
  if (!error.empty()) error += "; nothing written";
  for (int k = 0; k < 3 && error.empty(); ++k) {
    if (::rename((scratch / kFileNames[k]).c_str(), (folder / kFileNames[k]).c_str()) != 0) {
      error = (folder / kFileNames[k]).string() + ": " + std::strerror(errno) +
              (k == 0 ? "; nothing written" : "; the issue there is incomplete");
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

  std::string readError;
  const auto source = ReadWhole(sourcePath, readError);
  if (!source) return Fail("cannot read " + sourcePath + ": " + readError);

  const CompiledIssue compiled = CompileIssueSource(*source);
  if (!compiled.Ok()) {
    for (const SourceError& error : compiled.errors) {
      std::cerr << sourcePath << ":" << error.line << ": " << error.message << "\n";
    }
    return 1;
  }

  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  bool created = false;
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return Fail(folder.string() + " is not a folder");
    const std::vector<std::string> existing = ExistingIssueFiles(folder, error);
    if (error) return Fail("cannot list " + folder.string() + ": " + error.message());
    if (!existing.empty() && !force) {
      std::string names;
      for (const std::string& name : existing) names += (names.empty() ? "" : ", ") + name;
      return Fail(folder.string() + " already holds an issue (" + names +
                  "); use --force to replace it");
    }
    for (std::string_view name : kFileNames) {
      const fs::file_status target = fs::symlink_status(folder / name, error);
      if (fs::exists(target) && fs::is_directory(target)) {
        return Fail((folder / name).string() + " is a folder; nothing written");
      }
    }
  } else {
    created = fs::create_directories(folder, error);
    if (error) return Fail("cannot create " + folder.string() + ": " + error.message());
  }

  const std::string installError = InstallIssue(folder, compiled.issue);
  if (!installError.empty()) {
    if (created) fs::remove(folder, error);  // only if still empty
    return Fail(installError);
  }
  std::cout << folder.string() << ": " << compiled.issue.pages.size() << " pages, "
            << compiled.issue.entries.size() << " entries\n";
  return 0;
}

}  // namespace lector::zine
