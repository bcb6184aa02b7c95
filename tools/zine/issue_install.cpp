#include "issue_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include "data/issue_folder.h"
#include "files.h"
#include "files/shown_name.h"

namespace lector::zine {

namespace fs = std::filesystem;

ExistingFiles IssueFilesByName(const fs::path& folder, std::error_code& error) {
  ExistingFiles found;
  for (const std::string& name : ExistingIssueFiles(folder, error)) {
    found[*IssueFileIndex(name)].push_back(name);
  }
  return found;
}

std::string TargetName(int k, const ExistingFiles& existing) {
  const std::vector<std::string>& names = existing[k];
  if (names.empty() || std::find(names.begin(), names.end(), kIssueFileNames[k]) != names.end()) {
    return std::string(kIssueFileNames[k]);
  }
  return names.front();
}

namespace {

// Scratch folders are named this, inside the issue's folder for the one-at-a-time install and
// after ".NAME" beside it for the swap.
constexpr std::string_view kScratchTag = ".zine-build-";

// The test seam's stop, which unwinds past every clean-up as a kill would.
struct Stopped {};
// The folders cannot be swapped; nothing of the issue's folder has changed.
struct NoSwap {};

void Next(const GoOn& goOn) {
  if (!goOn()) throw Stopped{};
}

// Creates the file, which must not be there yet, and writes the records into it as they are
// encoded, flushed to the disk; throws FileError.
template <typename Record>
void WriteNewRecords(const fs::path& path, const std::vector<Record>& records) {
  WriteNewFile(
      path,
      [&](std::ostream& out) {
        for (const Record& record : records) {
          const auto bytes = Encode(record);
          out.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        }
      },
      true);
}

// The three files under the names they will have, a step each.
void WriteIssueFiles(const fs::path& scratch, const Issue& issue, const ExistingFiles& existing,
                     const GoOn& goOn) {
  // Encoded a record at a time on the way out: the pages are held once, as compiled.
  Next(goOn);
  WriteNewRecords(scratch / TargetName(0, existing), issue.pages);
  Next(goOn);
  WriteNewRecords(scratch / TargetName(1, existing), issue.entries);
  Next(goOn);
  WriteNewRecords(scratch / TargetName(2, existing), std::vector<IssueRecord>{issue.record});
}

// Empties a scratch folder of what a build put there, and removes it: issue files, and links
// to what `folder` holds under the same name. Anything else is someone's and stays, and so
// does the folder then.
bool ClearScratch(const fs::path& scratch, const fs::path& folder) {
  return RemoveOwnEntries(scratch, [&](const std::string& name, const struct stat& status) {
    if (IssueFileIndex(name)) return true;
    struct stat kept {};
    return ::lstat((folder / name).c_str(), &kept) == 0 && kept.st_dev == status.st_dev &&
           kept.st_ino == status.st_ino;
  });
}

// The issue's folder with `.`, a trailing slash and links resolved, so that the swap takes the
// real folder and not a link to it; its parent, and the swap's scratch prefix there.
struct Place {
  fs::path folder;
  fs::path parent;
  std::string prefix;
};

std::optional<Place> SwapPlace(const fs::path& given) {
  std::error_code error;
  const fs::path folder = fs::canonical(given, error);
  if (error || folder.filename().empty()) return std::nullopt;
  return Place{folder, folder.parent_path(),
               "." + folder.filename().string() + std::string(kScratchTag)};
}

// Whether a folder built beside this one could take its place unnoticed: on the same file
// system (not a mount point), ours (the new one would be), and where we may write, so that a
// folder made read-only still refuses the build.
bool CanSwap(const Place& place, struct stat& status) {
  struct stat parent {};
  const auto writable = [](const fs::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  };
  return ::lstat(place.folder.c_str(), &status) == 0 &&
         ::stat(place.parent.c_str(), &parent) == 0 && status.st_dev == parent.st_dev &&
         status.st_uid == ::geteuid() && writable(place.folder) && writable(place.parent);
}

// Hard links in the scratch folder to all that the folder holds besides the issue, a symbolic
// link as itself, so that a kill never leaves the user's files at the scratch name alone.
void LinkOthers(const fs::path& folder, const fs::path& scratch) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    struct stat status {};
    // A folder cannot be linked, and one with an issue file's name would be lost.
    if (::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) throw NoSwap{};
    if (IssueFileIndex(path.filename().string())) continue;
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, (scratch / path.filename()).c_str(), 0) != 0) {
      throw NoSwap{};
    }
  }
  if (error) throw NoSwap{};
}

