#include "export_web_command.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "cli_text.h"
#include "data/issue_folder.h"
#include "data/packed_issue.h"
#include "data/records.h"
#include "export_shelf.h"
#include "files/file_names.h"
#include "files/shown_name.h"
#include "finding_lines.h"
#include "json_writer.h"
#include "site_folder.h"

namespace lector::zine {

namespace {

// Why the text cannot be the address a site is served at: only http and https, and nothing a
// page or a feed would have to escape.
std::string SiteUrlFault(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return "an address beginning https:// or http:// is wanted";
  }
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\'' ||
        c == '\\' || c == 0x7F) {
      return "an address with no blanks, quotes or angle brackets is wanted";
    }
  }
  return {};
}

}  // namespace

Command AddExportWebCommand(CLI::App& exportCommand) {
  auto [command, options] = NewCommand<ExportWebOptions>(
      exportCommand, "web",
      "The browser reader and the issue in DIR, written into OUTDIR (created if missing) ready "
      "for any static web host: OUTDIR/index.html opens the issue. With several DIRs, or a DIR "
      "whose folders hold issues (a shelf), each issue goes in a folder of its own, loading the "
      "one reader at OUTDIR, and OUTDIR/index.html lists them all (a page of 50 at a time, by "
      "name or by number of pages), with a search across them, an Atom feed (feed.xml: newest "
      "first, taken as the last in the shelf's order, each dated by its files' time) and a "
      "sitemap; large files get .gz copies beside them (and .br where zine has brotli) for "
      "servers that send those. An "
      "OUTDIR holding files that no export wrote is then left alone unless --force is given. An "
      "issue that zine check "
      "finds errors in is not exported (a shelf's index lists it as unreadable): its error lines "
      "are printed, and the exit status is 1.");
  options->reader = DefaultReader();
  command->add_option("DIR", options->issues, "the folder of an issue, or of a shelf")->required();
  command->add_option("OUTDIR", options->folder, "the folder for the site");
  // DIR takes every positional; the last of them is OUTDIR, however many come before it.
  command->parse_complete_callback([given = options] {
    if (!given->folder.empty()) return;
    if (given->issues.size() < 2) throw CLI::RequiredError("OUTDIR");
    given->folder = given->issues.back();
    given->issues.pop_back();
  });
  command->add_option("--reader", options->reader, "the built browser reader")
      ->capture_default_str();
  command
      ->add_option("--url", options->siteUrl,
                   "where a shelf's site will be served (https://host/path/): its sitemap, "
                   "feed and link previews then name their pages whole, as search engines "
                   "and the sites that show previews want; every link in the pages stays "
                   "relative")
      ->type_name("URL")
      ->check(CLI::Validator(SiteUrlFault, ""));
  command->add_flag("--force", options->force,
                    "a shelf's site beside files that no export wrote: a file under a name the "
                    "site uses is replaced, no other is removed");
  return Runs(command, options, RunExportWeb);
}

