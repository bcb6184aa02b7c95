// `zine export web` of a shelf: each issue's site in a folder of its own, written and dropped one
// at a time, its page loading the one reader beside them; and there index pages listing the
// issues (a picture of each one's contents screen, its contents), with a search across them all
// from the index written beside them (search_index.h), a feed and a sitemap.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/shelf.h"
#include "export_web_command.h"

namespace lector::zine {

// The issues that DIRs name, in the shelf's order, where they make a shelf: several DIRs, each
// an issue or a shelf, or one DIR that is a shelf. None where one DIR is to be exported alone.
// Throws SiteError for a DIR that is neither, or an issue named twice.
std::optional<std::vector<ShelfIssue>> ShelfOf(const std::vector<std::string>& folders);

// The folder name of each issue in the site, from its folder's: ASCII letters, digits, '-' and
// '_' only (accented letters as bare), never empty, and no two alike in any case.
std::vector<std::string> SiteFolderNames(const std::vector<ShelfIssue>& issues);

// Returns the exit status: 0 done; 1 failed (the index and the files beside it left as they
// were; issues written before the failure stay, listed), or some issue left out for its errors
// (the rest exported).
int RunExportShelf(const ExportWebOptions& options, const std::vector<ShelfIssue>& issues);

}  // namespace lector::zine
