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

void CheckFiles(const fs::path& folder, const std::vector<SiteFile>& files,
                const fs::path& issueFolder) {
  std::error_code error;
  for (const SiteFile& file : files) {
    if (!IsPlainName(file.name)) throw SiteError(file.name + ": not a name for a site's file");
    const fs::path target = folder / file.name;
    if (const std::string clash = IssueFileClash(target, issueFolder); !clash.empty()) {
      throw SiteError(clash);
    }
    if (fs::is_directory(fs::symlink_status(target, error))) {
      throw SiteError(target.string() + " is a folder; nothing written");
    }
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

// Everything is checked before anything is written: the folder, its files and its folders.
void CheckSite(const fs::path& folder, const std::vector<SiteFile>& files,
               const fs::path& issueFolder, const std::vector<SiteFolder>& folders) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw SiteError(folder.string() + ": " + error.message());
  CheckFiles(folder, files, issueFolder);
  for (const SiteFolder& inside : folders) {
    if (!IsPlainName(inside.name))
      throw SiteError(inside.name + ": not a name for a site's folder");
    const fs::path target = folder / inside.name;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
      throw SiteError(target.string() + " is not a folder; nothing written");
    }
    CheckFiles(target, inside.files, inside.issueFolder);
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
  SiteLists lists = PlanLists(folder, writer, files, folders);
  const ScratchFolder scratch(folder, kScratchPrefix);
  for (const SiteFile& file : files) WriteNewFile(scratch.Path() / file.name, file.bytes, false);
  WriteNewFile(scratch.Path() / kListMeanwhile, ListText(lists.meanwhile), false);
  // Until the old files are gone the list names them too, so that an export stopped half way
  // still leaves a folder whose every file the next one knows.
  MoveInto(scratch.Path() / kListMeanwhile, folder / kSiteList);
  for (const SiteFolder& inside : folders) {
    WriteSite(folder / inside.name, writer, inside.files, inside.issueFolder);
  }
  for (const SiteFile& file : files) MoveInto(scratch.Path() / file.name, folder / file.name);
  RemoveGone(folder, writer, issueFolder, lists);
  WriteNewFile(scratch.Path() / kSiteList, ListText(lists.after), false);
  MoveInto(scratch.Path() / kSiteList, folder / kSiteList);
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
