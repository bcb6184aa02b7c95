#include "data/issue_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/cp437.h"
#include "data/letter_fold.h"

namespace lector {
namespace {

// Blank for every byte that the screen shows as one or acts on instead of showing.
uint8_t Shown(uint8_t byte) {
  return IsControlByte(byte) || byte == 0 ? ' ' : byte;
}

// A character as the options fold it.
char32_t Folded(char32_t c, SearchOptions options) {
  if (options.ignoreCase) c = SmallLetter(c);
  return options.foldAccents ? BareLetter(c) : c;
}

// Each byte as the pattern compares it: shown, then folded. Code page 437 holds the small and
// the bare letters of all its letters.
std::array<uint8_t, 256> FoldTable(SearchOptions options) {
  std::array<uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    const uint8_t shown = Shown(static_cast<uint8_t>(b));
    const char32_t glyph = shown < 0x80 ? shown : kCp437Glyphs[shown];
    table[b] = Cp437FromUnicode(Folded(glyph, options)).value_or(shown);
  }
  return table;
}

int PageCount(const ReadableIssue& issue) {
  int pages = static_cast<int>(std::min<int64_t>(issue.pageRecords, kMaxPageCount));
  if (issue.record) pages = std::clamp<int>(issue.record->pageCount, 0, pages);
  return pages;
}

// A letter, a digit or _, as grep -w tells words apart: ASCII's, and the letters of code page
// 437 (accented Latin and Greek).
bool IsWordGlyph(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0 || c == '_';
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;       // ª µ º
  if (c >= 0xC0 && c < 0x250) return c != 0xD7 && c != 0xF7;  // × ÷
  return c >= 0x370 && c < 0x400;
}

const std::array<bool, 256>& WordBytes() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> words{};
    for (std::size_t b = 0; b < words.size(); ++b) words[b] = IsWordGlyph(kCp437Glyphs[b]);
    return words;
  }();
  return table;
}

// How often a folded byte comes in a magazine's text, roughly: blanks, then small letters by
// their frequency in Spanish, then capitals, punctuation and digits; the rest seldom.
int Frequency(uint8_t byte) {
  constexpr std::string_view kLetters = "eaosrnidlctumpbgvyqhfzjxkw";
  if (byte == ' ') return 1000;
  if (const std::size_t at = kLetters.find(static_cast<char>(byte)); at != kLetters.npos) {
    return 500 - static_cast<int>(at) * 10;
  }
  if (byte >= 'A' && byte <= 'Z') return 150;
  if (byte == '.' || byte == ',') return 120;
  if (byte < 0x80) return 60;
  return 20;
}

// The needle's byte to look for first: the least frequent, and of those the last.
std::size_t RarestByte(std::string_view needle) {
  std::size_t rare = 0;
  for (std::size_t k = 1; k < needle.size(); ++k) {
    if (Frequency(static_cast<uint8_t>(needle[k])) <=
        Frequency(static_cast<uint8_t>(needle[rare]))) {
      rare = k;
    }
  }
  return rare;
}

// Where a line starts and how long it is in folded or raw page records.
constexpr std::size_t kLineStep = kStrSize;
std::size_t LineAt(std::size_t record, int line) {
  return record * kPageRecordSize + static_cast<std::size_t>(line) * kLineStep + 1;
}

constexpr int kPagesPerRead = 1024;  // 1.6 MB a read

}  // namespace

std::optional<SearchPattern> SearchPattern::Compile(std::string_view utf8, SearchOptions options) {
  SearchPattern pattern;
  pattern.fold_ = FoldTable(options);
  pattern.wholeWords_ = options.wholeWords;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Read read = ReadUtf8(utf8, pos);
    if (read.outcome != Utf8Read::kCharacter) return std::nullopt;
    pos += read.length;
    const std::optional<uint8_t> byte = Cp437FromUnicode(Folded(read.character, options));
    if (!byte) {
      pattern.possible_ = false;
      continue;
    }
    pattern.needle_ += static_cast<char>(pattern.fold_[*byte]);
  }
  pattern.rare_ = RarestByte(pattern.needle_);
  return pattern;
}