namespace {

namespace fs = std::filesystem;

// The page opens the issue named here when no ?issue= is given; the site holds it beside itself.
constexpr std::string_view kNoIssue = "data-issue=\"\"";
constexpr std::string_view kIssueBeside = "data-issue=\".\"";
// `zine export html` in the same folder: its contents page moves aside for the reader's, which
// links to it; the static pages' links to index.html then lead to the reader.
constexpr std::string_view kPagesBeside = " data-pages=\"sumario.html\"";
constexpr std::string_view kStaticContents = "sumario.html";
constexpr std::string_view kStaticStyle = "zine.css";

using ExportError = SiteError;

// The file the reader would open for `name` in the folder: the exact name, or the one file
// whose name matches it regardless of case.
fs::path IssueFile(const fs::path& folder, std::string_view name) {
  std::error_code error;
  const NameMatch match = MatchNameInFolder(folder, name, error, /*regularFilesOnly=*/true);
  if (error) throw ExportError{folder.string() + ": " + error.message()};
  if (match.Missing()) throw ExportError{folder.string() + ": no " + std::string(name)};
  if (match.Ambiguous()) throw ExportError{folder.string() + ": " + match.Clash(name)};
  return folder / match.found;
}

// The issue's three files in kIssueFileNames' order, from its folder or from the archive or
// image it is in.
std::vector<std::string> IssueBytes(const fs::path& issue) {
  if (const std::optional<PackedPlace> place = PackedPlaceOf(issue)) {
    try {
      const IssueFiles files = ReadIssueAt(*place);
      const std::vector<std::string_view> ordered = IssueBytesInOrder(files);
      return {ordered.begin(), ordered.end()};
    } catch (const PackedError& error) {
      throw ExportError{error.what()};
    }
  }
  std::vector<std::string> bytes;
  for (const std::string_view name : kIssueFileNames) {
    bytes.push_back(ReadWhole(IssueFile(issue, name)));
  }
  return bytes;
}

// The site's index.html: the reader's page, opening the issue beside it, and linking to the
// static pages where there are some. On a shelf it takes the reader's files from the folder
// above and carries the shelf's head.
std::string IndexPage(const fs::path& readerIndex, bool staticPages,
                      const std::optional<std::string>& shelfHead) {
  std::string page = ReadWhole(readerIndex);
  const auto at = page.find(kNoIssue);
  if (at == std::string::npos) {
    throw ExportError{readerIndex.string() + ": not the browser reader's page"};
  }
  std::string opening(kIssueBeside);
  if (staticPages) opening += kPagesBeside;
  page.replace(at, kNoIssue.size(), opening);
  if (!shelfHead) return page;
  const auto fromAbove = [&page](const char* name) {
    const auto file = page.find("=\"" + std::string(name) + "\"");
    if (file != std::string::npos) page.insert(file + 2, "../");
    return file != std::string::npos;
  };
  for (const char* name : kReaderFiles) {
    if (!fromAbove(name) || page.find("</head>") == std::string::npos) {
      throw ExportError{readerIndex.string() + ": the reader's page does not load " + name};
    }
  }
  // A reader built before the zip opener loads none of it.
  for (const char* name : kArchiveReaderFiles) fromAbove(name);
  return page.insert(page.find("</head>"), *shelfHead);
}

std::string Base64(const std::string& bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0U);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

// window.lectorIssue: each file's name and its bytes in base64. The page loads it only when
// opened from disk; a server gives the three files themselves.
std::string IssueScript(const std::vector<SiteFile>& issueFiles) {
  JsonWriter json;
  json.BeginObject();
  for (const SiteFile& file : issueFiles)
    json.LineBreak().Key(file.name).String(Base64(file.bytes));
  return "window.lectorIssue = " + json.EndObject().Take() + ";\n";
}

bool IsReaderPage(const std::string& page) {
  return page.find(kNoIssue) != std::string::npos || page.find(kIssueBeside) != std::string::npos;
}

// The contents page of `zine export html` where OUTDIR/index.html is one, to keep under
// kStaticContents. Any other page there is not the export's to replace.
std::optional<std::string> StaticContents(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_regular_file(folder / "index.html", error)) return std::nullopt;
  std::string page = ReadWhole(folder / "index.html");
  if (IsReaderPage(page)) return std::nullopt;
  if (!fs::is_regular_file(folder / kStaticStyle, error)) {
    throw ExportError{(folder / "index.html").string() +
                      ": neither the browser reader's page nor zine export html's; not replaced"};
  }
  return page;
}

}  // namespace

SiteFile ReaderFile(const std::string& readerFolder, const char* name) {
  const fs::path reader = readerFolder;
  std::error_code error;
  if (!fs::is_regular_file(reader / name, error)) {
    throw ExportError{NoReader(reader.string(), name)};
  }
  return {name, ReadWhole(reader / name)};
}

void AppendReaderFiles(std::vector<SiteFile>& files, const std::string& readerFolder) {
  for (const char* name : kReaderFiles) files.push_back(ReaderFile(readerFolder, name));
  std::error_code error;
  for (const char* name : kArchiveReaderFiles) {
    if (fs::is_regular_file(fs::path(readerFolder) / name, error)) {
      files.push_back(ReaderFile(readerFolder, name));
    }
  }
}

