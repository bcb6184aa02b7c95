#include "data/issue_folder.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPagesPerBlock = 1024;  // 1.6 MB a read

// An open file of the issue, or the finding that says why there is none.
class IssueFile {
 public:
  IssueFile(const fs::path& folder, std::string_view name, std::vector<Finding>& findings) {
    const std::string wanted(name);
    std::vector<std::string> matches;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string found = it->path().filename().string();
      if (::strcasecmp(found.c_str(), wanted.c_str()) == 0) matches.push_back(found);
    }
    std::sort(matches.begin(), matches.end());
    const bool exact = std::find(matches.begin(), matches.end(), wanted) != matches.end();
    if (matches.size() > 1) {
      std::string names;
      for (const std::string& match : matches) names += (names.empty() ? "" : ", ") + match;
      findings.push_back({wanted, "", Severity::kError, "name-clash",
                          "two files match " + wanted + ": " + names +
                              (exact ? "; copied to a disk that ignores case, one overwrites "
                                       "the other"
                                     : "; the reader cannot tell which to read and stops at "
                                       "start-up"),
                          Subject::kFile});
    }
    if (matches.empty()) {
      findings.push_back(MissingFile(wanted));
      return;
    }
    if (!exact && matches.size() > 1) return;
    const fs::path path = folder / (exact ? wanted : matches.front());
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
      size_ = status.st_size;
      return;
    }
    const int code = fd_ < 0 ? errno : EISDIR;
    findings.push_back({wanted, "", Severity::kError, "unreadable",
                        "cannot read " + path.filename().string() + ": " + std::strerror(code),
                        Subject::kFile});
    Close();
  }
  ~IssueFile() { Close(); }
  IssueFile(const IssueFile&) = delete;
  IssueFile& operator=(const IssueFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int64_t Size() const { return size_; }

  // Up to count bytes into the buffer, fewer only at the end of the file or on an error.
  std::size_t Read(uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd_, buffer + done, count - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::vector<uint8_t> ReadHead(std::size_t most) {
    std::vector<uint8_t> bytes(std::min<std::size_t>(most, static_cast<std::size_t>(size_)));
    bytes.resize(Read(bytes.data(), bytes.size()));
    return bytes;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  int64_t size_ = 0;
};

// A folder that is not there or not a folder: the one finding, else none.
std::optional<Finding> FolderProblem(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::is_directory(status)) return std::nullopt;
  return Finding{"",
                 "",
                 Severity::kError,
                 "no-folder",
                 fs::exists(status) ? "not a folder" : "no such folder",
                 Subject::kFile};
}

}  // namespace

CheckReport CheckIssueFolder(const fs::path& folder) {
  IssueChecker checker;
  if (const auto problem = FolderProblem(folder)) {
    checker.Add(*problem);
    return checker.Finish();
  }
  std::vector<Finding> findings;
  IssueFile issue(folder, kIssueFileName, findings);
  IssueFile contents(folder, kContentsFileName, findings);
  IssueFile pages(folder, kPagesFileName, findings);
  for (Finding& finding : findings) checker.Add(std::move(finding));

  // The size decides, as it does for the reader; only the head of a long file matters.
  if (issue.Ok()) checker.CheckIssueFile(issue.ReadHead(kIssueRecordSize), issue.Size());
  if (contents.Ok()) {
    checker.CheckContentsFile(contents.ReadHead((kMaxEntries + 1) * kContentsEntrySize),
                              contents.Size());
  }
  if (pages.Ok()) {
    checker.CheckPagesFileSize(pages.Size());
    std::vector<uint8_t> block(kPagesPerBlock * kPageRecordSize);
    int firstPage = 1;
    for (;;) {
      const std::size_t got = pages.Read(block.data(), block.size());
      checker.CheckPages(firstPage, std::span(block).first(got));
      if (got < block.size()) break;
      firstPage += static_cast<int>(kPagesPerBlock);
      if (firstPage > kMaxPageCount) break;  // no page number reaches further
    }
  }
  return checker.Finish();
}

IssueBytes LoadedIssue::Bytes() const {
  const auto pointer = [](const auto& file) { return file ? &*file : nullptr; };
  return {pointer(pages), pointer(contents), pointer(issue)};
}

CheckReport LoadedIssue::Check() const {
  return CheckIssueBytes(Bytes(), folderFindings);
}

LoadedIssue LoadIssueFolder(const fs::path& folder) {
  LoadedIssue loaded;
  if (const auto problem = FolderProblem(folder)) {
    loaded.folderFindings.push_back(*problem);
    return loaded;
  }
  const auto load = [&](std::string_view name, std::optional<std::vector<uint8_t>>& bytes) {
    IssueFile file(folder, name, loaded.folderFindings);
    if (file.Ok()) bytes = file.ReadHead(static_cast<std::size_t>(file.Size()));
  };
  load(kIssueFileName, loaded.issue);
  load(kContentsFileName, loaded.contents);
  load(kPagesFileName, loaded.pages);
  return loaded;
}

}  // namespace lector
