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
#include "files/shown_name.h"
#include "html_text.h"
#include "search_index.h"
#include "shot_command.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexFile = "index.html";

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

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Html(std::string_view cp437) {
  std::string out;
  AppendEscaped(out, ShownText(cp437));
  return out;
}

// One issue as the site has it.
struct ShelfEntry {
  std::string folder;  // in the site
  std::string name;    // UTF-8
  int pageCount = 0;
  std::vector<ContentsEntry> contents;
  bool staticPages = false;
  std::vector<SiteFile> files;  // its site
  std::string picture;          // the contents screen, as zine shot --contents draws it
  int errors = 0;               // zine check's; an issue with any is left out, listed unreadable
};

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
  const std::vector<uint8_t> pages = Bytes(FileBytes(files, kIssueFileNames[0]));
  const std::vector<uint8_t> contents = Bytes(FileBytes(files, kIssueFileNames[1]));
  const std::vector<uint8_t> issue = Bytes(FileBytes(files, kIssueFileNames[2]));
  const ReadableIssue parts = ReadableParts({&pages, &contents, &issue});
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

ShelfEntry EntryOf(const ShelfIssue& shelfIssue, const std::string& folder,
                   const ExportWebOptions& options, SearchIndex& index) {
  ShelfEntry entry;
  entry.folder = folder;
  ExportWebOptions one = options;
  one.issue = shelfIssue.folder.string();
  one.issues.clear();
  one.folder = (fs::path(options.folder) / folder).string();
  entry.files = IssueSiteFiles(one, &entry.staticPages);
  try {
    const IssueCopy issue(shelfIssue.folder);
    entry.name = ShownText(issue.IssueName());
    if (entry.name.empty()) entry.name = shelfIssue.folder.filename().string();
    entry.pageCount = issue.PageCount();
    entry.contents = issue.Contents();
    ShotOptions shot;
    shot.folder = one.issue;
    shot.contents = true;
    entry.picture = ShotBytes(ShotFormat::kPng, shot, issue);
  } catch (const ShotError& error) {
    throw SiteError(error.what());
  }
  std::vector<SiteFile> pieces =
      index.AddIssue({folder, entry.name, entry.contents, PageLines(entry.files, entry.pageCount),
                      entry.staticPages});
  std::move(pieces.begin(), pieces.end(), std::back_inserter(entry.files));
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

std::string PagesText(int count) {
  return Counted(count, "página", "páginas");
}

std::string UnreadableItem(const std::string& name, int errors) {
  return "<li class=\"issue unreadable\">\n<div class=\"about\">\n<h2>" + name +
         "</h2>\n<p class=\"count\">No se puede leer: zine check encuentra " +
         Counted(errors, "error", "errores") + ".</p>\n</div>\n</li>\n";
}

std::string IssueItem(const ShelfEntry& entry) {
  std::string name;
  AppendEscaped(name, entry.name);
  if (entry.errors > 0) return UnreadableItem(name, entry.errors);
  const std::string reader = entry.folder + "/index.html";
  std::string html = "<li class=\"issue\">\n<a class=\"picture\" href=\"" + reader +
                     "\"><img src=\"" + entry.folder +
                     ".png\" width=\"720\" height=\"400\" alt=\"El sumario de " + name +
                     "\"></a>\n<div class=\"about\">\n<h2><a href=\"" + reader + "\">" + name +
                     "</a></h2>\n<p class=\"count\">" + PagesText(entry.pageCount) + "</p>\n";
  if (entry.staticPages) {
    html +=
        "<p class=\"as-text\"><a href=\"" + entry.folder + "/sumario.html\">como texto</a></p>\n";
  }
  html += "<ol class=\"contents\">\n";
  for (const ContentsEntry& item : entry.contents) {
    // A link only where the issue has that page.
    const bool linked = item.startPage >= 1 && item.startPage <= entry.pageCount;
    html +=
        ContentsItem(item, linked ? reader + "#page=" + std::to_string(item.startPage) : "", Html);
  }
  return html + "</ol>\n</div>\n</li>\n";
}

std::string IndexPage(const std::vector<ShelfEntry>& entries) {
  const std::string count = Counted(std::ssize(entries), "número", "números");
  std::string html = "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n" +
                     std::string(kPolicyMeta) +
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     "<title>Estante · " +
                     count +
                     "</title>\n<link rel=\"stylesheet\" href=\"shelf.css\">\n"
                     "<link rel=\"stylesheet\" href=\"shelf_search.css\">\n"
                     "<script src=\"shelf_search.js\" defer></script>\n"
                     "</head>\n<body>\n<header>\n<h1>Estante · " +
                     count +
                     "</h1>\n<form id=\"search\" role=\"search\">\n"
                     "<label for=\"q\">Buscar en todos los números</label>\n"
                     "<input id=\"q\" name=\"q\" type=\"search\" spellcheck=\"false\">\n"
                     "<button type=\"submit\">Buscar</button>\n</form>\n"
                     "<div id=\"results\" aria-live=\"polite\"></div>\n</header>\n"
                     "<main>\n<ol class=\"shelf\">\n";
  for (const ShelfEntry& entry : entries) html += IssueItem(entry);
  return html + "</ol>\n</main>\n</body>\n</html>\n";
}

// What stands in the folder that no export of ours wrote stops the export unless forced.
void RefuseOthersFiles(const fs::path& out) {
  const std::string refusal = OthersFilesRefusal(out);
  if (!refusal.empty()) throw SiteError(refusal);
}

bool ShelfLess(const ShelfIssue& a, const ShelfIssue& b) {
  const std::string x = a.Title(), y = b.Title();
  if (x != y) return NaturalLess(x, y);
  return NaturalLess(a.folder.filename().string(), b.folder.filename().string());
}

}  // namespace

