// `zine export web`: the browser reader and an issue's three files, as a folder that any static
// web host serves; for several issues (or a shelf), each so in a folder of its own, under an
// index page that lists and searches them all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "data/issue_check.h"
#include "site_folder.h"

namespace lector::zine {

struct ExportWebOptions {
  std::string issue;   // the folder with the issue's three files
  std::string folder;  // where the site goes; created if missing
  std::string reader;  // the built browser reader (build-web/site)
  // From the command line: an issue or a shelf each; `issue` is used where this is empty.
  std::vector<std::string> issues;
  bool force = false;  // a shelf's site beside files that no export wrote
  // On a shelf, what the issue's page carries in its head (its link to the index, its preview);
  // the page then takes the reader's files from the shelf's folder, shared by every issue.
  std::optional<std::string> shelfHead;
  std::string siteUrl;  // --url: where the site is served, for what must name it whole
};

// The browser reader's files, as `make web` leaves them: its page, and what the page loads.
inline constexpr const char* kReaderPage = "index.html";
inline constexpr const char* kReaderFiles[] = {"lector.css", "lector.js", "page.js"};
// The page's zip opener, which a reader built before it lacks: taken where it is there.
inline constexpr const char* kArchiveReaderFiles[] = {"archive_open.js", "fflate.js"};

// The issue's three files as a script, which a page opened from disk loads since it can fetch
// nothing.
inline constexpr const char* kIssueScript = "issue.js";

// The shelf index's own files, as `make web` leaves them beside the reader.
// The index's search, which the index pages load.
inline constexpr const char* kShelfSearchFile = "shelf_search.js";
inline constexpr const char* kShelfFiles[] = {"shelf.css", "shelf_search.css", kShelfSearchFile};

// The reader's file NAME in the folder READER, or SiteError saying how to get it.
SiteFile ReaderFile(const std::string& reader, const char* name);

// The reader's files from the folder READER onto FILES: the zip opener too where it is there.
void AppendReaderFiles(std::vector<SiteFile>& files, const std::string& reader);

// The files of the site of options.issue in options.folder, as one issue's export writes them;
// *staticPages tells whether `zine export html` pages are beside them. Throws SiteError.
std::vector<SiteFile> IssueSiteFiles(const ExportWebOptions& options, bool* staticPages = nullptr);

// The browser reader unless --reader names one: the one installed beside zine
// (PREFIX/share/lector/web for PREFIX/bin/zine) when there is one, else what `make web` built.
std::string DefaultReader();

// Why READER, lacking FILE, cannot be exported, in the words of whoever has this zine: the
// keeper of a build tree is told to build it, the user of an installed zine that it came without.
std::string NoReader(const std::string& reader, std::string_view file);
// What zine export web says of an issue that `zine check` finds errors in, and so leaves out:
// check's error lines, then that it is not exported.
std::string LeftOutText(const std::string& folder, const CheckReport& report);

Command AddExportWebCommand(CLI::App& exportCommand);

// Returns the exit status: 0 done, 1 failed or the issue has errors (the site's files left as
// they were).
int RunExportWeb(const ExportWebOptions& options);

}  // namespace lector::zine