std::string SearchPattern::FoldedText(std::string_view text) const {
  std::string folded(text.size(), ' ');
  for (std::size_t k = 0; k < text.size(); ++k) {
    folded[k] = static_cast<char>(fold_[static_cast<uint8_t>(text[k])]);
  }
  return folded;
}

bool SearchPattern::Matches(std::string_view text) const {
  return possible_ && Next(FoldedText(text), 0) != std::string_view::npos;
}

std::vector<std::pair<std::size_t, std::size_t>> SearchPattern::Spans(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (!possible_ || needle_.empty()) return spans;
  const std::string folded = FoldedText(text);
  for (std::size_t at = Next(folded, 0); at != std::string_view::npos;
       at = Next(folded, at + needle_.size())) {
    spans.emplace_back(at, at + needle_.size());
  }
  return spans;
}

void SearchPattern::FoldRecords(std::span<const uint8_t> records, std::string& folded) const {
  folded.resize(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    folded[k] = static_cast<char>(fold_[records[k]]);
  }
  for (std::size_t record = 0; record * kPageRecordSize < records.size(); ++record) {
    for (int line = 0; line < kPageLines; ++line) folded[LineAt(record, line) - 1] = '\n';
    const std::size_t trailer = LineAt(record, kPageLines) - 1;
    std::fill_n(folded.begin() + static_cast<std::ptrdiff_t>(trailer), kPageRecordSize % kLineStep,
                '\n');
  }
}

std::size_t SearchPattern::Next(std::string_view folded, std::size_t from) const {
  if (needle_.empty()) return from <= folded.size() ? from : std::string_view::npos;
  const std::size_t length = needle_.size();
  while (from + length <= folded.size()) {
    // The rare byte's first place from here, memchr's speed over the text; then the rest.
    const void* hit = std::memchr(folded.data() + from + rare_, needle_[rare_],
                                  folded.size() - length + 1 - from);
    if (hit == nullptr) break;
    const std::size_t at =
        static_cast<std::size_t>(static_cast<const char*>(hit) - folded.data()) - rare_;
    if (std::memcmp(folded.data() + at, needle_.data(), length) == 0 && Fits(folded, at)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

bool SearchPattern::Fits(std::string_view folded, std::size_t at) const {
  const std::size_t end = at + needle_.size();
  const auto word = [&](std::size_t k) { return WordBytes()[static_cast<uint8_t>(folded[k])]; };
  if (wholeWords_ && ((at > 0 && word(at - 1)) || (end < folded.size() && word(end)))) {
    return false;
  }
  if (needle_.back() != ' ') return true;
  // A match that ends in blanks needs text after it on its line.
  for (std::size_t k = end; k < folded.size() && folded[k] != '\n'; ++k) {
    if (folded[k] != ' ') return true;
  }
  return false;
}

std::string_view MatchKindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::kName:
      return "name";
    case MatchKind::kTitle:
      return "title";
    case MatchKind::kAuthor:
      return "author";
    case MatchKind::kDescription:
      return "description";
    case MatchKind::kPage:
      break;
  }
  return "page";
}

std::string ShownText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) AppendUtf8(text, kCp437Glyphs[Shown(static_cast<uint8_t>(c))]);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

namespace {

// The byte offsets in ShownText(text) of each span of the text's bytes.
std::vector<std::pair<std::size_t, std::size_t>> ShownSpans(
    std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::vector<std::size_t> offsets{0};
  std::string shown;
  for (const char c : text) {
    AppendUtf8(shown, kCp437Glyphs[Shown(static_cast<uint8_t>(c))]);
    offsets.push_back(shown.size());
  }
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  for (const auto& [begin, end] : spans) marks.emplace_back(offsets[begin], offsets[end]);
  return marks;
}

// Reports what it is given to the caller of SearchIssue, as it asked.
struct Reporter {
  const SearchPattern& pattern;
  const std::function<void(const SearchMatch&)>& found;
  SearchShown shown;

