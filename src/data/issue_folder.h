// The three files of an issue in a folder, found as the reader finds them: by their exact
// names, or else by the one name that matches regardless of case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/issue_check.h"

namespace lector {

// Checks the issue in the folder, reading its pages in large blocks.
CheckReport CheckIssueFolder(const std::filesystem::path& folder);

// The files read whole; a file that could not be read is empty, and the findings say why.
struct LoadedIssue {
  std::optional<std::vector<uint8_t>> pages;
  std::optional<std::vector<uint8_t>> contents;
  std::optional<std::vector<uint8_t>> issue;
  std::vector<Finding> folderFindings;  // missing, unreadable or clashing files

  IssueBytes Bytes() const;
  // The check of the files read, with the folder's own findings first.
  CheckReport Check() const;
};
LoadedIssue LoadIssueFolder(const std::filesystem::path& folder);

}  // namespace lector
