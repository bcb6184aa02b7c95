/*
 * Picks the file that a wanted name means from a list of entries, comparing ASCII letters without
 * case. MatchNameInFolder gathers the names and hands them to MatchName, which collects the
 * matches and settles on one, or on none where several differ only in case. The caller then tells
 * the outcomes apart through NameMatch and can word the clash with Clash.
 */
#include "files/file_names.h"

#include <algorithm>
#include <array>

namespace lector {
namespace {

// Locale-blind on purpose: a user's locale must not decide which file an issue is read from.
char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Counts that read better as words; larger ones stay digits.
std::string CountWord(std::size_t n) {
  constexpr std::array<std::string_view, 10> kWords = {"no",   "one", "two",   "three", "four",
                                                       "five", "six", "seven", "eight", "nine"};
  return n < kWords.size() ? std::string(kWords[n]) : std::to_string(n);
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a name never matches a longer one that begins
  // with it.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string NameMatch::Clash(std::string_view wanted) const {
  std::string text = CountWord(matches.size()) + " files match " + std::string(wanted) + ":";
  for (std::size_t k = 0; k < matches.size(); ++k) text += (k == 0 ? " " : ", ") + matches[k];
  return text;
}

NameMatch MatchName(std::vector<std::string> entries, std::string_view wanted) {
  NameMatch match;
  for (std::string& entry : entries) {
    if (SameNameIgnoringCase(entry, wanted)) match.matches.push_back(std::move(entry));
  }
  std::sort(match.matches.begin(), match.matches.end());
  // Drops repeats, so that one name listed twice is no clash; unique sees only neighbours, hence
  // the sort before it.
  match.matches.erase(std::unique(match.matches.begin(), match.matches.end()), match.matches.end());
  if (std::find(match.matches.begin(), match.matches.end(), wanted) != match.matches.end()) {
    match.found = wanted;
  } else if (match.matches.size() == 1) {
    match.found = match.matches.front();
  }
  return match;
}

NameMatch MatchNameInFolder(const std::filesystem::path& folder, std::string_view wanted,
                            std::error_code& error, bool regularFilesOnly) {
  std::vector<std::string> entries;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kindError;
    // An entry whose kind cannot be read is passed over; its own error variable keeps the listing
    // going.
    if (regularFilesOnly && !it->is_regular_file(kindError)) continue;
    entries.push_back(it->path().filename().string());
  }
  // A listing that broke off is thrown away whole, as a match or clash may lie in the unread rest.
  if (error) return {};
  return MatchName(std::move(entries), wanted);
}

}  // namespace lector
