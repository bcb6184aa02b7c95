/*
 * Turns the bytes of an issue's three files into a report of errors and warnings, and also offers
 * those bytes as decoded records. IssueChecker carries state from step to step: CheckIssueFile
 * fills issue_ and sets haveIssue_, which the contents and page checks consult, so it has to run
 * first; without it they skip every comparison with the page count or the name. Findings pass
 * through CheckReport::Add, which counts each one but lists a limited number per file and code.
 * CheckIssueBytes drives all the steps over bytes in memory, CheckBuiltIssue only the first two
 * over a freshly encoded issue. ReadableParts judges nothing and hands out page records on demand.
 */
#include "data/issue_check.h"

#include <algorithm>
#include <array>
#include <climits>

#include "data/issue_writer.h"
#include "files/counted.h"

namespace lector {
namespace {

const std::string kPages(kPagesFileName);
const std::string kContents(kContentsFileName);
const std::string kIssue(kIssueFileName);

// Whether a page line holds a control byte, looking at all of them: no early exit, so that the
// compiler can take the line many bytes at a time.
bool HasControlByte(const uint8_t* chars) {
  unsigned hits = 0;
  for (int column = 0; column < kLineLength; ++column) {
    hits |= static_cast<unsigned>(IsControlByte(chars[column]));
  }
  return hits != 0;
}

// Counts the characters the number takes in decimal, a minus sign included: 250 gives 3, and -12
// gives 3 because a negative number starts at 2.
int Digits(int n) {
  int digits = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
  return digits;
}

std::string Pages(int first, int last) {
  return first == last ? "page " + std::to_string(first)
                       : "pages " + std::to_string(first) + "-" + std::to_string(last);
}

// The default stands for byte 13: callers pass only bytes that IsControlByte accepted, and the
// other three have their own case. A byte added to IsControlByte needs a case here too, or it is
// reported as a carriage return.
std::string ControlName(uint8_t byte) {
  switch (byte) {
    case 7:
      return "byte 7 (beep)";
    case 8:
      return "byte 8 (backspace)";
    case 10:
      return "byte 10 (line feed)";
    default:
      return "byte 13 (carriage return)";
  }
}

std::string ControlMessage(uint8_t byte) {
  return ControlName(byte) + " shows no character: the screen acts on it instead";
}

int ShownLength(const Str74& text) {
  return static_cast<int>(text.Text().size());
}

// Entries and pages count from 1, so the default 0 means that the finding points at neither.
Finding Make(const std::string& file, std::string location, Severity severity, std::string code,
             std::string message, Subject subject, int entry = 0, int page = 0) {
  return {file, std::move(location), severity, std::move(code), std::move(message), subject, entry,
          page};
}

}  // namespace

void CheckReport::Add(Finding finding) {
  (finding.severity == Severity::kError ? errors : warnings) += 1;
  // Built before the finding is moved into the list below, and shared by both maps, so the listed
  // and the omitted findings of one kind always meet under the same key.
  const std::string key = finding.file + " " + finding.code;
  // Compares the count before the increment: with a limit of 20 the first twenty findings see 0 to
  // 19 and are listed, and the twenty-first goes to omitted.
  if (listed[key]++ < shownPerCode) {
    findings.push_back(std::move(finding));
  } else {
    Omitted& kind = omitted[key];
    // The old count is read before the assignment replaces the whole struct; a key seen for the
    // first time starts from the 0 of a fresh Omitted.
    kind = {finding.file, finding.code, finding.severity, kind.count + 1};
  }
}

std::vector<OpeningFrame> OpeningFrameBoxes(int nameLength) {
  // A frame while it fits the screen (a name of 74 characters leaves no room for even the
  // first), then the next one only while it stays inside columns 3-77 and rows 3-22.
  const int column = 40 - nameLength / 2;
  // A name of 37 characters starts at column 22, so the first frame spans columns 19-61. Eight
  // steps of two columns and one row later the ninth spans columns 3-77 and rows 3-21, just inside
  // the limits; a tenth would start at column 1. With 38 characters the first frame starts at 18,
  // the ninth would start at 2, and eight remain.
  OpeningFrame frame{column - 3, 11, column + nameLength + 2, 13};
  std::vector<OpeningFrame> frames;
  do {
    // Only the first frame can fail here, as the loop condition holds the later ones to tighter
    // limits. A name of 74 characters gives left = 0 and so an empty list.
    if (frame.left < 1 || frame.right > 80) break;
    frames.push_back(frame);
    frame = {frame.left - 2, frame.top - 1, frame.right + 2, frame.bottom + 1};
  } while (frame.left >= 3 && frame.right <= 77 && frame.top >= 3 && frame.bottom <= 22);
  return frames;
}

Finding MissingFile(std::string_view name) {
  return Make(std::string(name), "", Severity::kError, "missing-file",
              "no such file: the reader stops at start-up with its fatal message", Subject::kFile);
}

void IssueChecker::CheckIssueFile(std::span<const uint8_t> head, int64_t size) {
  // A file that shrank while it was read is as short as what was read.
  if (head.size() < kIssueRecordSize) size = std::min<int64_t>(size, std::ssize(head));
  // Leaving here keeps haveIssue_ false, so the later steps treat the page count and the name as
  // unknown rather than compare with an empty record.
  if (size < kIssueRecordSize) {
    Add(Make(kIssue, "", Severity::kError, "issue-file-short",
             "the file has " + Counted(size, "byte", "bytes") +
                 ", the issue record 79: the reader stops at "
                 "start-up with runtime error 100",
             Subject::kFile));
    return;
  }
  if (size > kIssueRecordSize) {
    // The save writes the record over the old one and keeps the rest: nothing is lost.
    Add(Make(kIssue, "byte 79", Severity::kWarning, "issue-file-long",
             Counted(size - kIssueRecordSize, "byte", "bytes") + " after the issue record" +
                 (size - kIssueRecordSize == 1 ? " is" : " are") +
                 " never read; saving a bookmark keeps them",
             Subject::kFile));
  }
  haveIssue_ = true;
  // Taking the first kIssueRecordSize bytes needs a head at least that long. A shorter one had its
  // size cut down above and has already returned.
  issue_ = DecodeIssue(head.first<kIssueRecordSize>());
  report_.pages = issue_.pageCount;
  const int count = issue_.pageCount;
  if (count < 1) {
    Add(Make(kIssue, "byte 75", Severity::kError, "page-count-below-1",
             "page count " + std::to_string(count) + " is below 1: the issue has no page to show",
             Subject::kPageCount));
  } else if (count > kGoToFieldLargest) {
    // A count of 12000 gives "pages 10000-12000"; exactly 10000 gives "page 10000".
    Add(Make(kIssue, "byte 75", Severity::kWarning, "pages-past-go-to",
             Pages(kGoToFieldLargest + 1, count) +
                 " cannot be reached with the go-to field, which takes four digits, and their "
                 "headers show no section title",
             Subject::kPageCount, 0, kGoToFieldLargest + 1));
  }
  const int mark = issue_.markedPage;
  // A bookmark of 0 passes. The upper bound is tested only with a count of at least 1, because a
  // count below that has its own error and gives no last page to compare with.
  if (mark < 0 || (count >= 1 && mark > count)) {
    Add(Make(
        kIssue, "byte 77", Severity::kError, "mark-out-of-range",
        "bookmark " + std::to_string(mark) +
            (mark < 0 ? " is below 0" : " is past the last page (" + std::to_string(count) + ")") +
            ": taking it at start-up ends the reader with a runtime error",
        Subject::kMark));
  }
  // Has to follow the decoding into issue_, since the name's room in the page header depends on
  // the page count stored there.
  CheckIssueName(issue_.issueName);
}

void IssueChecker::CheckIssueName(const Str74& name) {
  if (name.length > kLineLength) {
    Add(Make(kIssue, "byte 0", Severity::kWarning, "length-above-74",
             "the name's length byte " + std::to_string(name.length) +
                 " is above 74: the reader shows its first 74 characters",
             Subject::kIssueName));
  }
  const int n = ShownLength(name);
  // Only the characters the name shows are tested; what lies in the field behind them is ignored.
  for (int i = 0; i < n; ++i) {
    if (IsControlByte(name.chars[i])) {
      // Byte 0 of the file is the name's length byte, so the character at index i is byte i + 1.
      Add(Make(kIssue, "byte " + std::to_string(i + 1), Severity::kWarning, "control-byte",
               "issue name: " + ControlMessage(name.chars[i]), Subject::kIssueName));
    }
  }
  // A name of 40 characters, for example, is reported with 8 frames.
  if (n > kFullOpeningName) {
    Add(Make(kIssue, "byte 0", Severity::kWarning, "name-loses-frames",
             "a name of " + std::to_string(n) + " characters gets " +
                 std::to_string(OpeningFrames(n)) +
                 " of the opening's 9 frames (37 characters or fewer get all 9)",
             Subject::kIssueName));
  }
  // "PAGINA: " fills columns 2-9, the number follows; the name ends at column 79.
  const int digits = Digits(std::max<int>(issue_.pageCount, 1));
  // A name of n characters starts at column 80 - n. With 250 pages the number fills columns 10-12,
  // so 67 characters, starting at column 13, are the most that leave it whole. The page count
  // stands for the widest page number, and a count below 1 is measured as one digit.
  const int longest = 70 - digits;
  if (n > longest) {
    Add(Make(kIssue, "byte 0", Severity::kWarning, "name-covers-page-number",
             "a name of " + std::to_string(n) +
                 " characters covers the page number in the page header (" +
                 std::to_string(longest) + " leave it whole)",
             Subject::kIssueName));
  }
}

// Whole entries and the remainder are worked out from the file's size, while the entries
// themselves are decoded from head, which may hold only the start of the file.
void IssueChecker::CheckContentsFile(std::span<const uint8_t> head, int64_t size) {
  const int64_t whole = size / kContentsEntrySize;
  const int64_t rest = size % kContentsEntrySize;
  // The cap keeps the 64-bit number of entries within int, however large the file is.
  report_.entries = static_cast<int>(std::min<int64_t>(whole, kMaxPageCount));
  // The smallest of three limits: the whole entries by size, the entries the reader keeps, and the
  // entries head really holds. The last one keeps subspan inside the bytes when head is shorter
  // than the size suggests.
  const int kept = static_cast<int>(
      std::min<int64_t>({whole, kMaxEntries, std::ssize(head) / kContentsEntrySize}));
  for (int k = 1; k <= kept; ++k) {
    const auto bytes = head.subspan(static_cast<std::size_t>(k - 1) * kContentsEntrySize)
                           .first<kContentsEntrySize>();
    entries_.push_back(DecodeEntry(bytes));
    // entries_ counts from 0 and k from 1, so the entry before k is at k - 2: entry 3 is compared
    // with entries_[1]. The first entry gets 0, which CheckEntryStart does not use.
    CheckEntry(k, entries_.back(), k == 1 ? 0 : entries_[k - 2].startPage);
  }
  if (whole > kMaxEntries) {
    Add(Make(kContents, "entry 101", Severity::kError, "too-many-entries",
             std::to_string(whole) +
                 " entries: the reader keeps the first 100 and never shows entries 101-" +
                 std::to_string(whole),
             Subject::kEntry, kMaxEntries + 1));
  }
  // The location is the offset where the incomplete entry begins. Its effect depends on what comes
  // before: with fewer than kMaxEntries whole entries the reader still tries to read it, otherwise
  // it has stopped before.
  if (rest != 0) {
    Add(Make(kContents, "byte " + std::to_string(whole * kContentsEntrySize), Severity::kError,
             "contents-file-partial",
             "the file ends in " + Counted(rest, "byte that is", "bytes that are") +
                 " not a whole entry" +
                 (whole < kMaxEntries ? ": the reader stops at start-up with runtime error 100"
                                      : ", which the reader never reads"),
             Subject::kFile));
  }
  // Runs last because it needs entries_ complete, and the page count to know which pages to ask
  // about.
  if (haveIssue_) CheckCoverage();
}

void IssueChecker::CheckField(int k, Subject subject, const Str74& text, std::string_view what) {
  const std::string where = "entry " + std::to_string(k);
  if (text.length > kLineLength) {
    Add(Make(kContents, where, Severity::kWarning, "length-above-74",
             std::string(what) + ": length byte " + std::to_string(text.length) +
                 " is above 74: the reader shows its first 74 characters",
             subject, k));
  }
  const int n = ShownLength(text);
  // Each control byte is a finding of its own, with columns from 1: a line feed at index 4 of a
  // title is reported as "title column 5".
  for (int i = 0; i < n; ++i) {
    if (IsControlByte(text.chars[i])) {
      Add(Make(kContents, where, Severity::kWarning, "control-byte",
               std::string(what) + " column " + std::to_string(i + 1) + ": " +
                   ControlMessage(text.chars[i]),
               subject, k));
    }
  }
}

void IssueChecker::WarnEntry(int k, Subject subject, std::string code, std::string message) {
  Add(Make(kContents, "entry " + std::to_string(k), Severity::kWarning, std::move(code),
           std::move(message), subject, k));
}

void IssueChecker::CheckEntry(int k, const ContentsEntry& entry, int previousStart) {
  CheckField(k, Subject::kTitle, entry.title, "title");
  CheckField(k, Subject::kAuthor, entry.author, "author");
  CheckField(k, Subject::kDescription, entry.description, "description");
  CheckEntryLengths(k, entry);
  CheckEntryStart(k, entry.startPage, previousStart);
}

void IssueChecker::CheckEntryLengths(int k, const ContentsEntry& entry) {
  const auto warn = [&](Subject subject, std::string code, std::string message) {
    WarnEntry(k, subject, std::move(code), std::move(message));
  };
  const int start = entry.startPage;
  // Only an entry with a start page above 0 gets the "Página N.- " and "por " prefixes. They
  // narrow the room for title and author below, and an empty author matters only where "por "
  // would stand alone.
  const bool numbered = start > 0;
  const int title = ShownLength(entry.title);
  const int author = ShownLength(entry.author);
  const int description = ShownLength(entry.description);
  if (title == 0) {
    warn(Subject::kTitle, "empty-title",
         "no title: the contents shows an empty line, and the entry's pages no section title");
  }
  if (numbered && author == 0) {
    warn(Subject::kAuthor, "no-author", "no author: the contents shows a bare \"por \"");
  }
  // The contents list a line in one row of 53 columns only up to 52 characters; a longer one
  // takes a second row, and the batch's top line scrolls out of the window.
  const int titleRoom = kContentsRowWidth - (numbered ? 10 + Digits(start) : 0);
  // The prefix takes 10 characters plus the digits of the page: for start page 12 that is 12 of
  // the 52, so a title of 40 fits and one of 41 is reported.
  if (title > titleRoom) {
    warn(Subject::kTitle, "title-too-long",
         "a title of " + std::to_string(title) +
             " characters takes two rows on the contents screen (" + std::to_string(titleRoom) +
             " fit" + (numbered ? " after \"Página " + std::to_string(start) + ".- \"" : "") +
             "), and the batch's top line scrolls out of sight");
  }
  // "por " takes 4 of the 52 characters, which leaves 48 for the author of a numbered entry.
  const int authorRoom = kContentsRowWidth - (numbered ? 4 : 0);
  if (author > authorRoom) {
    warn(Subject::kAuthor, "author-too-long",
         "an author of " + std::to_string(author) +
             " characters takes two rows on the contents screen (" + std::to_string(authorRoom) +
             " fit), and the batch's top line scrolls out of sight");
  }
  if (description > kContentsRowWidth) {
    warn(Subject::kDescription, "description-too-long",
         "a description of " + std::to_string(description) +
             " characters takes two rows on the contents screen (52 fit), and the batch's top "
             "line scrolls out of sight");
  }
  if (haveIssue_) {
    // The title is centred on column 39 of the header, and covers what the name shows there.
    const int name = ShownLength(issue_.issueName);
    // The last column the title fills: a title of 40 characters starts at column 19 and ends at
    // 58. A name of 30 starts at column 50, so the two share columns 50-58 and the title covers 9
    // characters of the name.
    const int titleEnd = 39 - title / 2 + title - 1;
    const int nameStart = 80 - name;
    if (title > 0 && name > 0 && titleEnd >= nameStart) {
      warn(Subject::kTitle, "title-covers-name",
           "a title of " + std::to_string(title) + " characters covers " +
               std::to_string(std::min(name, titleEnd - nameStart + 1)) + " of the issue name's " +
               Counted(name, "character", "characters") + " in the page header");
    }
  }
}

// The tests are independent, so one start page can give more than one warning: -1 after an entry
// at page 5 is both below 1 and not ascending.
void IssueChecker::CheckEntryStart(int k, int start, int previousStart) {
  const auto warn = [&](Subject subject, std::string code, std::string message) {
    WarnEntry(k, subject, std::move(code), std::move(message));
  };
  if (haveIssue_) {
    const int count = issue_.pageCount;
    if (count >= 1 && start > count) {
      warn(Subject::kEntry, "start-page-past-end",
           "start page " + std::to_string(start) + " is past the last page (" +
               std::to_string(count) + "); the entry points nowhere");
    }
  }
  if (start < 1) {
    warn(Subject::kEntry, "start-page-below-1",
         "start page " + std::to_string(start) +
             " is below 1: the contents lists the entry without a page");
  }
  // Equal start pages pass. Testing k first keeps entry 1 out: its previousStart is only a filler
  // 0, and a negative start would be compared with an entry 0 that does not exist.
  if (k > 1 && start < previousStart) {
    warn(Subject::kEntry, "start-page-not-ascending",
         "start page " + std::to_string(start) + " is below entry " + std::to_string(k - 1) +
             "'s (" + std::to_string(previousStart) +
             "): the page headers then name the wrong section");
  }
}

// Gathers neighbouring pages without a section into one finding per run. With 10 pages, of which
// only 1-3 have no section, runStart is set at page 1 and the run is reported at page 4 as "pages
// 1-3". Pages past kGoToFieldLargest are left out, as CheckIssueFile has already warned of them.
void IssueChecker::CheckCoverage() {
  const int last = std::min<int>(issue_.pageCount, kGoToFieldLargest);
  int runStart = 0;
  // Goes one page past the last, which never counts as bare, so that a run reaching the final page
  // is still closed and reported.
  for (int page = 1; page <= last + 1; ++page) {
    const bool bare = page <= last && SectionEntry(entries_, static_cast<int16_t>(page)) < 0;
    if (bare && runStart == 0) runStart = page;
    if (!bare && runStart != 0) {
      Add(Make(kContents, "", Severity::kWarning, "pages-without-section",
               Pages(runStart, page - 1) + (runStart == page - 1 ? " lies" : " lie") +
                   " in no entry's range: the header shows no section title",
               Subject::kPage, 0, runStart));
      runStart = 0;
    }
  }
}

void IssueChecker::CheckPagesFileSize(int64_t size) {
  const int64_t records = size / kPageRecordSize;
  const int64_t rest = size % kPageRecordSize;
  pageRecords_ = records;
  // The number of records in the file stands in for the page count only when no issue record could
  // be decoded.
  if (!haveIssue_) report_.pages = static_cast<int>(std::min<int64_t>(records, kMaxPageCount));
  const int count = haveIssue_ ? issue_.pageCount : 0;
  const std::string counts = std::to_string(records) + (records == 1 ? " page" : " pages") +
                             " in the file, VARIAS.DAT says " + std::to_string(count);
  // With 9 whole records and a count of 10 the finding names page 10. A partial record at the end
  // belongs to that first missing page, so the return below keeps it from being reported a second
  // time. As records is below count here, its casts to int lose nothing.
  if (haveIssue_ && count >= 1 && records < count) {
    Add(Make(kPages, "", Severity::kError, "pages-missing",
             counts + "; " + Pages(static_cast<int>(records) + 1, count) +
                 (records + 1 == count ? " ends" : " end") + " the reader with runtime error 100",
             Subject::kPageCount, 0, static_cast<int>(records) + 1));
    return;
  }
  if (haveIssue_ && count >= 1 && records > count) {
    // With 12 records and a count of 10 this gives "pages 11-12 are never shown". The range is put
    // together here because Pages takes int, and records may be larger than that.
    Add(Make(kPages, "", Severity::kError, "pages-past-count",
             counts + "; " +
                 (records - count == 1 ? "page " + std::to_string(records) + " is"
                                       : "pages " + std::to_string(count + 1) + "-" +
                                             std::to_string(records) + " are") +
                 " never shown",
             Subject::kPageCount, 0, count + 1));
  }
  if (rest != 0) {
    Add(Make(kPages, "byte " + std::to_string(records * kPageRecordSize), Severity::kError,
             "pages-file-partial",
             "the file ends in " + Counted(rest, "byte that is", "bytes that are") +
                 " not a whole page, which the reader never reads",
             Subject::kFile));
  }
}

// May be called once per block, as it keeps nothing between calls: firstPage alone gives the page
// numbers. Bytes after the last whole record are ignored.
void IssueChecker::CheckPages(int firstPage, std::span<const uint8_t> records) {
  const std::size_t count = records.size() / kPageRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    const int page = firstPage + static_cast<int>(i);
    // Page numbers only rise within a block, so the first one past the count ends the work. With a
    // count below 1 no page is looked at.
    if (haveIssue_ && page > issue_.pageCount) return;  // never shown
    const uint8_t* record = records.data() + i * kPageRecordSize;
    for (int line = 0; line < kPageLines; ++line) {
      // Skips the byte in front of each line's characters. All kLineLength columns are then
      // examined, whatever that byte says.
      const uint8_t* chars = record + line * kStrSize + 1;
      // One pass over the line settles the common case; only a line with a hit is walked column by
      // column to find the places.
      if (!HasControlByte(chars)) continue;
      for (int column = 0; column < kLineLength; ++column) {
        if (!IsControlByte(chars[column])) continue;
        Add(Make(kPages,
                 "page " + std::to_string(page) + " line " + std::to_string(line + 1) + " column " +
                     std::to_string(column + 1),
                 Severity::kWarning, "control-byte", ControlMessage(chars[column]), Subject::kPage,
                 0, page));
      }
    }
  }
}

