// A plain string looked for in what the reader shows of an issue: its name, its contents entries
// and the lines of its pages, as the screens show them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/issue_check.h"

namespace lector {

struct SearchOptions {
  bool ignoreCase = false;
  bool foldAccents = true;  // "pagina" finds "página"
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

 private:
  SearchPattern() = default;

  std::array<uint8_t, 256> fold_{};
  std::string needle_;    // folded
  bool possible_ = true;  // false where the pattern holds a character no issue can hold
};

// What a match is on.
enum class MatchKind { kName, kTitle, kAuthor, kDescription, kPage };
// "name", "title", "author", "description", "page": stable, for scripts.
std::string_view MatchKindName(MatchKind kind);

struct SearchMatch {
  MatchKind kind = MatchKind::kPage;
  int entry = 0;     // from 1, for the entry kinds
  int page = 0;      // from 1, for kPage
  int line = 0;      // from 1, for kPage
  std::string text;  // UTF-8, as the screen shows it, trailing blanks trimmed
};

// Every match in the issue in reading order: the name, the entries the reader keeps (title,
// author, description of each), then each line of each page the reader can show, read a page
// at a time. A page that can no longer be read throws IssueReadError after the matches before
// it.
void SearchIssue(const ReadableIssue& issue, const SearchPattern& pattern,
                 const std::function<void(const SearchMatch&)>& found);

// The text of code page 437 bytes as the screen shows it, in UTF-8, trailing blanks trimmed.
std::string ShownText(std::string_view bytes);

}  // namespace lector
