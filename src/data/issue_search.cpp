#include "data/issue_search.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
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
  // The record can only lower the count of pages present, and a negative count gives 0.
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

// How often a byte comes in a magazine's text, roughly: blanks, then small letters by their
// frequency in Spanish, then capitals, punctuation and digits; the rest seldom.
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

// The bytes that fold to a folded byte.
std::vector<uint8_t> Unfolded(const std::array<uint8_t, 256>& fold, uint8_t folded) {
  std::vector<uint8_t> bytes;
  for (std::size_t b = 0; b < fold.size(); ++b) {
    if (fold[b] == folded) bytes.push_back(static_cast<uint8_t>(b));
  }
  return bytes;
}

// How often text holds any byte that folds to the folded one.
int UnfoldedFrequency(const std::array<uint8_t, 256>& fold, uint8_t folded) {
  int sum = 0;
  for (const uint8_t byte : Unfolded(fold, folded)) sum += Frequency(byte);
  return sum;
}

// The needle's byte to look for first: the least frequent in text as it stands, and of those the
// last.
std::size_t RarestByte(const std::array<uint8_t, 256>& fold, std::string_view needle) {
  std::size_t rare = 0;
  int least = INT_MAX;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const int frequency = UnfoldedFrequency(fold, static_cast<uint8_t>(needle[k]));
    if (frequency <= least) {
      least = frequency;
      rare = k;
    }
  }
  return rare;
}

// 16 bytes: the width every x86-64 and the browser's SIMD has.
using Bytes = uint8_t __attribute__((vector_size(16)));

// Each byte of the chunk that is one of the set, as 0xFF.
Bytes Hits(const uint8_t* chunk, const std::vector<uint8_t>& set) {
  Bytes bytes;
  std::memcpy(&bytes, chunk, sizeof bytes);
  Bytes hits = reinterpret_cast<Bytes>(bytes == set[0]);
  for (std::size_t k = 1; k < set.size(); ++k) hits |= reinterpret_cast<Bytes>(bytes == set[k]);
  return hits;
}

// The first hit's place in the chunk, sizeof(Bytes) for none.
std::size_t FirstHit(Bytes hits) {
  uint64_t low = 0, high = 0;
  std::memcpy(&low, &hits, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low)) / 8;
  return high != 0 ? 8 + static_cast<std::size_t>(std::countr_zero(high)) / 8 : sizeof(Bytes);
}

// The first byte from `from` on that is one of `set`, npos for none: memchr for one byte, else
// 64 bytes at a time compared with each, a chunk of 16 looked into only where it has one.
std::size_t FindAny(std::span<const uint8_t> text, std::size_t from,
                    const std::vector<uint8_t>& set) {
  if (from >= text.size() || set.empty()) return SearchPattern::npos;
  if (set.size() == 1) {
    const void* hit = std::memchr(text.data() + from, set[0], text.size() - from);
    return hit == nullptr
               ? SearchPattern::npos
               : static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - text.data());
  }
  constexpr std::size_t kStep = sizeof(Bytes), kBlock = 4 * kStep;
  std::size_t at = from;
  for (; at + kBlock <= text.size(); at += kBlock) {
    const uint8_t* block = text.data() + at;
    const std::array<Bytes, 4> hits = {Hits(block, set), Hits(block + kStep, set),
                                       Hits(block + 2 * kStep, set), Hits(block + 3 * kStep, set)};
    if (FirstHit(hits[0] | hits[1] | hits[2] | hits[3]) == kStep) continue;
    for (std::size_t k = 0; k < hits.size(); ++k) {
      if (const std::size_t first = FirstHit(hits[k]); first < kStep) return at + k * kStep + first;
    }
  }
  for (; at + kStep <= text.size(); at += kStep) {
    if (const std::size_t first = FirstHit(Hits(text.data() + at, set)); first < kStep) {
      return at + first;
    }
  }
  for (; at < text.size(); ++at) {
    if (std::find(set.begin(), set.end(), text[at]) != set.end()) return at;
  }
  return SearchPattern::npos;
}

// Where a page line's characters start in page records, and how lines follow each other.
constexpr std::size_t kLineStep = kStrSize;
std::size_t LineAt(std::size_t record, int line) {
  return record * kPageRecordSize + static_cast<std::size_t>(line) * kLineStep + 1;
}

constexpr int kPagesPerRead = 40;  // 63 KB a read, which stays in the cache while it is searched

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
  if (!pattern.needle_.empty()) {
    pattern.rare_ = RarestByte(pattern.fold_, pattern.needle_);
    pattern.rareBytes_ =
        Unfolded(pattern.fold_, static_cast<uint8_t>(pattern.needle_[pattern.rare_]));
  }
  return pattern;
}

