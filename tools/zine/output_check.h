// The one check of every zine command that writes a file: what it writes must not land on one of
// the issue's own files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lector::zine {

// The name of the issue's file in `issueFolder` that a write at `path` would land on, if any: the
// same file (through links, or as a hard link of it), or a path in that folder under one of the
// issue's names in any case, which would leave the reader two files to choose from.
std::optional<std::string> IssueFileAt(const std::filesystem::path& path,
                                       const std::filesystem::path& issueFolder);

// The message for the user where `output` would land on one of the issue's files; empty where
// it would not.
std::string IssueFileClash(const std::filesystem::path& output,
                           const std::filesystem::path& issueFolder);

}  // namespace lector::zine
