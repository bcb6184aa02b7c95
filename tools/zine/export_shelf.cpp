#include "export_shelf.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>

#include "cli_text.h"
#include "console/cp437.h"
#include "data/issue_check.h"
#include "data/issue_folder.h"
#include "data/issue_search.h"
#include "data/letter_fold.h"
#include "data/packed_issue.h"
#include "files/file_names.h"
#include "files/shown_name.h"
#include "html_text.h"
#include "precompressed.h"
#include "render/renderer.h"
#include "search_index.h"
#include "shelf_index.h"
#include "shot_command.h"
#include "shot_formats.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// '-' is left out on purpose: BareName then treats it as any other separator, so "a--b" comes out
// as "a-b".
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The folder's name cut down to what any server and file system takes as it is.
std::string BareName(std::string_view name) {
  std::string bare;
  const auto put = [&bare](char c) {
    if (IsNameByte(c)) {
      bare += c;
    } else if (!bare.empty() && bare.back() != '-') {
      bare += '-';
    }
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<uint8_t>(name[i]);
    // An accented letter in UTF-8 (U+00C0 to U+00FF) as its bare letter, ß as s.
    if ((byte == 0xC3) && i + 1 < name.size()) {
      const auto next = static_cast<uint8_t>(name[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        const auto c = static_cast<char32_t>(0xC0 + (next - 0x80));
        const char32_t letter = c == U'ß' ? U's' : BareLetter(c);
        put(letter < 0x80 ? static_cast<char>(letter) : '-');
        ++i;
        continue;
      }
    }
    put(static_cast<char>(byte));
  }
  while (!bare.empty() && bare.back() == '-') bare.pop_back();
  return bare.empty() ? "numero" : bare;
}

// ASCII letters are enough here, since BareName lets no others through.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The reference points into `files`, so it holds only while that vector is neither changed nor
// destroyed.
const std::string& FileBytes(const std::vector<SiteFile>& files, std::string_view name) {
  const auto file = std::find_if(files.begin(), files.end(),
                                 [name](const SiteFile& f) { return f.name == name; });
  if (file == files.end()) throw SiteError("the site lacks " + std::string(name));
  return file->bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Every line of every page the reader shows, as the search finds them.
std::vector<std::vector<std::string>> PageLines(const std::vector<SiteFile>& files, int pageCount) {
  // Taken from the files the site will carry, not read again from the issue's folder, so the
  // search text matches the bytes that are published. The three go to ReadableParts in the order
  // of kIssueFileNames.
  const std::vector<uint8_t> pages = Bytes(FileBytes(files, kIssueFileNames[0]));
  const std::vector<uint8_t> contents = Bytes(FileBytes(files, kIssueFileNames[1]));
  const std::vector<uint8_t> issue = Bytes(FileBytes(files, kIssueFileNames[2]));
  const ReadableIssue parts = ReadableParts({&pages, &contents, &issue});
  // The smaller of the two counts, so no page without a record is asked for: with 12 pages and 10
  // records, 10 pages are searched. It never exceeds pageCount, so it fits an int.
  const int count = static_cast<int>(std::min<int64_t>(pageCount, parts.pageRecords));
  std::vector<std::vector<std::string>> lines;
  for (int page = 1; page <= count; ++page) {
    std::vector<std::string>& text = lines.emplace_back();
    for (const Str74& line : parts.Page(page).lines) {
      text.push_back(ShownText(
          std::string_view(reinterpret_cast<const char*>(line.chars.data()), line.chars.size())));
    }
  }
  return lines;
}

// The newest time of the issue's own files, or of the archive it is kept in: the date the feed
// gives it, which the keeper sets by setting theirs.
fs::file_time_type IssueTime(const ShelfIssue& issue) {
  std::error_code error;
  if (!issue.packedFile.empty()) {
    const fs::file_time_type time = fs::last_write_time(issue.packedFile, error);
    return error ? fs::file_time_type::min() : time;
  }
  fs::file_time_type newest = fs::file_time_type::min();
  for (const std::string& name : ExistingIssueFiles(issue.folder, error)) {
    const fs::file_time_type time = fs::last_write_time(issue.folder / name, error);
    if (!error) newest = std::max(newest, time);
  }
  return newest;
}

// What stands in the folder that no export of ours wrote stops the export unless forced.
void RefuseOthersFiles(const fs::path& out) {
  const std::string refusal = OthersFilesRefusal(out);
  if (!refusal.empty()) throw SiteError(refusal);
}

bool ShelfLess(const ShelfIssue& a, const ShelfIssue& b) {
  // Issues of the same title are ordered by the name of their folder.
  const std::string x = a.Title(), y = b.Title();
  if (x != y) return NaturalLess(x, y);
  return NaturalLess(a.folder.filename().string(), b.folder.filename().string());
}

}  // namespace

std::optional<std::vector<ShelfIssue>> ShelfOf(const std::vector<std::string>& folders) {
  std::error_code error;
  if (folders.size() == 1 && HoldsIssue(folders.front())) return std::nullopt;
  // An archive or image of one issue (or a damaged one, which its export reports) is no shelf.
  if (folders.size() == 1 && IsPackedFile(folders.front()) &&
      PackedIssuesOrNone(folders.front()).size() <= 1) {
    return std::nullopt;
  }
  std::vector<ShelfIssue> issues;
  for (const std::string& folder : folders) {
    if (HoldsIssue(folder)) {
      issues.push_back(ShelfIssueAt(folder));
      continue;
    }
    std::vector<ShelfIssue> shelf;
    std::error_code kind;
    if (IsPackedFile(folder)) {
      shelf = PackedIssuesOrNone(folder);
    } else if (fs::is_directory(folder, kind)) {
      shelf = ShelfIssues(folder, error);
    }
    if (error) throw SiteError(folder + ": " + error.message());
    // One folder that is no shelf either: the issue's export says what it lacks.
    if (shelf.empty() && folders.size() == 1) return std::nullopt;
    if (shelf.empty()) throw SiteError(folder + " holds no issue, nor folders with issues");
    issues.insert(issues.end(), shelf.begin(), shelf.end());
  }
  std::sort(issues.begin(), issues.end(), ShelfLess);
  for (std::size_t k = 0; k < issues.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (fs::equivalent(issues[j].folder, issues[k].folder, error)) {
        throw SiteError(issues[k].folder.string() + ": the same issue named twice");
      }
    }
  }
  return issues;
}

