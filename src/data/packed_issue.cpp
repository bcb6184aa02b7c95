/*
 * Finds the issues inside an archive or image and reads their files into memory. The listing of
 * paths gives the folders that hold an issue, and a folder's files are then read by the paths
 * listed for it. Listing a shelf takes only the issue record of each issue, while opening one
 * takes all its files.
 */
#include "data/packed_issue.h"

#include <algorithm>
#include <set>

#include "data/issue_folder.h"
#include "data/records.h"
#include "files/file_names.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

// The folder inside and the name of a listed path.
std::pair<std::string, std::string> Split(const std::string& path) {
  // "N1/VARIAS.DAT" gives "N1" and "VARIAS.DAT"; a path without a slash lies in the root, "".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// The issue's name and page count from the head of its VARIAS.DAT, as ShelfIssueAt reads one.
void ReadHead(ShelfIssue& issue, const IssueFiles& files) {
  const std::string_view bytes = IssueBytesInOrder(files)[2];
  // A missing or short record leaves the name empty and the count 0, so Title falls back to the
  // folder's name.
  if (bytes.size() < kIssueRecordSize) return;
  std::array<uint8_t, kIssueRecordSize> head{};
  std::copy_n(bytes.begin(), head.size(), head.begin());
  const IssueRecord record = DecodeIssue(head);
  issue.name = record.issueName.Text();
  issue.pageCount = record.pageCount;
}

}  // namespace

bool IsPackedFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::vector<std::string> IssueFoldersInside(const PackedFiles& packed) {
  std::set<std::string> folders;
  for (const PackedFile& file : packed.Files()) {
    const auto [inside, name] = Split(file.path);
    // A slash left in the folder means it lies deeper than one level, as "a/b" does. One issue
    // file is enough to count, and the set drops repeats.
    if (inside.find('/') == std::string::npos && IssueFileIndex(name)) folders.insert(inside);
  }
  if (folders.count("") != 0) return {""};
  return {folders.begin(), folders.end()};
}

IssueFiles ReadIssueInside(PackedFiles& packed, const std::string& inside, bool recordOnly) {
  std::vector<std::string> paths;
  for (const PackedFile& file : packed.Files()) {
    const auto [folder, name] = Split(file.path);
    const std::optional<std::size_t> index = IssueFileIndex(name);
    // Index 2 is VARIAS.DAT, the same place it has in IssueBytesInOrder.
    if (folder == inside && index && (!recordOnly || *index == 2)) paths.push_back(file.path);
  }
  IssueFiles files;
  for (auto& [path, bytes] : packed.Read(paths)) files[Split(path).second] = std::move(bytes);
  return files;
}

std::vector<ShelfIssue> PackedIssues(const fs::path& file) {
  const std::unique_ptr<PackedFiles> packed = OpenPackedFiles(file.string());
  std::vector<ShelfIssue> issues;
  for (const std::string& inside : IssueFoldersInside(*packed)) {
    // Joining an empty path would end the folder in a slash, and its filename, which Title uses,
    // would be empty.
    ShelfIssue issue{inside.empty() ? file : file / inside, {}};
    issue.packedFile = file;
    issue.inside = inside;
    ReadHead(issue, ReadIssueInside(*packed, inside, true));
    issues.push_back(std::move(issue));
  }
  return issues;
}

std::vector<ShelfIssue> PackedIssuesOrNone(const fs::path& file) {
  try {
    return PackedIssues(file);
  } catch (const PackedError&) {
    return {};
  }
}

std::optional<PackedPlace> PackedPlaceOf(const fs::path& path) {
  std::error_code error;
  fs::path inside;
  // Climbs from the full path until something exists, gathering the names passed: for
  // "shelf/a.zip/N1" with a.zip a file, the result is "shelf/a.zip" and "N1".
  for (fs::path at = path.lexically_normal(); !at.empty(); at = at.parent_path()) {
    if (at.filename().empty()) at = at.parent_path();  // "a.zip/" names a.zip
    const fs::file_status status = fs::status(at, error);
    if (fs::is_regular_file(status)) return PackedPlace{at, InnerPath(inside.generic_string())};
    // A folder met first means the path is in no packed file. The root is its own parent, so
    // without the second test the loop would not end.
    if (fs::exists(status) || at == at.parent_path()) return std::nullopt;
    inside = inside.empty() ? at.filename() : at.filename() / inside;
  }
  return std::nullopt;
}

IssueFiles ReadIssueAt(const PackedPlace& place) {
  const std::unique_ptr<PackedFiles> packed = OpenPackedFiles(place.file.string());
  const std::vector<std::string> folders = IssueFoldersInside(*packed);
  const bool named = std::find(folders.begin(), folders.end(), place.inside) != folders.end();
  // With no folder named, a sole issue is taken wherever it lies: "a.zip" holding just N1 reads
  // N1.
  if (named || (place.inside.empty() && folders.size() == 1)) {
    return ReadIssueInside(*packed, named ? place.inside : folders.front());
  }
  const std::string shown = place.file.string();
  if (!place.inside.empty()) throw PackedError(shown + " holds no issue in " + place.inside);
  if (folders.empty()) throw PackedError(shown + " holds no issue");
  throw PackedError(shown + " holds " + std::to_string(folders.size()) + " issues: name one as " +
                    shown + "/" + folders.front());
}

IssueFiles ReadPackedIssue(const ShelfIssue& issue) {
  return ReadIssueAt({issue.packedFile, issue.inside});
}

std::vector<std::string_view> IssueBytesInOrder(const IssueFiles& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  std::vector<std::string_view> ordered;
  for (const std::string_view wanted : kIssueFileNames) {
    const NameMatch match = MatchName(names, wanted);
    // A missing file still takes its place, so callers can index the result. The views point into
    // `files`, which must outlive them.
    ordered.push_back(match.found.empty() ? std::string_view{} : files.at(match.found));
  }
  return ordered;
}

}  // namespace lector