  void Report(std::string_view text, MatchKind kind, int entry, int page, int line,
              bool context) const {
    SearchMatch match;
    match.kind = kind;
    match.entry = entry;
    match.page = page;
    match.line = line;
    match.text = ShownText(text);
    match.context = context;
    if (shown.marks && !context) match.marks = ShownSpans(text, pattern.Spans(text));
    found(match);
  }
  void Look(std::string_view text, MatchKind kind, int entry) const {
    if (pattern.Matches(text)) Report(text, kind, entry, 0, 0, false);
  }
  // The lines of a page with a match, and those around them that the context asks for.
  void Page(std::span<const uint8_t> record, int page,
            const std::array<bool, kPageLines>& matched) const {
    for (int line = 0; line < kPageLines; ++line) {
      bool near = false;
      for (int k = std::max(0, line - shown.after);
           k <= std::min(kPageLines - 1, line + shown.before); ++k) {
        near = near || matched[static_cast<std::size_t>(k)];
      }
      if (!near) continue;
      // The screen shows all 74 bytes of a page line, whatever its length byte says.
      const auto* chars = reinterpret_cast<const char*>(record.data() + LineAt(0, line));
      Report(std::string_view(chars, kLineLength), MatchKind::kPage, 0, page, line + 1,
             !matched[static_cast<std::size_t>(line)]);
    }
  }
  // Whole page records, the first of them page `first`.
  void Pages(std::span<const uint8_t> records, int first, std::string& folded) const;
};

void Reporter::Pages(std::span<const uint8_t> records, int first, std::string& folded) const {
  pattern.FoldRecords(records, folded);
  std::array<bool, kPageLines> matched{};
  std::size_t current = 0;
  bool any = false;
  const auto flush = [&] {
    if (any) {
      Page(records.subspan(current * kPageRecordSize, kPageRecordSize),
           first + static_cast<int>(current), matched);
    }
    matched.fill(false);
    any = false;
  };
  for (std::size_t at = pattern.Next(folded, 0); at < folded.size();) {
    const std::size_t record = at / kPageRecordSize;
    const auto line = static_cast<int>(at % kPageRecordSize / kLineStep);
    if (record != current) flush();
    current = record;
    if (line < kPageLines) {  // the empty pattern stops at the trailer too
      matched[static_cast<std::size_t>(line)] = true;
      any = true;
    }
    at = pattern.Next(folded, LineAt(record, line + 1) - 1);
  }
  flush();
}

}  // namespace

void SearchIssue(const ReadableIssue& issue, const SearchPattern& pattern,
                 const std::function<void(const SearchMatch&)>& found, SearchShown shown) {
  if (!pattern.Possible()) return;
  const Reporter reporter{pattern, found, shown};
  if (issue.record) reporter.Look(issue.record->issueName.Text(), MatchKind::kName, 0);
  for (std::size_t k = 0; k < issue.entries.size(); ++k) {
    const ContentsEntry& entry = issue.entries[k];
    const int number = static_cast<int>(k) + 1;
    reporter.Look(entry.title.Text(), MatchKind::kTitle, number);
    reporter.Look(entry.author.Text(), MatchKind::kAuthor, number);
    reporter.Look(entry.description.Text(), MatchKind::kDescription, number);
  }
  const int pages = PageCount(issue);
  std::vector<uint8_t> records;
  std::string folded;
  for (int first = 1; first <= pages; first += kPagesPerRead) {
    try {
      issue.readRecords(first, std::min(kPagesPerRead, pages - first + 1), records);
    } catch (const IssueReadError&) {
      reporter.Pages(records, first, folded);
      throw;
    }
    reporter.Pages(records, first, folded);
  }
}

}  // namespace lector
