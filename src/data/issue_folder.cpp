#include "data/issue_folder.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPagesPerBlock = 1024;  // 1.6 MB a read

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

// An open file of the issue, or the finding that says why there is none.
class OpenIssue::File {
 public:
  File(const fs::path& folder, std::string_view name, std::vector<Finding>& findings) {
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
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int64_t Size() const { return size_; }

  // Up to count bytes from the offset into the buffer, fewer only at the end of the file or on
  // an error, whose errno is then kept.
  std::size_t Read(uint8_t* buffer, std::size_t count, int64_t offset) {
    std::size_t done = 0;
    error_ = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, buffer + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::vector<uint8_t> ReadHead(std::size_t most) {
    std::vector<uint8_t> bytes(std::min<std::size_t>(most, static_cast<std::size_t>(size_)));
    bytes.resize(Read(bytes.data(), bytes.size(), 0));
    return bytes;
  }

  // Why the last read came short: the system's reason, or the file's end.
  std::string ShortReason() const {
    return error_ != 0 ? std::strerror(error_) : "the file ends before it";
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  int64_t size_ = 0;
  int error_ = 0;
};

OpenIssue::OpenIssue(const fs::path& folder) : folderProblem_(FolderProblem(folder)) {
  if (folderProblem_) return;
  issue_ = std::make_unique<File>(folder, kIssueFileName, findings_);
  contents_ = std::make_unique<File>(folder, kContentsFileName, findings_);
  pages_ = std::make_unique<File>(folder, kPagesFileName, findings_);
}

OpenIssue::~OpenIssue() = default;

CheckReport OpenIssue::Check() {
  IssueChecker checker;
  if (folderProblem_) {
    checker.Add(*folderProblem_);
    return checker.Finish();
  }
  for (const Finding& finding : findings_) checker.Add(finding);

  // The size decides, as it does for the reader; only the head of a long file matters.
  if (issue_->Ok()) checker.CheckIssueFile(issue_->ReadHead(kIssueRecordSize), issue_->Size());
  if (contents_->Ok()) {
    checker.CheckContentsFile(contents_->ReadHead((kMaxEntries + 1) * kContentsEntrySize),
                              contents_->Size());
  }
  if (pages_->Ok()) {
    checker.CheckPagesFileSize(pages_->Size());
    std::vector<uint8_t> block(kPagesPerBlock * kPageRecordSize);
    int64_t offset = 0;
    for (int firstPage = 1; firstPage <= kMaxPageCount;  // no page number reaches further
         firstPage += static_cast<int>(kPagesPerBlock)) {
      const std::size_t got = pages_->Read(block.data(), block.size(), offset);
      checker.CheckPages(firstPage, std::span(block).first(got));
      if (got < block.size()) break;
      offset += std::ssize(block);
    }
  }
  return checker.Finish();
}

ReadableIssue OpenIssue::Readable() {
  ReadableIssue parts;
  const auto open = [](const std::unique_ptr<File>& file) { return file && file->Ok(); };
  if (open(issue_)) {
    parts.issueSize = issue_->Size();
    const std::vector<uint8_t> head = issue_->ReadHead(kIssueRecordSize);
    if (head.size() == kIssueRecordSize)
      parts.record = DecodeIssue(std::span(head).first<kIssueRecordSize>());
  }
  if (open(contents_)) {
    parts.contentsSize = contents_->Size();
    parts.entryRecords = contents_->Size() / kContentsEntrySize;
    const std::vector<uint8_t> head = contents_->ReadHead(
        static_cast<std::size_t>(std::min<int64_t>(parts.entryRecords, kMaxEntries)) *
        kContentsEntrySize);
    const std::span<const uint8_t> bytes(head);
    for (std::size_t at = 0; at + kContentsEntrySize <= bytes.size(); at += kContentsEntrySize) {
      parts.entries.push_back(DecodeEntry(bytes.subspan(at).first<kContentsEntrySize>()));
    }
  }
  if (open(pages_)) {
    parts.pagesSize = pages_->Size();
    parts.pageRecords = pages_->Size() / kPageRecordSize;
    parts.readPage = [file = pages_.get()](int page) {
      std::array<uint8_t, kPageRecordSize> bytes{};
      const int64_t offset = int64_t{page - 1} * kPageRecordSize;
      if (page < 1 || file->Read(bytes.data(), bytes.size(), offset) < bytes.size()) {
        throw IssueReadError(std::string(kPagesFileName) + ": cannot read page " +
                             std::to_string(page) + ": " +
                             (page < 1 ? "there is no such page" : file->ShortReason()));
      }
      return DecodePage(bytes);
    };
  }
  return parts;
}

CheckReport CheckIssueFolder(const fs::path& folder) {
  return OpenIssue(folder).Check();
}

}  // namespace lector
