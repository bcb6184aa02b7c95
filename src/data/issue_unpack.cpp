#include "data/issue_unpack.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "console/cp437.h"
#include "console/hex.h"
#include "files/counted.h"

namespace lector {
namespace {

constexpr uint8_t kFieldFiller = 0;   // what the compiler leaves past a field's text
constexpr uint8_t kLineFiller = ' ';  // and past a page line's

// A byte that a source line can give as a character: its glyph converts back to it.
bool Expressible(uint8_t byte) {
  return !IsControlByte(byte) && Cp437FromUnicode(kCp437Glyphs[byte]) == byte;
}

// The text of a counted string as the compiler would read it back, or nothing when its bytes
// say more than a line of text can: its length, the filler past it, and (for trimmed
// texts) blanks at its ends.
std::optional<std::string> AsText(const Str74& text, uint8_t filler, bool trimsLeadingBlanks) {
  if (text.length > kLineLength) return std::nullopt;
  const auto chars = std::span(text.chars);
  const auto shown = chars.first(text.length);
  if (!std::all_of(shown.begin(), shown.end(), Expressible)) return std::nullopt;
  if (std::any_of(chars.begin() + text.length, chars.end(),
                  [&](uint8_t byte) { return byte != filler; })) {
    return std::nullopt;
  }
  if (!shown.empty() && (shown.back() == ' ' || (trimsLeadingBlanks && shown.front() == ' '))) {
    return std::nullopt;
  }
  return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size()));
}

// The length byte and the characters up to the last that is not filler, in hexadecimal.
std::string Hex(const Str74& text, uint8_t filler) {
  std::size_t count = text.chars.size();
  while (count > 0 && text.chars[count - 1] == filler) --count;
  std::string bytes(1, static_cast<char>(text.length));
  bytes.append(reinterpret_cast<const char*>(text.chars.data()), count);
  return HexBytes(bytes);
}

// "@entry Title", or "@entry-bytes 05..." where the text cannot say it.
std::string FieldLine(std::string_view directive, const Str74& field) {
  const auto text = AsText(field, kFieldFiller, true);
  if (!text) return "@" + std::string(directive) + "-bytes " + Hex(field, kFieldFiller) + "\n";
  return "@" + std::string(directive) + (text->empty() ? "" : " " + *text) + "\n";
}

bool IsDefault(const Str74& field) {
  return field.length == 0 &&
         std::all_of(field.chars.begin(), field.chars.end(), [](uint8_t b) { return b == 0; });
}

std::string PageLine(const Str74& line) {
  const auto text = AsText(line, kLineFiller, false);
  if (!text) return "@line-bytes " + Hex(line, kLineFiller) + "\n";
  // A text line that starts like a directive or a comment is written with one more '@'.
  if (text->starts_with('@') || text->starts_with('#')) return "@" + *text + "\n";
  return *text + "\n";
}

bool IsBlankLine(const Str74& line) {
  return line.length == 0 &&
         std::all_of(line.chars.begin(), line.chars.end(), [](uint8_t b) { return b == ' '; });
}

std::string PageText(const PageRecord& page) {
  int used = kPageLines;
  while (used > 1 && IsBlankLine(page.lines[used - 1])) --used;
  std::string text;
  for (int k = 0; k < used; ++k) text += PageLine(page.lines[k]);
  if (std::any_of(page.trailer.begin(), page.trailer.end(), [](uint8_t b) { return b != 0; })) {
    const std::string_view trailer(reinterpret_cast<const char*>(page.trailer.data()),
                                   page.trailer.size());
    text += "@trailer-bytes " + HexBytes(trailer) + "\n";
  }
  return text;
}

std::string EntryText(const ContentsEntry& entry, bool placed) {
  std::string text = FieldLine("entry", entry.title);
  if (!IsDefault(entry.author)) text += FieldLine("author", entry.author);
  if (!IsDefault(entry.description)) text += FieldLine("description", entry.description);
  if (!placed) text += "@start " + std::to_string(entry.startPage) + "\n";
  return text;
}

// What an issue with errors loses on the way to a source that builds.
struct Kept {
  int pages = 0;
  std::size_t entries = 0;
  int16_t mark = 0;
};