std::vector<std::string> SiteFolderNames(const std::vector<ShelfIssue>& issues) {
  std::vector<std::string> names;
  std::set<std::string> taken = {kSearchFolder};  // the search's own
  for (const ShelfIssue& issue : issues) {
    // The folder's own name however it was given ("shelf/issue/", ".").
    std::error_code error;
    fs::path folder = fs::absolute(issue.folder, error).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string bare = BareName(folder.filename().string());
    std::string name = bare;
    for (int k = 2; taken.contains(Lower(name)); ++k) name = bare + "-" + std::to_string(k);
    taken.insert(Lower(name));
    names.push_back(name);
  }
  return names;
}

namespace {

// The shelf's own files beside the index, and the reader that every issue's page loads.
std::vector<SiteFile> SharedFiles(const std::string& reader) {
  std::vector<SiteFile> files;
  for (const char* name : kShelfFiles) files.push_back(ReaderFile(reader, name));
  AppendReaderFiles(files, reader);
  return files;
}

// The issue's site in its folder with its excerpts for the search, its pictures beside it; what
// the index needs of it is all that is kept.
ShelfEntry ExportIssue(const ShelfIssue& shelfIssue, const std::string& folder,
                       const ExportWebOptions& options, SiteWriter& site, SearchIndex& search) {
  ShelfEntry entry;
  entry.folder = folder;
  entry.updated = IssueTime(shelfIssue);
  ExportWebOptions one = options;
  one.issue = shelfIssue.folder.string();
  one.issues.clear();
  one.folder = (fs::path(options.folder) / folder).string();
  render::Image picture;
  try {
    const IssueCopy issue(shelfIssue.folder);
    entry.name = ShownText(issue.IssueName());
    if (entry.name.empty()) entry.name = shelfIssue.folder.filename().string();
    entry.pageCount = issue.PageCount();
    entry.contents = issue.Contents();
    ShotOptions shot;
    shot.folder = one.issue;
    shot.contents = true;
    picture = render::RenderFrame(ShotFrame(shot, issue));
  } catch (const ShotError& error) {
    throw SiteError(error.what());
  }
  one.shelfHead = IssueHead(entry, options.siteUrl);
  std::vector<SiteFile> files = IssueSiteFiles(one, &entry.staticPages);
  std::vector<SiteFile> excerpts = search.AddIssue(
      {folder, entry.name, entry.contents, PageLines(files, entry.pageCount), entry.staticPages});
  std::move(excerpts.begin(), excerpts.end(), std::back_inserter(files));
  site.Add(SiteFolder{folder, WithPrecompressed(std::move(files)), shelfIssue.folder});
  site.Add(SiteFile{PictureName(folder), PngBytes(picture, 1)});
  site.Add(SiteFile{ThumbnailName(folder), PngBytes(HalvedImage(picture), 1)});
  return entry;
}

// An issue left out: its name as the shelf lists it, and its errors.
ShelfEntry LeftOutEntry(const ShelfIssue& shelfIssue, const std::string& folder, int errors) {
  ShelfEntry entry;
  entry.folder = folder;
  entry.name =
      shelfIssue.name.empty() ? shelfIssue.folder.filename().string() : ShownText(shelfIssue.name);
  entry.errors = errors;
  return entry;
}

// Each issue written into the site in the shelf's order, one at a time; one that zine check
// finds errors in is named on stderr in check's words and left out.
std::vector<ShelfEntry> ExportIssues(const ExportWebOptions& options,
                                     const std::vector<ShelfIssue>& issues, SiteWriter& site,
                                     SearchIndex& search, int& leftOut) {
  const std::vector<std::string> names = SiteFolderNames(issues);
  std::vector<ShelfEntry> entries;
  Progress progress("zine export web: issue", issues.size());
  for (std::size_t k = 0; k < issues.size(); ++k) {
    const CheckReport report = CheckIssueFolder(issues[k].folder);
    if (report.HasErrors()) {
      std::cerr << LeftOutText(issues[k].folder.string(), report);
      entries.push_back(LeftOutEntry(issues[k], names[k], report.errors));
      ++leftOut;
    } else {
      entries.push_back(ExportIssue(issues[k], names[k], options, site, search));
    }
    progress.Step(k + 1);
  }
  return entries;
}

// The site's address as the documents that name it whole take it: ending in '/'.
std::string SiteUrl(std::string url) {
  if (!url.empty() && !url.ends_with('/')) url += '/';
  return url;
}

}  // namespace