// Moves the report out and leaves the checker without usable counts, so this has to be the last
// call on it.
CheckReport IssueChecker::Finish() {
  return std::move(report_);
}

CheckReport CheckIssueBytes(const IssueBytes& files, const std::vector<Finding>& folderFindings) {
  IssueChecker checker;
  // Added first, so that the folder's findings lead the list and count towards the same limits per
  // file and code.
  for (const Finding& finding : folderFindings) checker.Add(finding);
  // A file not given is missing, unless the folder already said why.
  const auto missing = [&](std::string_view name) {
    // Matches by file name alone, so a folder finding of whatever code or severity for this file
    // replaces the general missing-file error.
    const bool told = std::any_of(folderFindings.begin(), folderFindings.end(),
                                  [&](const Finding& finding) { return finding.file == name; });
    if (!told) checker.Add(MissingFile(name));
  };
  if (files.issue != nullptr) {
    // The whole file is passed as head, so its length and the size given agree. This step comes
    // before the other two because they depend on the decoded issue record.
    checker.CheckIssueFile(*files.issue, std::ssize(*files.issue));
  } else {
    missing(kIssueFileName);
  }
  if (files.contents != nullptr) {
    checker.CheckContentsFile(*files.contents, std::ssize(*files.contents));
  } else {
    missing(kContentsFileName);
  }
  if (files.pages != nullptr) {
    checker.CheckPagesFileSize(std::ssize(*files.pages));
    checker.CheckPages(1, *files.pages);
  } else {
    missing(kPagesFileName);
  }
  return checker.Finish();
}

