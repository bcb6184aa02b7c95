// The three files of an issue in a folder, found as the reader finds them: by their exact
// names, or else by the one name that matches regardless of case (platform/file_names.h).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/issue_check.h"

namespace lector {

inline constexpr std::array<std::string_view, 3> kIssueFileNames = {
    kPagesFileName, kContentsFileName, kIssueFileName};

// Which of kIssueFileNames a file name is, in any case.
std::optional<std::size_t> IssueFileIndex(std::string_view name);

// The issue files that a folder holds, sorted. The reader also takes a name that differs only
// in case, so such a file counts as well.
std::vector<std::string> ExistingIssueFiles(const std::filesystem::path& folder,
                                            std::error_code& error);

// Checks the issue in the folder, reading its pages in large blocks.
CheckReport CheckIssueFolder(const std::filesystem::path& folder);

// The three files opened once, as the reader opens them, and read only as far as asked: the
// heads of the files and then a page at a time, so that what lies past the issue costs nothing.
class OpenIssue {
 public:
  // The folder may be an archive or image, or a folder inside one ("shelf.zip/N3").
  explicit OpenIssue(const std::filesystem::path& folder);
  ~OpenIssue();
  OpenIssue(const OpenIssue&) = delete;
  OpenIssue& operator=(const OpenIssue&) = delete;

  // The check, the folder's own findings (missing, unreadable or clashing files) first.
  CheckReport Check();
  // The check without the lines of the pages, whose findings are all warnings: the same errors
  // from the heads and sizes of the files alone, without reading the pages.
  CheckReport CheckStructure();
  // What the reader takes from the files; its pages are read from this, which must outlive it.
  ReadableIssue Readable();

 private:
  class File;
  void CheckHeads(IssueChecker& checker);
  std::optional<Finding> folderProblem_;
  std::vector<Finding> findings_;
  std::map<std::string, std::string> packedFiles_;  // an archive's or image's issue, held once
  std::unique_ptr<File> issue_, contents_, pages_;
};

}  // namespace lector
