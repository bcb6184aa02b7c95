// What the reader will make of an issue's three files: each fault it stops on or loses data
// through (an error), and each thing it shows garbled or otherwise than meant (a warning).
// Pure work over the files' bytes; the folder is read by issue_folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/records.h"

namespace lector {

enum class Severity { kWarning, kError };

// A damaged page file can hold a million odd bytes: past this many of one kind in one file,
// findings are counted, not listed.
inline constexpr int kShownPerCode = 20;

// What a finding is about, for tools that point back into a source.
enum class Subject {
  kFile,
  kIssueName,
  kPageCount,
  kMark,
  kEntry,
  kTitle,
  kAuthor,
  kDescription,
  kPage
};

struct Finding {
  std::string file;      // one of the three names, or empty for the folder
  std::string location;  // "page P line L column C", "entry K", "byte B", or empty
  Severity severity = Severity::kWarning;
  std::string code;     // a stable name for scripts: "start-page-past-end"
  std::string message;  // UTF-8
  Subject subject = Subject::kFile;
  int entry = 0;  // from 1, for the entry subjects
  int page = 0;   // from 1, for kPage and kPageCount
};

// Findings of one kind in one file that were counted but not listed.
struct Omitted {
  std::string file;
  std::string code;
  Severity severity = Severity::kWarning;
  int count = 0;
};

struct CheckReport {
  std::vector<Finding> findings;  // in the order found, at most kShownPerCode of a code per file
  std::map<std::string, Omitted> omitted;  // by "file code"
  std::map<std::string, int> listed;       // "file code" -> findings of that kind so far
  int shownPerCode = kShownPerCode;
  int errors = 0;  // all of them, listed or not
  int warnings = 0;
  int pages = 0;    // the page count the issue gives, else the pages in the file
  int entries = 0;  // whole entries in titulos.DAT

  bool HasErrors() const { return errors > 0; }
  void Add(Finding finding);
};

// The limits of the screens, in characters.
inline constexpr int kContentsRowWidth = 52;    // the list window's 53 columns less the last
inline constexpr int kFullOpeningName = 37;     // the longest name with all nine frames
inline constexpr int kGoToFieldLargest = 9999;  // four digits
inline constexpr int kMaxPageCount = 32767;

// The frames the opening draws around a name of n characters, innermost first, in screen
// columns and rows from 1: nine up to 37 characters, none at 74.
struct OpeningFrame {
  int left, top, right, bottom;
};
std::vector<OpeningFrame> OpeningFrameBoxes(int nameLength);
inline int OpeningFrames(int nameLength) {
  return static_cast<int>(OpeningFrameBoxes(nameLength).size());
}

// 7, 8, 10, 13: the screen acts on them instead of showing them. Branch-free, so that a loop
// over a line can take many bytes at a time.
constexpr bool IsControlByte(uint8_t byte) {
  return (byte == 7) | (byte == 8) | (byte == 10) | (byte == 13);
}

// Checks the files one after another, in this order: the issue record, the contents, the size
// of the page file, then its pages in blocks of whole records from page 1 on. A file that is
// missing is simply not given.
class IssueChecker {
 public:
  explicit IssueChecker(int shownPerCode = kShownPerCode) { report_.shownPerCode = shownPerCode; }
  // VARIAS.DAT: its size, and its first bytes (at least the record, where the file has it).
  void CheckIssueFile(std::span<const uint8_t> head, int64_t size);
  // titulos.DAT: its size, and its first bytes (at least kMaxEntries + 1 entries, where it has
  // them).
  void CheckContentsFile(std::span<const uint8_t> head, int64_t size);
  // The size of PANTALLA.DAT, in bytes.
  void CheckPagesFileSize(int64_t size);
  // Whole page records, the first of them page firstPage.
  void CheckPages(int firstPage, std::span<const uint8_t> records);
  // Adds a finding of the caller's (a missing file, a clash of names).
  void Add(Finding finding) { report_.Add(std::move(finding)); }
  CheckReport Finish();

 private:
  void CheckIssueName(const Str74& name);
  void CheckEntry(int k, const ContentsEntry& entry, int previousStart);
  // How the entry's texts fit the contents screen, and its title the page header.
  void CheckEntryLengths(int k, const ContentsEntry& entry);
  void CheckEntryStart(int k, int start, int previousStart);
  void WarnEntry(int k, Subject subject, std::string code, std::string message);
  void CheckCoverage();
  void CheckField(int k, Subject subject, const Str74& text, std::string_view what);

  CheckReport report_;
  bool haveIssue_ = false;
  IssueRecord issue_;
  std::vector<ContentsEntry> entries_;
  int64_t pageRecords_ = -1;  // whole records in PANTALLA.DAT, once its size is known
};

// The whole check over bytes in memory, after the findings of the folder they came from; a
// file that is nullptr is missing.
struct IssueBytes {
  const std::vector<uint8_t>* pages = nullptr;
  const std::vector<uint8_t>* contents = nullptr;
  const std::vector<uint8_t>* issue = nullptr;
};
CheckReport CheckIssueBytes(const IssueBytes& files,
                            const std::vector<Finding>& folderFindings = {});

// A page record that a file no longer has, or that could not be read: "PANTALLA.DAT: ...".
struct IssueReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whole page records as read, and why they are fewer than asked for, if they are.
struct PageRecords {
  std::span<const uint8_t> bytes;
  std::string failure;  // "PANTALLA.DAT: cannot read page 7: ...", or empty
};
using RecordReader = std::function<PageRecords(int first, int count, std::vector<uint8_t>& buffer)>;

// What the reader can take from the files: the issue record, the entries it keeps and the whole
// page records, a page read only when asked for, as the reader reads them. The sizes say what
// lies past that, without reading it.
struct ReadableIssue {
  std::optional<IssueRecord> record;
  std::vector<ContentsEntry> entries;  // the first kMaxEntries whole entries
  int64_t entryRecords = 0;            // whole entries in titulos.DAT, also past the 100th
  int64_t pageRecords = 0;             // whole records in PANTALLA.DAT
  // The files' sizes in bytes; nothing for a file that is missing or cannot be read.
  std::optional<int64_t> issueSize, contentsSize, pagesSize;
  std::function<PageRecord(int page)> readPage;
  // Whole page records from page `first` on, `count` of them, read into `buffer` where they are
  // not in memory already (it grows, but is never filled in vain).
  RecordReader readRecords;

  PageRecord Page(int page) const { return readPage(page); }  // from 1; may throw IssueReadError
};
// Over bytes in memory, which the result points into.
ReadableIssue ReadableParts(const IssueBytes& files);
// A page at a time, read through readRecords.
std::function<PageRecord(int page)> OnePageAtATime(RecordReader readRecords);

// The warnings that a built issue will show (the records as the compiler makes them), every
// one listed.
CheckReport CheckBuiltIssue(const IssueRecord& record, const std::vector<ContentsEntry>& entries);

// A file that is not there: the reader stops at start-up.
Finding MissingFile(std::string_view name);

// "1 error, 2 warnings".
std::string CountsText(const CheckReport& report);

}  // namespace lector
