// The folder that holds an issue's three files.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/records.h"

namespace lector::zine {

inline constexpr std::array<std::string_view, 3> kFileNames = {kPagesFileName, kContentsFileName,
                                                               kIssueFileName};

// The issue files that a folder holds, sorted. The reader also takes a name that differs only
// in case, so such a file counts as well.
std::vector<std::string> ExistingIssueFiles(const std::filesystem::path& folder,
                                            std::error_code& error);

// Which of kFileNames a file name is, in any case.
std::optional<std::size_t> IssueFileIndex(std::string_view name);

}  // namespace lector::zine