CheckReport CheckBuiltIssue(const IssueRecord& record, const std::vector<ContentsEntry>& entries) {
  // The limit of INT_MAX in place of kShownPerCode is what gets every finding listed.
  IssueChecker checker(INT_MAX);
  // Encoding first lets the records go through the same byte checks as files from a folder. The
  // pages are left empty and the page checks are not called, so nothing is reported about missing
  // pages.
  const IssueFileBytes files = EncodeIssue({record, entries, {}});
  checker.CheckIssueFile(files.issue, kIssueRecordSize);
  checker.CheckContentsFile(files.contents, std::ssize(files.contents));
  return checker.Finish();
}

// A file that is not given leaves its size empty and its counts at 0; without the pages file,
// readPage and readRecords stay empty functions, which throw when called. An issue file that is
// too short has a size but no record.
ReadableIssue ReadableParts(const IssueBytes& files) {
  ReadableIssue parts;
  if (files.issue != nullptr) {
    parts.issueSize = std::ssize(*files.issue);
    if (files.issue->size() >= kIssueRecordSize) {
      parts.record = DecodeIssue(std::span(*files.issue).first<kIssueRecordSize>());
    }
  }
  if (files.contents != nullptr) {
    const std::span<const uint8_t> bytes(*files.contents);
    parts.contentsSize = std::ssize(bytes);
    parts.entryRecords = parts.contentsSize.value() / kContentsEntrySize;
    // entryRecords keeps the full number of whole entries, while no more than kMaxEntries of them
    // are decoded.
    const auto kept = std::min<int64_t>(parts.entryRecords, kMaxEntries);
    for (std::size_t k = 0; k < static_cast<std::size_t>(kept); ++k) {
      parts.entries.push_back(
          DecodeEntry(bytes.subspan(k * kContentsEntrySize).first<kContentsEntrySize>()));
    }
  }
  if (files.pages != nullptr) {
    const std::span<const uint8_t> bytes(*files.pages);
    parts.pagesSize = std::ssize(bytes);
    parts.pageRecords = parts.pagesSize.value() / kPageRecordSize;
    const int64_t records = parts.pageRecords;
    // Captures a view and not the bytes, so the caller's vector has to outlive the result and stay
    // unchanged in size. The buffer goes unused, since the records are already in memory.
    parts.readRecords = [bytes, records](int first, int count, std::vector<uint8_t>&) {
      // The page just past the last is let through: it gives no bytes and the failure text below.
      // Anything further would put the start of the subspan outside the bytes.
      if (first < 1 || first > records + 1) {
        return PageRecords{{}, kPages + ": there is no page " + std::to_string(first)};
      }
      // With 10 records, asking for 5 from page 9 gives whole = 2: pages 9 and 10 come back
      // together with a failure that names page 11. Callers therefore get both the bytes that
      // exist and the reason for the shortfall.
      const int64_t whole = std::min<int64_t>(records - first + 1, count);
      PageRecords read{bytes.subspan(static_cast<std::size_t>(first - 1) * kPageRecordSize,
                                     static_cast<std::size_t>(whole) * kPageRecordSize),
                       {}};
      if (whole < count) {
        read.failure = kPages + ": there is no page " + std::to_string(first + whole);
      }
      return read;
    };
    // The reader is passed by value, so readPage holds its own copy and does not refer back to
    // parts, which may be moved or copied.
    parts.readPage = OnePageAtATime(parts.readRecords);
  }
  return parts;
}

std::function<PageRecord(int page)> OnePageAtATime(RecordReader readRecords) {
  return [read = std::move(readRecords)](int page) {
    // Lives only for this call, and the bytes read may point into it, so the page is decoded
    // before returning instead of handing out the span.
    std::vector<uint8_t> buffer;
    const PageRecords got = read(page, 1, buffer);
    // Has to come before the decoding: a failed read of one page may hold less than the whole
    // record that first() requires.
    if (!got.failure.empty()) throw IssueReadError(got.failure);
    return DecodePage(got.bytes.first<kPageRecordSize>());
  };
}

// The totals include findings that were counted but not listed, so they can exceed the length of
// the list.
std::string CountsText(const CheckReport& report) {
  return std::to_string(report.errors) + (report.errors == 1 ? " error, " : " errors, ") +
         std::to_string(report.warnings) + (report.warnings == 1 ? " warning" : " warnings");
}

}  // namespace lector
