/*
 * Decides whether a write would land on one of the issue's files, first by the file's identity on
 * the disk, then by folder and name, which also catches a file that is not there yet.
 */
#include "output_check.h"

#include <sys/stat.h>

#include <system_error>

#include "data/issue_folder.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  // stat follows links, and device and inode together identify a file, so symbolic and hard links
  // both match; a path that leads nowhere matches nothing.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Where a path leads through the links of its last part; the last of them may lead nowhere yet.
fs::path LinkTarget(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path link = fs::read_symlink(path, error);
    if (error) break;
    // A relative link counts from the folder that holds it: out/a leading to ../b gives out/../b.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

std::optional<std::string> IssueNameIn(const fs::path& path, const fs::path& issueFolder) {
  const std::optional<std::size_t> index = IssueFileIndex(path.filename().string());
  if (!index) return std::nullopt;
  std::error_code error;
  // A bare file name has an empty parent, which names no folder to compare.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::equivalent(folder, issueFolder, error)) return std::nullopt;
  return std::string(kIssueFileNames[*index]);
}

}  // namespace

std::optional<std::string> IssueFileAt(const fs::path& path, const fs::path& issueFolder) {
  std::error_code error;
  for (const std::string& name : ExistingIssueFiles(issueFolder, error)) {
    if (SameFile(path, issueFolder / name)) return name;
  }
  if (auto name = IssueNameIn(path, issueFolder)) return name;
  // Writing through a dangling link creates its target, so the target's name counts too.
  return IssueNameIn(LinkTarget(path), issueFolder);
}

std::string IssueFileClash(const fs::path& output, const fs::path& issueFolder) {
  const std::optional<std::string> name = IssueFileAt(output, issueFolder);
  if (!name) return {};
  return output.string() + " would be one of the issue's files (" + *name + "); nothing written";
}

}  // namespace lector::zine
