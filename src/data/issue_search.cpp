#include "data/issue_search.h"

#include <algorithm>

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

}  // namespace

std::optional<SearchPattern> SearchPattern::Compile(std::string_view utf8, SearchOptions options) {
  SearchPattern pattern;
  pattern.fold_ = FoldTable(options);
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
  return pattern;
}

bool SearchPattern::Matches(std::string_view text) const {
  if (!possible_) return false;
  // Page lines and entry texts are 74 bytes at most: folded on the stack.
  char local[2 * kLineLength];
  std::string heap;
  char* folded = local;
  if (text.size() > sizeof local) {
    heap.resize(text.size());
    folded = heap.data();
  }
  std::size_t end = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const uint8_t c = fold_[static_cast<uint8_t>(text[k])];
    folded[k] = static_cast<char>(c);
    if (c != ' ') end = k + 1;
  }
  return std::string_view(folded, end).find(needle_) != std::string_view::npos;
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

void SearchIssue(const ReadableIssue& issue, const SearchPattern& pattern,
                 const std::function<void(const SearchMatch&)>& found) {
  const auto look = [&](std::string_view text, MatchKind kind, int entry, int page, int line) {
    if (!pattern.Matches(text)) return;
    SearchMatch match;
    match.kind = kind;
    match.entry = entry;
    match.page = page;
    match.line = line;
    match.text = ShownText(text);
    found(match);
  };
  if (issue.record) look(issue.record->issueName.Text(), MatchKind::kName, 0, 0, 0);
  for (std::size_t k = 0; k < issue.entries.size(); ++k) {
    const ContentsEntry& entry = issue.entries[k];
    const int number = static_cast<int>(k) + 1;
    look(entry.title.Text(), MatchKind::kTitle, number, 0, 0);
    look(entry.author.Text(), MatchKind::kAuthor, number, 0, 0);
    look(entry.description.Text(), MatchKind::kDescription, number, 0, 0);
  }
  const int pages = PageCount(issue);
  for (int page = 1; page <= pages; ++page) {
    const PageRecord record = issue.Page(page);
    for (int line = 0; line < kPageLines; ++line) {
      const Str74& text = record.lines[static_cast<std::size_t>(line)];
      // The screen shows all 74 bytes of a page line, whatever its length byte says.
      look(std::string_view(reinterpret_cast<const char*>(text.chars.data()), text.chars.size()),
           MatchKind::kPage, 0, page, line + 1);
    }
  }
}

}  // namespace lector