// Pages past the count are carried over while the file could be one issue; a file of more
// pages than any page count can say is not, and only the counted pages are read from it.
int PagesKept(const ReadableIssue& parts) {
  if (parts.pageRecords <= kMaxPageCount) return static_cast<int>(parts.pageRecords);
  if (parts.record && parts.record->pageCount >= 1) return parts.record->pageCount;
  return kMaxPageCount;
}

Kept KeepBuildable(const ReadableIssue& parts, std::vector<std::string>& lost) {
  Kept kept;
  kept.pages = PagesKept(parts);
  kept.entries = parts.entries.size();
  const std::string issueFile(kIssueFileName);
  if (!parts.record) {
    lost.push_back(issueFile + ": no issue record; the source has an empty name and no bookmark");
  } else {
    if (parts.issueSize.value_or(0) > kIssueRecordSize) {
      lost.push_back(issueFile + ": the " +
                     Counted(*parts.issueSize - kIssueRecordSize, "byte", "bytes") +
                     " after the issue record");
    }
    if (parts.record->pageCount != kept.pages) {
      lost.push_back(issueFile + ": the page count " + std::to_string(parts.record->pageCount) +
                     "; the source has " + Counted(kept.pages, "page", "pages"));
    }
    const int mark = parts.record->markedPage;
    if (mark < 0 || mark > kept.pages) {
      lost.push_back(issueFile + ": the bookmark " + std::to_string(mark));
    } else {
      kept.mark = static_cast<int16_t>(mark);
    }
  }
  const std::string contentsFile(kContentsFileName);
  if (parts.entryRecords > kMaxEntries) {
    lost.push_back(contentsFile + ": entries 101-" + std::to_string(parts.entryRecords));
  }
  if (parts.contentsSize.value_or(0) % kContentsEntrySize != 0) {
    lost.push_back(
        contentsFile + ": the last " +
        Counted(*parts.contentsSize % kContentsEntrySize, "byte, which is", "bytes, which are") +
        " not a whole entry");
  }
  const std::string pagesFile(kPagesFileName);
  if (parts.pagesSize.value_or(0) % kPageRecordSize != 0) {
    lost.push_back(
        pagesFile + ": the last " +
        Counted(*parts.pagesSize % kPageRecordSize, "byte, which is", "bytes, which are") +
        " not a whole page");
  }
  if (parts.pageRecords > kept.pages) {
    lost.push_back(pagesFile + ": pages " + std::to_string(kept.pages + 1) + "-" +
                   std::to_string(parts.pageRecords) +
                   " of a file longer than any issue: not read");
  }
  if (kept.pages == 0) lost.push_back(pagesFile + ": no pages; the source needs one to build");
  return kept;
}

}  // namespace

std::vector<std::string> UnpackIssue(const ReadableIssue& parts, std::ostream& out) {
  std::vector<std::string> lost;
  const Kept kept = KeepBuildable(parts, lost);

  out << FieldLine("issue", parts.record ? parts.record->issueName : Str74{});
  if (kept.mark != 0) out << "@mark " << kept.mark << "\n";

  // An entry goes right before the first line of its start page while start pages ascend
  // within the issue; any other gives its start page and follows the entry before it.
  std::vector<std::string> beforePage(static_cast<std::size_t>(kept.pages) + 1);
  std::string* after = &beforePage[0];  // where the next unplaced entry goes
  int lastStart = 1;
  for (std::size_t k = 0; k < kept.entries; ++k) {
    const ContentsEntry& entry = parts.entries[k];
    const bool placed = entry.startPage >= lastStart && entry.startPage <= kept.pages;
    if (placed) {
      lastStart = entry.startPage;
      after = &beforePage[static_cast<std::size_t>(lastStart)];
    }
    *after += EntryText(entry, placed);
  }
  out << beforePage[0];
  for (int page = 1; page <= kept.pages && out; ++page) {
    if (page > 1) out << "@page\n";
    out << beforePage[static_cast<std::size_t>(page)] << PageText(parts.Page(page));
  }
  return lost;
}

UnpackedIssue UnpackIssue(const IssueBytes& files) {
  std::ostringstream source;
  UnpackedIssue out;
  out.lost = UnpackIssue(ReadableParts(files), source);
  out.source = std::move(source).str();
  return out;
}

}  // namespace lector
