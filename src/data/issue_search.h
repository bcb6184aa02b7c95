// A plain string looked for in what the reader shows of an issue: its name, its contents entries
// and the lines of its pages, as the screens show them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/issue_check.h"

namespace lector {

struct SearchOptions {
  bool ignoreCase = false;
  bool foldAccents = true;  // "pagina" finds "página"
  bool wholeWords = false;  // as grep -w: no letter, digit or _ on either side, after folding
};

// The pattern as code page 437 bytes, compared through a table that folds what the options say.
class SearchPattern {
 public:
  // nullopt where the pattern is not UTF-8. A character that code page 437 lacks matches
  // nothing, unless folding (letter_fold.h) makes one of it: Á is A, and with -i alone À is à.
  static std::optional<SearchPattern> Compile(std::string_view utf8, SearchOptions options);

  // Whether text (code page 437 bytes) holds the pattern as the screen shows the text: the bytes
  // it acts on and NUL as blanks, without its trailing blanks.
  bool Matches(std::string_view text) const;
  // Where in the text each match lies, as [begin, end) byte offsets, left to right and apart.
  std::vector<std::pair<std::size_t, std::size_t>> Spans(std::string_view text) const;

  // The first byte at or after `from` in text that can be the needle's rarest byte, as it
  // stands unfolded: its offset, or npos. Text is skimmed for it many bytes at a time.
  std::size_t NextCandidate(std::span<const uint8_t> text, std::size_t from) const;
  // Where the needle would start in a line that holds such a candidate at `at`; npos where it
  // cannot start in the line.
  std::size_t StartFor(std::size_t at) const { return at >= rare_ ? at - rare_ : npos; }
  // Whether the pattern matches the line (code page 437 bytes) at `at`: the needle there as
  // folded, before the line's trailing blanks, and a whole word where the options ask for one.
  bool MatchesAt(std::span<const uint8_t> line, std::size_t at) const;
  bool Possible() const { return possible_; }
  bool Empty() const { return needle_.empty(); }

  static constexpr std::size_t npos = std::string_view::npos;

 private:
  SearchPattern() = default;

  std::array<uint8_t, 256> fold_{};
  std::string needle_;    // folded
  std::size_t rare_ = 0;  // the needle's byte that text holds least often, looked for first
  std::vector<uint8_t> rareBytes_;  // the bytes that fold to it
  bool wholeWords_ = false;
  bool possible_ = true;  // false where the pattern holds a character no issue can hold
};

// What a match is on.
enum class MatchKind { kName, kTitle, kAuthor, kDescription, kPage };
// "name", "title", "author", "description", "page": stable, for scripts.
std::string_view MatchKindName(MatchKind kind);

struct SearchMatch {
  MatchKind kind = MatchKind::kPage;
  int entry = 0;         // from 1, for the entry kinds
  int page = 0;          // from 1, for kPage
  int line = 0;          // from 1, for kPage
  std::string text;      // UTF-8, as the screen shows it, trailing blanks trimmed
  bool context = false;  // a line shown around a match of the same page, not one itself
  // Where the matches lie in text, as byte offsets, where SearchShown asks for them.
  std::vector<std::pair<std::size_t, std::size_t>> marks;
};

// What SearchIssue gives beside the matching lines.
struct SearchShown {
  int before = 0, after = 0;  // lines of context of the same page, as grep -B and -A
  bool marks = false;
};

// Every match in the issue in reading order: the name, the entries the reader keeps (title,
// author, description of each), then each line of each page the reader can show, read many
// pages at a time. A page that can no longer be read throws IssueReadError after the matches
// before it.
void SearchIssue(const ReadableIssue& issue, const SearchPattern& pattern,
                 const std::function<void(const SearchMatch&)>& found, SearchShown shown = {});

// The text of code page 437 bytes as the screen shows it, in UTF-8, trailing blanks trimmed.
std::string ShownText(std::string_view bytes);

}  // namespace lector
