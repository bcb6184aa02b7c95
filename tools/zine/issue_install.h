// `zine build`'s writing of an issue into its folder: the three files are replaced together,
// so that a kill at any point leaves the old issue there or the new one, never a mix.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "data/issue_writer.h"

namespace lector::zine {

// The issue files that a folder already holds, for each of the three names. The reader also
// takes a name that differs only in case, so such a file counts as well.
using ExistingFiles = std::array<std::vector<std::string>, 3>;

ExistingFiles IssueFilesByName(const std::filesystem::path& folder, std::error_code& error);

// The name a new file takes: the old file's own, so that its case stays and no second copy of
// it stands beside it; the exact name where it is among several.
std::string TargetName(int k, const ExistingFiles& existing);

// Asked before each step of the install: false stops it there as a kill would, cleaning
// nothing up, so that the tests see what a kill at that step leaves.
using GoOn = std::function<bool()>;

// Writes the issue into the folder, replacing the files that `existing` names (the other
// spellings go); "" when done, else "why; what that left". What killed builds left beside or
// inside the folder is cleared first.
std::string InstallIssue(
    const std::filesystem::path& folder, const Issue& issue, const ExistingFiles& existing,
    const GoOn& goOn = [] { return true; });

}  // namespace lector::zine