std::optional<std::vector<ShelfIssue>> ShelfOf(const std::vector<std::string>& folders) {
  std::error_code error;
  if (folders.size() == 1 && HoldsIssue(folders.front())) return std::nullopt;
  std::vector<ShelfIssue> issues;
  for (const std::string& folder : folders) {
    if (HoldsIssue(folder)) {
      issues.push_back(ShelfIssueAt(folder));
      continue;
    }
    std::vector<ShelfIssue> shelf;
    std::error_code kind;
    if (fs::is_directory(folder, kind)) shelf = ShelfIssues(folder, error);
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

// Each issue as the site has it, in the shelf's order; one that zine check finds errors in is
// named on stderr in check's words and left out.
std::vector<ShelfEntry> ShelfEntries(const ExportWebOptions& options,
                                     const std::vector<ShelfIssue>& issues, SearchIndex& index,
                                     int& leftOut) {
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
      entries.push_back(EntryOf(issues[k], names[k], options, index));
    }
    progress.Step(k + 1);
  }
  return entries;
}

int RunExportShelf(const ExportWebOptions& options, const std::vector<ShelfIssue>& issues) {
  int leftOut = 0;
  try {
    const fs::path out = options.folder;
    if (!options.force) RefuseOthersFiles(out);
    SearchIndex index;
    std::vector<ShelfEntry> entries = ShelfEntries(options, issues, index, leftOut);
    std::vector<SiteFile> files;
    std::error_code error;
    for (const char* name : kShelfFiles) {
      const fs::path file = fs::path(options.reader) / name;
      if (!fs::is_regular_file(file, error)) {
        throw SiteError(NoReader(options.reader, name));
      }
      files.push_back({name, ReadWhole(file)});
    }
    files.push_back({std::string(kIndexFile), IndexPage(entries)});
    std::vector<SiteFolder> folders = {{kSearchFolder, {}, {}}};
    index.Write([&folders](SiteFile&& file) { folders.front().files.push_back(std::move(file)); });
    std::size_t fileCount = files.size() + folders.front().files.size();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].errors > 0) continue;
      files.push_back({entries[k].folder + ".png", std::move(entries[k].picture)});
      fileCount += 1 + entries[k].files.size();
      folders.push_back({entries[k].folder, std::move(entries[k].files), issues[k].folder});
    }
    WriteSite(out, "web", files, {}, folders);
    std::cout << Shown(out.string()) << ": "
              << Counted(std::ssize(issues) - leftOut, "issue", "issues") << ", "
              << Counted(static_cast<long long>(fileCount), "file", "files")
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
