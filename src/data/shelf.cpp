#include "data/shelf.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <span>

#include "console/cp437.h"
#include "data/issue_folder.h"
#include "data/letter_fold.h"
#include "data/packed_issue.h"
#include "data/records.h"
#include "files/file_names.h"
#include "files/system_calls.h"

namespace lector {
namespace {

// FoldedLetter of each byte. Every accented letter of code page 437 is one of Latin-1's, and
// folds to an ASCII letter.
constexpr std::array<uint8_t, 256> kFoldedLetters = [] {
  std::array<uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    const char32_t folded = FoldedCharacter(b < 0x80 ? static_cast<char32_t>(b) : kCp437Glyphs[b]);
    table[b] = static_cast<uint8_t>(folded < 0x80 ? folded : b);
  }
  return table;
}();

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

// The run of digits at text[at], without its leading zeros.
std::string_view NumberAt(std::string_view text, std::size_t& at) {
  // A zero is skipped only while another digit follows, so "007" gives "7" and "000" gives "0",
  // never an empty run.
  while (at < text.size() && text[at] == '0' && at + 1 < text.size() &&
         IsDigit(static_cast<uint8_t>(text[at + 1]))) {
    ++at;
  }
  const std::size_t start = at;
  while (at < text.size() && IsDigit(static_cast<uint8_t>(text[at]))) ++at;
  return text.substr(start, at - start);
}

// -1, 0 or 1 as a sorts before, with or after b, folded.
int CompareFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = static_cast<uint8_t>(a[i]);
    const auto y = static_cast<uint8_t>(b[j]);
    if (IsDigit(x) && IsDigit(y)) {
      const std::string_view m = NumberAt(a, i);
      const std::string_view n = NumberAt(b, j);
      // Without leading zeros the longer run is the larger number, so "9" comes before "10" and no
      // run is too long to compare. Runs of one length compare as text.
      if (m.size() != n.size()) return m.size() < n.size() ? -1 : 1;
      if (const int c = m.compare(n); c != 0) return c < 0 ? -1 : 1;
      // Both positions are already past their runs, so "07" and "7" count as equal here and the
      // rest decides.
      continue;
    }
    const uint8_t fx = FoldedLetter(x), fy = FoldedLetter(y);
    if (fx != fy) return fx < fy ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

uint8_t FoldedLetter(uint8_t byte) {
  return kFoldedLetters[byte];
}

bool NaturalLess(std::string_view a, std::string_view b) {
  const int c = CompareFolded(a, b);
  // "Ana" and "ana" fold alike, so their bytes decide and "Ana" comes first. Only identical names
  // tie.
  return c != 0 ? c < 0 : a < b;
}

std::string ShelfIssue::Title() const {
  return name.empty() ? folder.filename().string() : name;
}

bool HoldsIssue(const std::filesystem::path& folder) {
  // One listing of the folder: the reader asks this wherever it starts, and a walk of it through
  // std::filesystem would cost that start more memory than the whole reading.
  std::vector<std::string> names;
  if (PosixSystemCalls().ListFolder(folder.c_str(), names) != 0) return false;
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return IssueFileIndex(name).has_value(); });
}

ShelfIssue ShelfIssueAt(const std::filesystem::path& folder) {
  ShelfIssue issue{folder, {}};
  // The exact name is the one the reader takes first, and needs no listing of the folder.
  std::error_code error;
  std::string found(kIssueFileName);
  if (!std::filesystem::is_regular_file(folder / found, error)) {
    found = MatchNameInFolder(folder, kIssueFileName, error, true).found;
    if (error || found.empty()) return issue;
  }
  std::ifstream in(folder / found, std::ios::binary);
  std::array<uint8_t, kIssueRecordSize> bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return issue;
  const IssueRecord record = DecodeIssue(bytes);
  issue.name = record.issueName.Text();
  issue.pageCount = record.pageCount;
  return issue;
}

std::string IssueNameIn(const std::filesystem::path& folder) {
  return ShelfIssueAt(folder).name;
}

std::vector<ShelfIssue> ShelfIssues(const std::filesystem::path& shelf, std::error_code& error) {
  std::vector<ShelfIssue> issues;
  std::filesystem::directory_iterator entries(shelf, error);
  for (const std::filesystem::directory_iterator end; !error && entries != end;
       entries.increment(error)) {
    const std::filesystem::path folder = entries->path();
    std::error_code kind;
    if (folder.filename().string().starts_with('.')) continue;
    if (entries->is_regular_file(kind)) {
      // Only what an archive or image holds of issues counts: any other file is no issue.
      std::vector<ShelfIssue> packed = PackedIssuesOrNone(folder);
      std::move(packed.begin(), packed.end(), std::back_inserter(issues));
    } else if (entries->is_directory(kind)) {
      // An issue's name is proof enough that it holds one, without listing it.
      ShelfIssue issue = ShelfIssueAt(folder);
      if (!issue.name.empty() || HoldsIssue(folder)) issues.push_back(std::move(issue));
    }
  }
  std::sort(issues.begin(), issues.end(), [](const ShelfIssue& a, const ShelfIssue& b) {
    const std::string x = a.Title(), y = b.Title();
    if (x != y) return NaturalLess(x, y);
    return NaturalLess(a.folder.filename().string(), b.folder.filename().string());
  });
  return issues;
}

}  // namespace lector