// Every file of the site, by its name in OUTDIR, with its bytes.
std::vector<SiteFile> IssueSiteFiles(const ExportWebOptions& options, bool* staticPagesBeside) {
  const fs::path reader = options.reader;
  std::vector<SiteFile> files;
  // The static contents page moves, but stays the static export's own.
  const std::optional<std::string> contents = StaticContents(options.folder);
  if (contents) files.push_back({std::string(kStaticContents), *contents, "html"});
  std::error_code error;
  const bool staticPages =
      contents || fs::is_regular_file(fs::path(options.folder) / kStaticContents, error);
  if (staticPagesBeside != nullptr) *staticPagesBeside = staticPages;
  if (!fs::is_regular_file(reader / kReaderPage, error)) {
    throw ExportError{NoReader(reader.string(), kReaderPage)};
  }
  files.push_back({kReaderPage, IndexPage(reader / kReaderPage, staticPages, options.shelfHead)});
  // On a shelf the reader is the shelf's, one for all its issues.
  if (!options.shelfHead) AppendReaderFiles(files, reader.string());
  // Under their own names, so that the page finds them at its first try on any server.
  std::vector<SiteFile> issueFiles;
  const std::vector<std::string> bytes = IssueBytes(options.issue);
  for (std::size_t k = 0; k < kIssueFileNames.size(); ++k) {
    issueFiles.push_back({std::string(kIssueFileNames[k]), bytes[k]});
  }
  files.push_back({kIssueScript, IssueScript(issueFiles)});
  files.insert(files.end(), issueFiles.begin(), issueFiles.end());
  return files;
}

std::string LeftOutText(const std::string& folder, const CheckReport& report) {
  const std::string shown = FolderShown(folder);
  return FindingLines(shown, report, /*errorsOnly=*/true) + "zine: " +
         Shown(shown + ": not exported: zine check finds " +
               Counted(report.errors, "error", "errors") + " in it") +
         "\n";
}

namespace {

// Where an installed zine keeps the browser reader; nothing for the zine of a build tree, which
// takes what make web built.
std::optional<fs::path> InstalledReader() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || fs::equivalent(self.parent_path(), LECTOR_BUILD_DIR, error)) return std::nullopt;
  return (self.parent_path() / LECTOR_WEB_FROM_BIN).lexically_normal();
}

}  // namespace

std::string DefaultReader() {
  const std::optional<fs::path> installed = InstalledReader();
  return installed ? installed->string() : LECTOR_WEB_SITE;
}

std::string NoReader(const std::string& reader, std::string_view file) {
  std::error_code error;
  if (reader == DefaultReader() && InstalledReader() && !fs::exists(reader, error)) {
    return "this zine was installed without the browser reader, which export web needs (" + reader +
           " is missing); --reader names a folder that holds one";
  }
  return "the browser reader in " + reader + " lacks " + std::string(file) +
         " (make web builds it; --reader names another folder)";
}

int RunExportWeb(const ExportWebOptions& options) {
  try {
    if (!options.issues.empty()) {
      const std::optional<std::vector<ShelfIssue>> shelf = ShelfOf(options.issues);
      if (shelf) return RunExportShelf(options, *shelf);
      ExportWebOptions one = options;
      one.issue = options.issues.front();
      one.issues.clear();
      return RunExportWeb(one);
    }
    // An issue the reader would stop on or lose pages of is not put on the web, alone or in a
    // shelf.
    const CheckReport report = CheckIssueFolder(options.issue);
    if (report.HasErrors()) {
      std::cerr << LeftOutText(options.issue, report);
      return 1;
    }
    const auto files = IssueSiteFiles(options);
    WriteSite(options.folder, "web", files, options.issue);
    std::cout << Shown(options.folder) << ": " << Counted(std::ssize(files), "file", "files")
              << ", the browser reader and the issue; index.html opens it\n";
  } catch (const ExportError& error) {
    std::cerr << "zine: " << Shown(error.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lector::zine
