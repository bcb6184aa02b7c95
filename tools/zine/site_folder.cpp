#include "site_folder.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include "output_check.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// The scratch folders of an export, which one that was stopped may leave behind.
constexpr std::string_view kScratchPrefix = ".zine-export-";
// The list as it is while the files are renamed into place: the old files as well as the new.
constexpr std::string_view kListMeanwhile = ".zine-site-meanwhile";

bool IsWriter(std::string_view writer) {
  return writer == "html" || writer == "web";
}

// The name of a file in the folder itself, and not one of the export's own workings.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && !name.starts_with(".zine-");
}

// A folder's name in the list, with its '/'.
bool IsFolderEntry(std::string_view name) {
  return name.ends_with('/') && IsPlainName(name.substr(0, name.size() - 1));
}

bool IsOurs(std::string_view name) {
  return name == kSiteList || name.starts_with(kScratchPrefix);
}

std::string ListText(const std::map<std::string, std::string>& files) {
  std::string text =
      "# The files that zine's exports wrote here, each after the export that "
      "wrote it; a later export removes its own that it no longer writes.\n";
  for (const auto& [name, writer] : files) text += writer + " " + name + "\n";
  return text;
}

}  // namespace

std::map<std::string, std::string> ListedFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  const fs::path list = folder / kSiteList;
  std::error_code error;
  // A link in its place is no list of ours.
  if (!fs::is_regular_file(fs::symlink_status(list, error))) return files;
  std::istringstream lines(ReadWhole(list));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (line.starts_with('#') || space == std::string::npos) continue;
    const std::string writer = line.substr(0, space);
    const std::string name = line.substr(space + 1);
    if (IsWriter(writer) && (IsPlainName(name) || IsFolderEntry(name))) files[name] = writer;
  }
  return files;
}

std::vector<std::string> OthersFiles(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return {};
  if (!fs::is_directory(status)) throw SiteError(folder.string() + " is not a folder");
  const std::map<std::string, std::string> listed = ListedFiles(folder);
  std::vector<std::string> others;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsOurs(name) && !listed.contains(name) && !listed.contains(name + "/")) {
      others.push_back(name);
    }
  }
  if (error) throw SiteError(folder.string() + ": " + error.message());
  std::sort(others.begin(), others.end());
  return others;
}

namespace {

void CheckFile(const fs::path& folder, const SiteFile& file, const fs::path& issueFolder) {
  std::error_code error;
  if (!IsPlainName(file.name)) throw SiteError(file.name + ": not a name for a site's file");
  const fs::path target = folder / file.name;
  if (const std::string clash = IssueFileClash(target, issueFolder); !clash.empty()) {
    throw SiteError(clash);
  }
  if (fs::is_directory(fs::symlink_status(target, error))) {
    throw SiteError(target.string() + " is a folder; nothing written");
  }
}

// A folder of the site: a plain name, and nothing but a folder there already.
void CheckFolderTarget(const fs::path& folder, const std::string& name) {
  std::error_code error;
  if (!IsPlainName(name)) throw SiteError(name + ": not a name for a site's folder");
  const fs::path target = folder / name;
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    throw SiteError(target.string() + " is not a folder; nothing written");
  }
}

// What `writer` wrote in a folder it writes no longer: its plain files go, and the folder with
// them once nothing else is left there; what other exports wrote stays listed. Whether the
// folder is gone.
bool RemoveFolderSite(const fs::path& folder, std::string_view writer) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return true;
  std::map<std::string, std::string> rest;
  for (const auto& [name, by] : ListedFiles(folder)) {
    const fs::path path = folder / name;
    if (by == writer && fs::is_regular_file(fs::symlink_status(path, error))) {
      fs::remove(path, error);
    } else if (by != writer) {
      rest[name] = by;
    }
  }
  if (rest.empty()) {
    fs::remove(folder / kSiteList, error);
    return fs::remove(folder, error);  // only where it is empty now
  }
  {
    const ScratchFolder scratch(folder, kScratchPrefix);
    WriteNewFile(scratch.Path() / kSiteList, ListText(rest), false);
    MoveInto(scratch.Path() / kSiteList, folder / kSiteList);
  }
  return false;
}

// The folder made ready for a site: created, and no folder of it landing on anything else.
const fs::path& Prepared(const fs::path& folder, const std::vector<std::string>& folderNames) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw SiteError(folder.string() + ": " + error.message());
  for (const std::string& name : folderNames) CheckFolderTarget(folder, name);
  return folder;
}

// Everything is checked before anything is written: the folder, its files and its folders.
void CheckSite(const fs::path& folder, const std::vector<SiteFile>& files,
               const fs::path& issueFolder, const std::vector<SiteFolder>& folders) {
  std::vector<std::string> names;
  for (const SiteFolder& inside : folders) names.push_back(inside.name);
  Prepared(folder, names);
  for (const SiteFile& file : files) CheckFile(folder, file, issueFolder);
  for (const SiteFolder& inside : folders) {
    for (const SiteFile& file : inside.files) {
      CheckFile(folder / inside.name, file, inside.issueFolder);
    }
  }
}