// The scratch folder built whole and swapped with the folder in one rename; the old folder,
// then at the scratch name, emptied of what is known and removed. Nothing where the folders
// cannot be swapped, else "" or why the build failed.
std::optional<std::string> InstallBySwap(const Place& place, const Issue& issue,
                                         const ExistingFiles& existing, const GoOn& goOn) {
  struct stat status {};
  if (!CanSwap(place, status)) return std::nullopt;
  Next(goOn);
  std::optional<LockedFolder> scratch;
  try {
    scratch.emplace(place.parent, place.prefix);
  } catch (const FileError&) {
    return std::nullopt;
  }
  try {
    // The swap hands over the folder itself, so it must look as the old one did.
    const int fd = scratch->Descriptor();
    if (::fchmod(fd, status.st_mode & 07777) != 0 ||
        ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
      throw NoSwap{};
    }
    WriteIssueFiles(scratch->Path(), issue, existing, goOn);
    Next(goOn);
    LinkOthers(place.folder, scratch->Path());
    Next(goOn);
    SyncFolder(scratch->Path());
    Next(goOn);
    if (ExchangeEntries(scratch->Path(), place.folder) != 0) throw NoSwap{};
  } catch (const NoSwap&) {
    ClearScratch(scratch->Path(), place.folder);
    return std::nullopt;
  } catch (const FileError& failure) {
    ClearScratch(scratch->Path(), place.folder);
    return failure.what() + std::string("; nothing written");
  }
  Next(goOn);
  SyncFolder(place.parent);
  Next(goOn);
  if (!ClearScratch(scratch->Path(), place.folder)) {
    std::cerr << "zine: kept " << Shown(scratch->Path().string())
              << ": it holds what came into the folder during the build\n";
  }
  return "";
}

// Where the folders cannot be swapped, the files are written into a scratch folder inside and
// renamed into place one at a time. A kill between the renames leaves a mix of new files and
// old, which `zine check` tells and the next build mends; VARIAS.DAT, with the count of pages
// and the bookmark, goes last.
std::string InstallOneByOne(const fs::path& folder, const Issue& issue,
                            const ExistingFiles& existing, const GoOn& goOn) {
  Next(goOn);
  std::optional<LockedFolder> scratch;
  try {
    scratch.emplace(folder, kScratchTag);
    WriteIssueFiles(scratch->Path(), issue, existing, goOn);
  } catch (const FileError& failure) {
    if (scratch) ClearScratch(scratch->Path(), folder);
    return failure.what() + std::string("; nothing written");
  }
  for (int k = 0; k < 3; ++k) {
    Next(goOn);
    try {
      MoveInto(scratch->Path() / TargetName(k, existing), folder / TargetName(k, existing));
    } catch (const FileError& failure) {
      ClearScratch(scratch->Path(), folder);
      return failure.what() +
             std::string(k == 0 ? "; nothing written" : "; the issue there is incomplete");
    }
  }
  // Other spellings of a replaced name would leave the reader two files to choose from.
  Next(goOn);
  for (int k = 0; k < 3; ++k) {
    for (const std::string& name : existing[k]) {
      if (name != TargetName(k, existing)) ::unlink((folder / name).c_str());
    }
  }
  Next(goOn);
  SyncFolder(folder);
  ClearScratch(scratch->Path(), folder);
  return "";
}

}  // namespace

std::string InstallIssue(const fs::path& folder, const Issue& issue, const ExistingFiles& existing,
                         const GoOn& goOn) {
  try {
    const std::optional<Place> place = SwapPlace(folder);
    // A kill cannot clean up after itself: what one left is cleared by the next build.
    const auto clear = [&](const fs::path& left) { ClearScratch(left, folder); };
    Next(goOn);
    ForEachLeftFolder(folder, kScratchTag, clear);
    if (place) ForEachLeftFolder(place->parent, place->prefix, clear);
    if (place) {
      if (std::optional<std::string> done = InstallBySwap(*place, issue, existing, goOn)) {
        return *done;
      }
    }
    return InstallOneByOne(folder, issue, existing, goOn);
  } catch (const Stopped&) {
    return "stopped";
  }
}

}  // namespace lector::zine
