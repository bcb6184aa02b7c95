/*
 * Opens the three files of an issue, from a folder on disk or from an archive held in memory, and
 * feeds them to the checker or decodes them for reading. The constructor does all the finding and
 * opening and keeps what went wrong as findings instead of throwing them. Check, CheckStructure
 * and Readable then work on the same open files and share the heads already read. Either
 * folderProblem_ is set and the three file pointers are null, or all three exist and Ok() tells
 * which can be read.
 */
#include "data/issue_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "data/packed_issue.h"
#include "files/file_names.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPagesPerBlock = 1024;  // 1.6 MB a read

// A folder that is not there or not a folder: the one finding, else none.
std::optional<Finding> FolderProblem(const fs::path& folder) {
  // The overload with an error code does not throw. A failed look-up is simply not a directory,
  // and so ends in the finding below.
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

// The findings of a name matched among the folder's entries: a clash, or a missing file; true
// where the match leads to one file.
bool MatchFound(const NameMatch& match, const std::string& wanted, std::vector<Finding>& findings) {
  // A clash is an error even where the match is not ambiguous. The return value goes by Missing
  // and Ambiguous alone, so such a file is still opened and checked.
  if (match.matches.size() > 1) {
    findings.push_back(
        {wanted, "", Severity::kError, "name-clash",
         match.Clash(wanted) + (match.Ambiguous() ? "; the reader cannot tell which to read and "
                                                    "stops at start-up"
                                                  : "; copied to a disk that ignores case, one "
                                                    "overwrites the other"),
         Subject::kFile});
  }
  if (match.Missing()) findings.push_back(MissingFile(wanted));
  return !match.Missing() && !match.Ambiguous();
}

}  // namespace

// An open file of the issue, or the finding that says why there is none: on disk, or held in
// memory where the issue came from an archive or image.
class OpenIssue::File {
 public:
  File(const fs::path& folder, const std::vector<std::string>& entries, std::string_view name,
       std::vector<Finding>& findings) {
    const std::string wanted(name);
    const NameMatch match = MatchName(entries, wanted);
    if (!MatchFound(match, wanted, findings)) return;
    const fs::path path = folder / match.found;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // The size comes from the open descriptor, not from the path, so it belongs to the very file
    // that is read even if the name is given to another one meanwhile.
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
      size_ = status.st_size;
      return;
    }
    // Taken before the message is built, as the calls in between may change errno. Where open
    // succeeded, errno holds no reason for the refusal, so EISDIR stands in for it.
    const int code = fd_ < 0 ? errno : EISDIR;
    findings.push_back({wanted, "", Severity::kError, "unreadable",
                        "cannot read " + path.filename().string() + ": " + std::strerror(code),
                        Subject::kFile});
    // Ok() goes by fd_, so a descriptor that opened on something other than a regular file must be
    // given up here, or it would count as readable.
    Close();
  }
  File(const IssueFiles& files, std::string_view name, std::vector<Finding>& findings) {
    const std::string wanted(name);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    const NameMatch match = MatchName(names, wanted);
    if (!MatchFound(match, wanted, findings)) return;
    // Points into the caller's map instead of copying the file. OpenIssue declares packedFiles_
    // before its File pointers, so the map is destroyed after them; it must not be refilled while
    // they exist.
    memory_ = &files.at(match.found);
    size_ = std::ssize(*memory_);
  }
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Ok() const { return fd_ >= 0 || memory_ != nullptr; }
  int64_t Size() const { return size_; }

  // Up to count bytes from the offset into the buffer, fewer only at the end of the file or on
  // an error, whose errno is then kept.
  std::size_t Read(uint8_t* buffer, std::size_t count, int64_t offset) {
    std::size_t done = 0;
    error_ = 0;
    if (memory_ != nullptr) {
      // Kept within 0 and the size, so that an offset past the end reads nothing; without this the
      // subtraction below would wrap to a huge length.
      const auto from = static_cast<std::size_t>(std::clamp<int64_t>(offset, 0, size_));
      done = std::min(count, memory_->size() - from);
      std::copy_n(memory_->data() + from, done, buffer);
      return done;
    }
    while (done < count) {
      // pread may deliver less than asked, so the loop goes on from what is there until the count
      // is full, the file ends or an error comes. It takes its own offset and leaves the file
      // position alone, so reads of heads and of pages cannot disturb each other.
      const ssize_t got = ::pread(fd_, buffer + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // The first bytes, up to `most`; read once, for the check and the reading alike.
  std::vector<uint8_t> ReadHead(std::size_t most) {
    const std::size_t wanted = std::min<std::size_t>(most, static_cast<std::size_t>(size_));
    // A larger head than the one held is read again from the start, a smaller one is cut from it:
    // after a check has read kMaxEntries + 1 entries, Readable needs no further read. Once a read
    // came short, headShort_ keeps later calls from trying again.
    if (head_.size() < wanted && !headShort_) {
      head_.resize(wanted);
      head_.resize(Read(head_.data(), wanted, 0));
      headShort_ = head_.size() < wanted;
    }
    return {head_.begin(),
            head_.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, head_.size()))};
  }

  // Why the last read came short: the system's reason, or the file's end.
  std::string ShortReason() const {
    return error_ != 0 ? std::strerror(error_) : "the file ends before it";
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the file as closed, so that the destructor does not close the same number again after
    // an early Close.
    fd_ = -1;
  }

  int fd_ = -1;
  const std::string* memory_ = nullptr;
  int64_t size_ = 0;
  int error_ = 0;
  std::vector<uint8_t> head_;
  bool headShort_ = false;  // the file ended, or failed, before the head asked for
};

