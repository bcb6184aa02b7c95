// The documents of a shelf's site that list its issues: the index page, an Atom feed and a
// sitemap; and what each issue's page carries of the shelf in its head.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/records.h"
#include "site_folder.h"

namespace lector::zine {

inline constexpr const char* kIndexFile = "index.html";
inline constexpr const char* kFeedFile = "feed.xml";
inline constexpr const char* kSitemapFile = "sitemap.xml";

// What the site keeps of an issue once its files are written: enough to list it.
struct ShelfEntry {
  std::string folder;  // in the site
  std::string name;    // UTF-8
  int pageCount = 0;
  std::vector<ContentsEntry> contents;
  bool staticPages = false;
  int errors = 0;  // zine check's; an issue with any is left out, listed unreadable
  std::filesystem::file_time_type updated;  // its files' newest time
};

// The picture of the issue's contents screen beside its folder, and the same at half size
// for the index ('.' is in no folder's name, so no issue's picture takes another's name).
std::string PictureName(const std::string& folder);
std::string ThumbnailName(const std::string& folder);

// The issues an index page lists: a page the browser shows at once at any size of shelf.
inline constexpr int kIssuesPerPage = 50;

// What every index page carries beside its list.
struct IndexLinks {
  // Where given, ends in '/' and names the pictures of the link previews whole, as the sites
  // that show them want.
  std::string siteUrl;
  std::vector<std::string> scripts;  // beside the page, in the order they run
};

// The index pages, in two orders: the shelf's (index.html, index-2.html, ...) and by number of
// pages, most first (paginas.html, paginas-2.html, ...); each links to the other order and to
// the pages of its own.
std::vector<SiteFile> IndexPages(const std::vector<ShelfEntry>& entries, const IndexLinks& links);

// What an issue's page holds in its head on a shelf: the link back to the index, and its title
// and picture for link previews.
std::string IssueHead(const ShelfEntry& entry, const std::string& siteUrl);

// The feed of the sound issues, newest first, the newest taken as the last in the shelf's
// order; each dated by its files' time. Links relative to the feed unless `siteUrl` is given.
std::string AtomFeed(const std::vector<ShelfEntry>& entries, const std::string& siteUrl);

// The index and every sound issue's page, dated as in the feed.
std::string Sitemap(const std::vector<ShelfEntry>& entries, const std::string& siteUrl);

}  // namespace lector::zine
