/*
 * Recognises an issue's files by name alone, in any case, and lists those a folder holds under the
 * names the disk gives them.
 */
#include "issue_folder.h"

#include <algorithm>
#include <cctype>

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Both ends are given, so a shorter name just differs; unsigned char keeps tolower defined for
  // bytes above 127.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

std::optional<std::size_t> IssueFileIndex(std::string_view name) {
  for (std::size_t k = 0; k < kFileNames.size(); ++k) {
    if (SameIgnoringCase(name, kFileNames[k])) return k;
  }
  return std::nullopt;
}

std::vector<std::string> ExistingIssueFiles(const fs::path& folder, std::error_code& error) {
  std::vector<std::string> found;
  // An unreadable folder ends the loop without throwing: what was found so far is returned, and
  // `error` tells.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IssueFileIndex(name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace lector::zine
