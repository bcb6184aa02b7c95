// The three files of an issue in a folder, found as the reader finds them: by their exact
// names, or else by the one name that matches regardless of case.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "data/issue_check.h"

namespace lector {

// Checks the issue in the folder, reading its pages in large blocks.
CheckReport CheckIssueFolder(const std::filesystem::path& folder);

// The three files opened once, as the reader opens them, and read only as far as asked: the
// heads of the files and then a page at a time, so that what lies past the issue costs nothing.
class OpenIssue {
 public:
  explicit OpenIssue(const std::filesystem::path& folder);
  ~OpenIssue();
  OpenIssue(const OpenIssue&) = delete;
  OpenIssue& operator=(const OpenIssue&) = delete;

  // The check, the folder's own findings (missing, unreadable or clashing files) first.
  CheckReport Check();
  // What the reader takes from the files; its pages are read from this, which must outlive it.
  ReadableIssue Readable();

 private:
  class File;
  std::optional<Finding> folderProblem_;
  std::vector<Finding> findings_;
  std::unique_ptr<File> issue_, contents_, pages_;
};

}  // namespace lector