// The folder's list of files as it will be (others' entries kept, this writer's as it writes
// them now), and this writer's old entries that go.
struct SiteLists {
  std::map<std::string, std::string> after;
  std::map<std::string, std::string> meanwhile;  // after, with the entries still to remove
  std::vector<std::string> gone;
};

SiteLists PlanLists(const fs::path& folder, std::string_view writer,
                    const std::vector<SiteFile>& files, const std::vector<SiteFolder>& folders) {
  const std::map<std::string, std::string> before = ListedFiles(folder);
  SiteLists lists;
  for (const auto& [name, by] : before) {
    if (by != writer) lists.after[name] = by;
  }
  for (const SiteFile& file : files) {
    lists.after[file.name] = file.writer.empty() ? std::string(writer) : file.writer;
  }
  for (const SiteFolder& inside : folders) lists.after[inside.name + "/"] = writer;
  lists.meanwhile = lists.after;
  for (const auto& [name, by] : before) {
    if (by == writer && !lists.after.contains(name)) {
      lists.gone.push_back(name);
      lists.meanwhile[name] = by;
    }
  }
  return lists;
}

// This writer's old entries that the new site does not have.
void RemoveGone(const fs::path& folder, std::string_view writer, const fs::path& issueFolder,
                SiteLists& lists) {
  std::error_code error;
  for (const std::string& name : lists.gone) {
    if (name.ends_with('/')) {
      // A folder that others' files keep stays listed, so that it is still known as ours.
      if (!RemoveFolderSite(folder / name.substr(0, name.size() - 1), writer)) {
        lists.after[name] = std::string(writer);
      }
      continue;
    }
    // Only a plain file, as the export left it: a link or a folder there is someone else's.
    const fs::path path = folder / name;
    if (fs::is_regular_file(fs::symlink_status(path, error)) && !IssueFileAt(path, issueFolder)) {
      fs::remove(path, error);
    }
  }
}

}  // namespace

void WriteSite(const fs::path& folder, std::string_view writer, const std::vector<SiteFile>& files,
               const fs::path& issueFolder, const std::vector<SiteFolder>& folders) {
  CheckSite(folder, files, issueFolder, folders);
  std::vector<std::string> names;
  for (const SiteFolder& inside : folders) names.push_back(inside.name);
  SiteWriter site(folder, writer, issueFolder, names);
  for (const SiteFile& file : files) site.Add(file);
  for (const SiteFolder& inside : folders) site.Add(inside);
  site.Finish();
}

SiteWriter::SiteWriter(const fs::path& folder, std::string_view writer, const fs::path& issueFolder,
                       const std::vector<std::string>& folderNames)
    : folder_(folder),
      writer_(writer),
      issueFolder_(issueFolder),
      scratch_(Prepared(folder, folderNames), kScratchPrefix) {
  std::vector<SiteFolder> planned;
  for (const std::string& name : folderNames) planned.push_back({name, {}, {}});
  // Until the site is finished the list names the old files as well as the folders to come, so
  // that an export stopped half way still leaves a folder whose every file the next one knows.
  const SiteLists lists = PlanLists(folder_, writer_, {}, planned);
  WriteNewFile(scratch_.Path() / kListMeanwhile, ListText(lists.meanwhile), false);
  MoveInto(scratch_.Path() / kListMeanwhile, folder_ / kSiteList);
}

void SiteWriter::Add(const SiteFile& file) {
  CheckFile(folder_, file, issueFolder_);
  WriteNewFile(scratch_.Path() / file.name, file.bytes, false);
  files_.push_back({file.name, {}, file.writer});
  ++fileCount_;
}

void SiteWriter::Add(const SiteFolder& inside) {
  CheckFolderTarget(folder_, inside.name);
  WriteSite(folder_ / inside.name, writer_, inside.files, inside.issueFolder);
  folders_.push_back({inside.name, {}, {}});
  fileCount_ += inside.files.size();
}

void SiteWriter::Finish() {
  SiteLists lists = PlanLists(folder_, writer_, files_, folders_);
  WriteNewFile(scratch_.Path() / kListMeanwhile, ListText(lists.meanwhile), false);
  MoveInto(scratch_.Path() / kListMeanwhile, folder_ / kSiteList);
  for (const SiteFile& file : files_) {
    MoveInto(scratch_.Path() / file.name, folder_ / file.name);
  }
  RemoveGone(folder_, writer_, issueFolder_, lists);
  WriteNewFile(scratch_.Path() / kSiteList, ListText(lists.after), false);
  MoveInto(scratch_.Path() / kSiteList, folder_ / kSiteList);
}

std::string OthersFilesRefusal(const fs::path& folder) {
  const std::vector<std::string> others = OthersFiles(folder);
  if (others.empty()) return {};
  std::string names;
  for (std::size_t k = 0; k < others.size() && k < 3; ++k) names += (k ? ", " : "") + others[k];
  if (others.size() > 3) names += ", ...";
  return folder.string() + " holds files that no export of zine wrote (" + names +
         "); nothing written; --force writes there anyway, over those under the site's names";
}

}  // namespace lector::zine