OpenIssue::OpenIssue(const fs::path& folder) {
  // Asked before FolderProblem, which would refuse a path that leads into an archive, since that
  // is no directory on disk.
  if (const std::optional<PackedPlace> place = PackedPlaceOf(folder)) {
    try {
      packedFiles_ = ReadIssueAt(*place);
    } catch (const PackedError& error) {
      folderProblem_ = Finding{"", "", Severity::kError, "no-folder", error.what(), Subject::kFile};
      return;
    }
    issue_ = std::make_unique<File>(packedFiles_, kIssueFileName, findings_);
    contents_ = std::make_unique<File>(packedFiles_, kContentsFileName, findings_);
    pages_ = std::make_unique<File>(packedFiles_, kPagesFileName, findings_);
    return;
  }
  folderProblem_ = FolderProblem(folder);
  if (folderProblem_) return;
  // Listed once for the three names; a folder that cannot be listed holds none of them.
  std::error_code error;
  std::vector<std::string> entries = ExistingIssueFiles(folder, error);
  // A listing that fails halfway may already hold some names. Dropping them makes all three files
  // count as missing, not just those that had not come up yet.
  if (error) entries.clear();
  issue_ = std::make_unique<File>(folder, entries, kIssueFileName, findings_);
  contents_ = std::make_unique<File>(folder, entries, kContentsFileName, findings_);
  pages_ = std::make_unique<File>(folder, entries, kPagesFileName, findings_);
}

OpenIssue::~OpenIssue() = default;

// Uses the file pointers without a test, so callers must first rule out folderProblem_. The
// findings from opening go in ahead of those about the contents.
void OpenIssue::CheckHeads(IssueChecker& checker) {
  for (const Finding& finding : findings_) checker.Add(finding);
  // The size decides, as it does for the reader; only the head of a long file matters.
  if (issue_->Ok()) checker.CheckIssueFile(issue_->ReadHead(kIssueRecordSize), issue_->Size());
  if (contents_->Ok()) {
    // One entry more than the limit is handed over, so the checker can also see what follows the
    // last entry allowed; the full size goes along because the head may be only part of the file.
    checker.CheckContentsFile(contents_->ReadHead((kMaxEntries + 1) * kContentsEntrySize),
                              contents_->Size());
  }
  if (pages_->Ok()) checker.CheckPagesFileSize(pages_->Size());
}

CheckReport OpenIssue::Check() {
  IssueChecker checker;
  if (folderProblem_) {
    checker.Add(*folderProblem_);
    return checker.Finish();
  }
  CheckHeads(checker);
  if (pages_->Ok()) {
    std::vector<uint8_t> block(kPagesPerBlock * kPageRecordSize);
    int64_t offset = 0;
    for (int firstPage = 1; firstPage <= kMaxPageCount;  // no page number reaches further
         firstPage += static_cast<int>(kPagesPerBlock)) {
      const std::size_t got = pages_->Read(block.data(), block.size(), offset);
      checker.CheckPages(firstPage, std::span(block).first(got));
      // A short block is the last one. A file that ends exactly with a block takes one more read,
      // which yields nothing and stops the loop here. Otherwise offset and firstPage advance
      // together: page 1025 starts 1024 records in.
      if (got < block.size()) break;
      offset += std::ssize(block);
    }
  }
  return checker.Finish();
}

