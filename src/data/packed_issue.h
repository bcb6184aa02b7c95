// Issues in an archive or on a diskette image, found as in a folder: by the names of their
// files in any case, in the root or in one folder inside. Nothing is unpacked to disk.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/shelf.h"
#include "files/packed_files.h"

namespace lector {

// An issue's files by name (without the folder inside) -> bytes: every file whose name is one
// of the issue's in any case, so that two that clash are seen as in a folder.
using IssueFiles = std::map<std::string, std::string>;

// Whether the path is a regular file, which only an archive or an image can be read from.
bool IsPackedFile(const std::filesystem::path& path);

// The folders inside that hold an issue: the root ("") where it holds a file of one, else the
// folders of the root that do, sorted.
std::vector<std::string> IssueFoldersInside(const PackedFiles& packed);

// The issue files in a folder inside, read in one pass; VARIAS.DAT alone where `recordOnly`.
IssueFiles ReadIssueInside(PackedFiles& packed, const std::string& inside, bool recordOnly = false);

// Where a path runs into an archive or image: the file, and the folder named inside it ("" where
// the path ends at the file).
struct PackedPlace {
  std::filesystem::path file;
  std::string inside;
};
// Nothing for a path through folders alone.
std::optional<PackedPlace> PackedPlaceOf(const std::filesystem::path& path);

// The issue files at the place: in the folder inside it names, else the file's one issue.
// Throws PackedError, also where the file holds several issues or none.
IssueFiles ReadIssueAt(const PackedPlace& place);

// The issues of the archive or image at `file`, as a shelf lists them (folder: the file, then
// the folder inside). Throws PackedError.
std::vector<ShelfIssue> PackedIssues(const std::filesystem::path& file);

// The same, or none where the file is no archive or image, or a damaged one.
std::vector<ShelfIssue> PackedIssuesOrNone(const std::filesystem::path& file);

// The files of one of those issues. Throws PackedError.
IssueFiles ReadPackedIssue(const ShelfIssue& issue);

// The bytes of PANTALLA.DAT, titulos.DAT and VARIAS.DAT in that order, each as the reader would
// take it (its exact name, else the one that matches in case); empty where missing.
std::vector<std::string_view> IssueBytesInOrder(const IssueFiles& files);

}  // namespace lector