int RunExportShelf(const ExportWebOptions& given, const std::vector<ShelfIssue>& issues) {
  int leftOut = 0;
  try {
    ExportWebOptions options = given;
    options.siteUrl = SiteUrl(given.siteUrl);
    const fs::path out = options.folder;
    if (!options.force) RefuseOthersFiles(out);
    std::vector<SiteFile> files = SharedFiles(options.reader);
    SearchIndex search;
    std::vector<std::string> folders = SiteFolderNames(issues);
    folders.push_back(kSearchFolder);
    SiteWriter site(out, "web", {}, folders);
    const std::vector<ShelfEntry> entries = ExportIssues(options, issues, site, search, leftOut);
    std::vector<SiteFile> shards;
    search.Write([&shards](SiteFile&& file) { shards.push_back(std::move(file)); });
    site.Add(SiteFolder{kSearchFolder, WithPrecompressed(std::move(shards)), {}});
    for (SiteFile& page : IndexPages(entries, {options.siteUrl, {kShelfSearchFile}})) {
      files.push_back(std::move(page));
    }
    files.push_back({kFeedFile, AtomFeed(entries, options.siteUrl)});
    files.push_back({kSitemapFile, Sitemap(entries, options.siteUrl)});
    for (const SiteFile& file : WithPrecompressed(std::move(files))) site.Add(file);
    site.Finish();
    std::cout << Shown(out.string()) << ": "
              << Counted(std::ssize(issues) - leftOut, "issue", "issues") << ", "
              << Counted(static_cast<long long>(site.FileCount()), "file", "files")
              << "; index.html lists them"
              << (leftOut > 0 ? ", " + std::to_string(leftOut) + " left out as unreadable" : "")
              << "\n";
  } catch (const SiteError& error) {
    std::cerr << "zine: " << Shown(error.what()) << "\n";
    return 1;
  }
  return leftOut > 0 ? 1 : 0;
}

}  // namespace lector::zine
