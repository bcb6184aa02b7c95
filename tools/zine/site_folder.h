// The folder that `zine export html` and `zine export web` write a site into. Each export lists
// the files it wrote in kSiteList there, so that a later one knows its own files from anyone
// else's: it replaces them, and removes those it wrote before and writes no longer.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace lector::zine {

// One line per file, "WRITER NAME", WRITER being html or web; "WRITER NAME/" for a folder that
// holds a site of its own (an issue of a shelf), with its own list.
inline constexpr std::string_view kSiteList = ".zine-site";

using SiteError = FileError;

struct SiteFile {
  std::string name;
  std::string bytes;
  std::string writer = {};  // empty: the export writing the site; else the one whose file it is
};

// A site inside the site, in a folder of its own.
struct SiteFolder {
  std::string name;
  std::vector<SiteFile> files;
  std::filesystem::path issueFolder;  // the issue its files come from
};

// The files that the list in the folder names, each with the export that wrote it; a folder's
// name ends in '/'. Lines that name no plain file of the folder itself are not taken.
std::map<std::string, std::string> ListedFiles(const std::filesystem::path& folder);

// What the folder holds that no export of ours wrote there, sorted; nothing where it does not
// exist. Throws SiteError where it is not a folder or cannot be listed.
std::vector<std::string> OthersFiles(const std::filesystem::path& folder);
// Why an export stops at a folder that holds such files, naming the first of them; empty where
// there are none.
std::string OthersFilesRefusal(const std::filesystem::path& folder);

// Writes the files into a scratch folder inside `folder` (created if missing), never opening a
// file that is there, and only then renames them into place; then removes what `writer` wrote
// there before and no longer writes, where it is still a plain file. Nothing is written where a
// file would land on one of the issue's own files in `issueFolder`. Each of `folders` is written
// the same way inside, while the list names it; one that `writer` wrote before and no longer
// writes loses its files, and goes once nothing else is left in it. Throws SiteError.
void WriteSite(const std::filesystem::path& folder, std::string_view writer,
               const std::vector<SiteFile>& files, const std::filesystem::path& issueFolder,
               const std::vector<SiteFolder>& folders = {});

// WriteSite a piece at a time, so that a site of any size is never held whole: each file goes
// to the scratch folder as it is added and into place at Finish, each folder into place as it
// is added. A folder or file not added by Finish is not in the site. Throws SiteError.
class SiteWriter {
 public:
  // `folderNames`: the folders that may be added, which the list names from the start so that
  // an export stopped half way leaves none unknown.
  SiteWriter(const std::filesystem::path& folder, std::string_view writer,
             const std::filesystem::path& issueFolder, const std::vector<std::string>& folderNames);
  void Add(const SiteFile& file);
  void Add(const SiteFolder& inside);
  void Finish();
  // The files added, its folders' too.
  std::size_t FileCount() const { return fileCount_; }

 private:
  std::filesystem::path folder_;
  std::string writer_;
  std::filesystem::path issueFolder_;
  ScratchFolder scratch_;
  std::vector<SiteFile> files_;      // names and writers; the bytes are in the scratch folder
  std::vector<SiteFolder> folders_;  // names only
  std::size_t fileCount_ = 0;
};

}  // namespace lector::zine
