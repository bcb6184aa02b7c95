// `zine export web`: the browser reader and an issue's three files, as a folder that any static
// web host serves.
#pragma once

#include <string>

#include "command.h"

namespace lector::zine {

struct ExportWebOptions {
  std::string issue;   // the folder with the issue's three files
  std::string folder;  // where the site goes; created if missing
  std::string reader;  // the built browser reader (build-web/site)
};

// The browser reader's files, as `make web` leaves them.
inline constexpr const char* kReaderFiles[] = {"index.html", "lector.css", "lector.js", "page.js"};

// The issue's three files as a script, which a page opened from disk loads since it can fetch
// nothing.
inline constexpr const char* kIssueScript = "issue.js";

// The browser reader unless --reader names one: the one installed beside zine
// (PREFIX/share/lector/web for PREFIX/bin/zine) when there is one, else what `make web` built.
std::string DefaultReader();

Command AddExportWebCommand(CLI::App& exportCommand);

// Returns the exit status: 0 done, 1 failed (the site's files left as they were).
int RunExportWeb(const ExportWebOptions& options);

}  // namespace lector::zine