std::size_t SearchPattern::NextCandidate(std::span<const uint8_t> text, std::size_t from) const {
  return FindAny(text, from, rareBytes_);
}

bool SearchPattern::MatchesAt(std::span<const uint8_t> line, std::size_t at) const {
  const std::size_t end = at + needle_.size();
  if (at == npos || end > line.size()) return false;
  for (std::size_t k = 0; k < needle_.size(); ++k) {
    if (fold_[line[at + k]] != static_cast<uint8_t>(needle_[k])) return false;
  }
  const auto word = [&](std::size_t k) { return WordBytes()[fold_[line[k]]]; };
  if (wholeWords_ && ((at > 0 && word(at - 1)) || (end < line.size() && word(end)))) return false;
  if (needle_.empty() || needle_.back() != ' ') return true;
  // A match that ends in blanks needs text after it on its line.
  return std::any_of(line.begin() + static_cast<std::ptrdiff_t>(end), line.end(),
                     [&](uint8_t byte) { return fold_[byte] != ' '; });
}

std::vector<std::pair<std::size_t, std::size_t>> SearchPattern::Spans(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (!possible_) return spans;
  const std::span line(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (needle_.empty()) {
    spans.emplace_back(0, 0);  // the empty pattern matches every text, at its start
    return spans;
  }
  for (std::size_t at = NextCandidate(line, rare_); at != npos; at = NextCandidate(line, at + 1)) {
    const std::size_t start = at - rare_;
    if (MatchesAt(line, start)) {
      spans.emplace_back(start, start + needle_.size());
      at = start + needle_.size() - 1 + rare_;
    }
  }
  return spans;
}

bool SearchPattern::Matches(std::string_view text) const {
  return !Spans(text).empty();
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
  // Each byte's glyph in UTF-8, worked out once: a shelf can show a million lines.
  struct Glyph {
    std::array<char, 4> bytes;
    std::size_t length;
  };
  static const std::array<Glyph, 256> glyphs = [] {
    std::array<Glyph, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
      std::string utf8;
      AppendUtf8(utf8, kCp437Glyphs[Shown(static_cast<uint8_t>(b))]);
      std::copy(utf8.begin(), utf8.end(), table[b].bytes.begin());
      table[b].length = utf8.size();
    }
    return table;
  }();
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const Glyph& glyph = glyphs[static_cast<uint8_t>(c)];
    text.append(glyph.bytes.data(), glyph.length);
  }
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
  void Pages(std::span<const uint8_t> records, int first) const;
};

void Reporter::Pages(std::span<const uint8_t> records, int first) const {
  const std::size_t count = records.size() / kPageRecordSize;
  std::array<bool, kPageLines> matched{};
  if (pattern.Empty()) {  // every line of every page
    matched.fill(true);
    for (std::size_t record = 0; record < count; ++record) {
      Page(records.subspan(record * kPageRecordSize, kPageRecordSize),
           first + static_cast<int>(record), matched);
    }
    return;
  }
  std::size_t current = count;  // the record whose lines `matched` holds
  const auto flush = [&] {
    if (current < count) {
      Page(records.subspan(current * kPageRecordSize, kPageRecordSize),
           first + static_cast<int>(current), matched);
    }
    matched.fill(false);
  };
  for (std::size_t at = pattern.NextCandidate(records, 0); at != SearchPattern::npos;) {
    const std::size_t record = at / kPageRecordSize;
    const std::size_t within = at % kPageRecordSize;
    const auto line = static_cast<int>(within / kLineStep);
    std::size_t next = at + 1;
    // Neither a length byte nor a trailer is text.
    if (line < kPageLines && within % kLineStep != 0) {
      const std::span text = records.subspan(LineAt(record, line), kLineLength);
      if (pattern.MatchesAt(text, pattern.StartFor(at - LineAt(record, line)))) {
        if (record != current) flush();
        current = record;
        matched[static_cast<std::size_t>(line)] = true;
        next = LineAt(record, line + 1);
      }
    }
    at = pattern.NextCandidate(records, next);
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
  // Kept by each thread from issue to issue, so as not to fill it again.
  thread_local std::vector<uint8_t> buffer;
  for (int first = 1; first <= pages; first += kPagesPerRead) {
    const PageRecords read =
        issue.readRecords(first, std::min(kPagesPerRead, pages - first + 1), buffer);
    reporter.Pages(read.bytes, first);
    if (!read.failure.empty()) throw IssueReadError(read.failure);
  }
}

}  // namespace lector
