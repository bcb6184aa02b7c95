// Names of files in a folder, matched as a DOS disk matches them: regardless of the case of
// the ASCII letters, and of nothing else. The reader, `zine` and the browser page all find an
// issue's files this way, so that each takes the same file or stops at the same clash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lector {

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// What a wanted name finds among a folder's entries.
struct NameMatch {
  std::string found;                 // the entry to open; empty where none or several match
  std::vector<std::string> matches;  // every entry that matches regardless of case, sorted

  bool Missing() const { return matches.empty(); }
  // Several match and none exactly: no one of them can be told as the file.
  bool Ambiguous() const { return found.empty() && matches.size() > 1; }
  // "two files match NAME: A, B", with every match; meant where matches holds more than one.
  std::string Clash(std::string_view wanted) const;
};

// The exact name where an entry has it, else the one entry that matches regardless of case.
NameMatch MatchName(std::vector<std::string> entries, std::string_view wanted);

// The same over the entries of a folder (of every kind, or only its regular files); a folder
// that cannot be listed sets `error` and matches nothing.
NameMatch MatchNameInFolder(const std::filesystem::path& folder, std::string_view wanted,
                            std::error_code& error, bool regularFilesOnly = false);

}  // namespace lector