CheckReport OpenIssue::CheckStructure() {
  IssueChecker checker;
  if (folderProblem_) {
    checker.Add(*folderProblem_);
  } else {
    CheckHeads(checker);
  }
  return checker.Finish();
}

ReadableIssue OpenIssue::Readable() {
  ReadableIssue parts;
  // Tests the pointer as well as Ok(), because after a folder problem no File exists; the result
  // is then an issue without any parts.
  const auto open = [](const std::unique_ptr<File>& file) { return file && file->Ok(); };
  if (open(issue_)) {
    parts.issueSize = issue_->Size();
    const std::vector<uint8_t> head = issue_->ReadHead(kIssueRecordSize);
    // A file shorter than one record leaves the record unset, while issueSize still tells how long
    // it is.
    if (head.size() == kIssueRecordSize)
      parts.record = DecodeIssue(std::span(head).first<kIssueRecordSize>());
  }
  if (open(contents_)) {
    parts.contentsSize = contents_->Size();
    parts.entryRecords = contents_->Size() / kContentsEntrySize;
    // entryRecords counts all whole entries of the file, but no more than kMaxEntries of them are
    // read and decoded.
    const std::vector<uint8_t> head = contents_->ReadHead(
        static_cast<std::size_t>(std::min<int64_t>(parts.entryRecords, kMaxEntries)) *
        kContentsEntrySize);
    const std::span<const uint8_t> bytes(head);
    // Stops before an entry that is cut off, which can happen if the read came short of the size
    // found at opening.
    for (std::size_t at = 0; at + kContentsEntrySize <= bytes.size(); at += kContentsEntrySize) {
      parts.entries.push_back(DecodeEntry(bytes.subspan(at).first<kContentsEntrySize>()));
    }
  }
  if (open(pages_)) {
    parts.pagesSize = pages_->Size();
    parts.pageRecords = pages_->Size() / kPageRecordSize;
    parts.readRecords = [file = pages_.get()](int first, int count, std::vector<uint8_t>& buffer) {
      // Pages count from 1, so a lower number would turn into a negative offset below.
      if (first < 1) {
        return PageRecords{{},
                           std::string(kPagesFileName) + ": cannot read page " +
                               std::to_string(first) + ": there is no such page"};
      }
      const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0)) * kPageRecordSize;
      // The buffer only grows, so a caller can pass the same one again and again. The bytes
      // returned are a view into it and last only until it is next filled or resized.
      if (buffer.size() < wanted) buffer.resize(wanted);
      const std::size_t got =
          file->Read(buffer.data(), wanted, int64_t{first - 1} * kPageRecordSize);
      // Only whole records are passed on, and the failure names the first page that is not among
      // them. If pages 5 to 8 are asked for and two and a half records arrive, the result holds
      // pages 5 and 6 and the failure names page 7.
      PageRecords read{std::span(buffer).first(got - got % kPageRecordSize), {}};
      if (read.bytes.size() < wanted) {
        read.failure = std::string(kPagesFileName) + ": cannot read page " +
                       std::to_string(first + static_cast<int>(got / kPageRecordSize)) + ": " +
                       file->ShortReason();
      }
      return read;
    };
    parts.readPage = OnePageAtATime(parts.readRecords);
  }
  return parts;
}

// The index follows the order of kIssueFileNames: 0 for the pages, 1 for the contents, 2 for the
// issue file.
std::optional<std::size_t> IssueFileIndex(std::string_view name) {
  for (std::size_t k = 0; k < kIssueFileNames.size(); ++k) {
    if (SameNameIgnoringCase(name, kIssueFileNames[k])) return k;
  }
  return std::nullopt;
}

std::vector<std::string> ExistingIssueFiles(const fs::path& folder, std::error_code& error) {
  std::vector<std::string> found;
  // An error ends the loop but leaves the names found so far in the result, so callers must look
  // at error before they rely on it.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Kept as spelled on disk, since a file system that heeds case opens it under no other
    // spelling.
    const std::string name = it->path().filename().string();
    if (IssueFileIndex(name)) found.push_back(name);
  }
  // Directories are listed in no fixed order; sorting makes the result the same on every run.
  std::sort(found.begin(), found.end());
  return found;
}

CheckReport CheckIssueFolder(const fs::path& folder) {
  return OpenIssue(folder).Check();
}

}  // namespace lector
