/*
 * Builds the shelf's own pages as strings: the index in two orders, the Atom feed, the sitemap and
 * the tags an issue's page carries in its head. IndexPages cuts the ordered entries into pages,
 * and each page joins a head, the search form, the links between orders and pages, and one item
 * per issue. Entries with errors stay in the index as unreadable items but are left out of the
 * feed and the sitemap. Addresses are relative within the index and absolute in the feed and
 * sitemap where siteUrl is given. Nothing is written to disk here; the callers get names and
 * contents.
 */
#include "shelf_index.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "data/issue_search.h"
#include "files/counted.h"
#include "html_text.h"

namespace lector::zine {
namespace {

// For text as the issue holds it, in code page 437: converted first, then escaped. Text that is
// already UTF-8 goes through Escaped instead, as converting it again would garble it.
std::string Html(std::string_view cp437) {
  std::string out;
  AppendEscaped(out, ShownText(cp437));
  return out;
}

std::string Escaped(const std::string& utf8) {
  std::string out;
  AppendEscaped(out, utf8);
  return out;
}

std::string IssuePage(const ShelfEntry& entry) {
  return entry.folder + "/index.html";
}

// Counts every entry, the unreadable ones too, as they also have an item in the list.
std::string ShelfTitle(const std::vector<ShelfEntry>& entries) {
  return "Estante · " + Counted(std::ssize(entries), "número", "números");
}

// RFC 3339 in UTC, as Atom and sitemaps date.
std::string DateOf(std::filesystem::file_time_type time) {
  // File times run on a clock of their own, whose epoch may differ from the system clock's, so
  // they are converted before they become seconds.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(time)));
  std::tm utc{};
  // The Z in the format says UTC, so the fields must come from gmtime_r and not from local time.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Takes the title as plain text and escapes it here; one escaped already would show its entities.
std::string PreviewTags(const std::string& title, const std::string& picture) {
  return "<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:title\" content=\"" +
         Escaped(title) + "\">\n<meta property=\"og:image\" content=\"" + Escaped(picture) +
         "\">\n";
}

// The name comes escaped from IssueItem. The item has neither picture nor links, and counts as 0
// pages.
std::string UnreadableItem(const std::string& name, int errors) {
  return "<li class=\"issue unreadable\" data-pages=\"0\">\n<div class=\"about\">\n<h2>" + name +
         "</h2>\n<p class=\"count\">No se puede leer: zine check encuentra " +
         Counted(errors, "error", "errores") + ".</p>\n</div>\n</li>\n";
}

// The picture at half size, the whole one where the screen's pixels are finer; loaded only
// once the visitor comes near it.
std::string PictureLink(const ShelfEntry& entry, const std::string& name) {
  // The fixed width and height let the browser keep the space before the picture loads, so that
  // the list does not jump. The name goes in as it is and must be escaped already.
  return "<a class=\"picture\" href=\"" + IssuePage(entry) + "\"><img src=\"" +
         ThumbnailName(entry.folder) + "\" srcset=\"" + ThumbnailName(entry.folder) + " 1x, " +
         PictureName(entry.folder) +
         " 2x\" width=\"360\" height=\"200\" loading=\"lazy\" decoding=\"async\" "
         "alt=\"El sumario de " +
         name + "\"></a>\n";
}

std::string IssueItem(const ShelfEntry& entry) {
  const std::string name = Escaped(entry.name);
  // A single error is enough to make the issue unreadable here; warnings do not count.
  if (entry.errors > 0) return UnreadableItem(name, entry.errors);
  const std::string reader = IssuePage(entry);
  std::string html = "<li class=\"issue\" data-pages=\"" + std::to_string(entry.pageCount) +
                     "\">\n" + PictureLink(entry, name) + "<div class=\"about\">\n<h2><a href=\"" +
                     reader + "\">" + name + "</a></h2>\n<p class=\"count\">" +
                     Counted(entry.pageCount, "página", "páginas") + "</p>\n";
  if (entry.staticPages) {
    html +=
        "<p class=\"as-text\"><a href=\"" + entry.folder + "/sumario.html\">como texto</a></p>\n";
  }
  html += "<ol class=\"contents\">\n";
  for (const ContentsEntry& item : entry.contents) {
    // A link only where the issue has that page.
    const bool linked = item.startPage >= 1 && item.startPage <= entry.pageCount;
    // In an issue of 20 pages, an entry that starts on page 5 links to index.html#page=5 in the
    // issue's folder, while one that starts on page 0 or 21 gets an empty address.
    html +=
        ContentsItem(item, linked ? reader + "#page=" + std::to_string(item.startPage) : "", Html);
  }
  return html + "</ol>\n</div>\n</li>\n";
}

std::string IndexHead(const std::vector<ShelfEntry>& entries, const std::string& title,
                      const IndexLinks& links) {
  // The first issue without errors lends its picture to the shelf's preview. Where there is none,
  // the preview tags are left out.
  const auto first = std::find_if(entries.begin(), entries.end(),
                                  [](const ShelfEntry& entry) { return entry.errors == 0; });
  std::string head = "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n" +
                     std::string(kPolicyMeta) +
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     "<title>" +
                     title + "</title>\n";
  if (first != entries.end()) {
    head += PreviewTags(title, links.siteUrl + PictureName(first->folder));
  }
  head += "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" + std::string(kFeedFile) +
          "\" title=\"" + ShelfTitle(entries) +
          "\">\n<link rel=\"stylesheet\" href=\"shelf.css\">\n"
          "<link rel=\"stylesheet\" href=\"shelf_search.css\">\n";
  for (const std::string& script : links.scripts) {
    // Deferred scripts run in the order listed and after the page is parsed, so the search form is
    // there when they start.
    head += "<script src=\"" + Escaped(script) + "\" defer></script>\n";
  }
  return head + "</head>\n";
}

// The search's form, and where its results go.
constexpr std::string_view kSearchForm =
    "<form id=\"search\" role=\"search\">\n"
    "<label for=\"q\">Buscar en todos los números</label>\n"
    "<input id=\"q\" name=\"q\" type=\"search\" spellcheck=\"false\">\n"
    "<button type=\"submit\">Buscar</button>\n</form>\n"
    "<div id=\"results\" aria-live=\"polite\"></div>\n";

// One order of the index: its pages' names, and how its link reads.
struct IndexOrder {
  std::string_view file;  // the first page's name, without ".html"
  std::string_view shown;
};
constexpr IndexOrder kByName{"index", "por nombre"};
constexpr IndexOrder kByPages{"paginas", "por páginas"};

// The first page has no number: "index.html", then "index-2.html"; by pages, "paginas.html", then
// "paginas-2.html".
std::string PageFile(const IndexOrder& order, int page) {
  return std::string(order.file) + (page > 1 ? "-" + std::to_string(page) : "") + ".html";
}

// A link, or where it would lead to the page itself, what it says marked as the current one.
std::string NavLink(const std::string& href, const std::string& text, bool current) {
  // An anchor without href cannot be followed, and aria-current tells screen readers that this is
  // the page they are on.
  return current ? "<a aria-current=\"page\">" + text + "</a>"
                 : "<a href=\"" + href + "\">" + text + "</a>";
}

std::string OrderNav(const IndexOrder& order) {
  std::string nav = "<nav class=\"order\" aria-label=\"orden\">Orden:";
  for (const IndexOrder* each : {&kByName, &kByPages}) {
    // Compares addresses, so `order` must be kByName or kByPages itself; with a copy neither would
    // be marked as current. Changing the order leads to its first page.
    nav += " " + NavLink(PageFile(*each, 1), std::string(each->shown), each == &order);
  }
  return nav + "</nav>\n";
}

std::string PagerNav(const IndexOrder& order, int page, int pages) {
  if (pages < 2) return {};
  std::string nav = "<nav class=\"pager\" aria-label=\"páginas del estante\"><ol>\n";
  for (int k = 1; k <= pages; ++k) {
    nav += "<li>" + NavLink(PageFile(order, k), std::to_string(k), k == page) + "</li>\n";
  }
  return nav + "</ol></nav>\n";
}

int IndexPageCount(std::size_t issues) {
  // Rounds up, so that a last page partly filled still counts: at 20 to a page, 41 issues give (41
  // + 19) / 20 = 3. An empty shelf gets one page, so that index.html exists.
  return std::max(1, static_cast<int>((issues + kIssuesPerPage - 1) / kIssuesPerPage));
}

// Page `page` (from 1) of the issues in the order given.
std::string IndexPage(const std::vector<ShelfEntry>& entries,
                      const std::vector<const ShelfEntry*>& ordered, const IndexOrder& order,
                      int page, const IndexLinks& links) {
  const int pages = IndexPageCount(ordered.size());
  std::string title = ShelfTitle(entries);
  // Numbered just where there are several pages, so that their titles differ.
  if (pages > 1) title += " · " + std::to_string(page) + " de " + std::to_string(pages);
  // At 20 to a page, page 2 shows places 20 to 39, and its list starts at 21 so that the numbering
  // runs on from page 1.
  const int first = (page - 1) * kIssuesPerPage;
  const int last = std::min(static_cast<int>(ordered.size()), first + kIssuesPerPage);
  // The head gets `entries` and not `ordered`, so the preview picture is the same whichever order
  // the page shows.
  std::string html = IndexHead(entries, title, links) + "<body>\n<header>\n<h1>" + title +
                     "</h1>\n" + std::string(kSearchForm) + "</header>\n<main>\n" +
                     OrderNav(order) + "<ol class=\"shelf\" start=\"" + std::to_string(first + 1) +
                     "\">\n";
  for (int k = first; k < last; ++k) html += IssueItem(*ordered[k]);
  return html + "</ol>\n" + PagerNav(order, page, pages) + "</main>\n</body>\n</html>\n";
}

void AddIndexPages(std::vector<SiteFile>& files, const std::vector<ShelfEntry>& entries,
                   const std::vector<const ShelfEntry*>& ordered, const IndexOrder& order,
                   const IndexLinks& links) {
  const int pages = IndexPageCount(ordered.size());
  // Every page of an order is made here, as PagerNav links to all of them by name.
  for (int page = 1; page <= pages; ++page) {
    files.push_back({PageFile(order, page), IndexPage(entries, ordered, order, page, links)});
  }
}

// The two parts are joined as they are, so siteUrl must end in a slash, or be empty for a relative
// address. Escaping comes after joining and covers both.
std::string Url(const std::string& siteUrl, const std::string& path) {
  return Escaped(siteUrl + path);
}

// The newest file of the sound issues, as the feed is dated; now where there is none.
std::filesystem::file_time_type Newest(const std::vector<ShelfEntry>& entries) {
  // The smallest time marks that no sound issue was found, and any real date replaces it.
  auto newest = std::filesystem::file_time_type::min();
  for (const ShelfEntry& entry : entries) {
    if (entry.errors == 0) newest = std::max(newest, entry.updated);
  }
  return newest == std::filesystem::file_time_type::min()
             ? std::filesystem::file_time_type::clock::now()
             : newest;
}

// Where no address is given, an id that names the same issue in every export of the shelf.
std::string AtomId(const std::string& siteUrl, const std::string& path) {
  // Feed readers know an entry by its id, so it must not change from one export to the next.
  // Without an address it is built from the issue's path alone, as in
  // "urn:zine:shelf:FOLDER/index.html".
  return siteUrl.empty() ? "urn:zine:shelf:" + Escaped(path) : Url(siteUrl, path);
}

// The id and the link use the same path, but without a site address just the id gets the urn
// prefix and the link stays relative.
std::string FeedEntry(const ShelfEntry& entry, const std::string& siteUrl) {
  const std::string page = IssuePage(entry);
  return "<entry>\n<title>" + Escaped(entry.name) + "</title>\n<id>" + AtomId(siteUrl, page) +
         "</id>\n<link rel=\"alternate\" type=\"text/html\" href=\"" + Url(siteUrl, page) +
         "\"/>\n<updated>" + DateOf(entry.updated) + "</updated>\n<summary>" +
         Counted(entry.pageCount, "página", "páginas") + "</summary>\n</entry>\n";
}

}  // namespace

// The pictures lie beside the issue's folder, not in it, which is why IssueHead goes up one level
// to reach them.
std::string PictureName(const std::string& folder) {
  return folder + ".png";
}

std::string ThumbnailName(const std::string& folder) {
  return folder + ".small.png";
}

// The pages by name use the entries as they come, so the caller must pass them sorted by name.
std::vector<SiteFile> IndexPages(const std::vector<ShelfEntry>& entries, const IndexLinks& links) {
  std::vector<const ShelfEntry*> ordered;
  // Pointers, so that sorting moves no entries; they hold for this call, as `entries` does not
  // change.
  for (const ShelfEntry& entry : entries) ordered.push_back(&entry);
  std::vector<SiteFile> files;
  AddIndexPages(files, entries, ordered, kByName, links);
  // Sorted after the pages by name are made, since both use the same list. Being stable, it leaves
  // issues with equal page counts in order of name.
  std::stable_sort(ordered.begin(), ordered.end(), [](const ShelfEntry* a, const ShelfEntry* b) {
    return a->pageCount > b->pageCount;
  });
  AddIndexPages(files, entries, ordered, kByPages, links);
  return files;
}

std::string IssueHead(const ShelfEntry& entry, const std::string& siteUrl) {
  // The tag sits in a page inside the issue's folder, so without a site address the picture is
  // reached through "../".
  const std::string picture =
      siteUrl.empty() ? "../" + PictureName(entry.folder) : siteUrl + PictureName(entry.folder);
  return "<link rel=\"index\" href=\"../index.html\">\n" + PreviewTags(entry.name, picture);
}

std::string AtomFeed(const std::vector<ShelfEntry>& entries, const std::string& siteUrl) {
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
      "xml:lang=\"es\">\n<title>" +
      ShelfTitle(entries) + "</title>\n<id>" + AtomId(siteUrl, kIndexFile) +
      "</id>\n<link rel=\"alternate\" type=\"text/html\" href=\"" + Url(siteUrl, kIndexFile) +
      "\"/>\n<link rel=\"self\" href=\"" + Url(siteUrl, kFeedFile) + "\"/>\n<updated>" +
      DateOf(Newest(entries)) + "</updated>\n<author><name>Estante</name></author>\n";
  // Runs from the end of the shelf to its start, so that issue 12 comes before issue 1 in the
  // feed.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->errors == 0) feed += FeedEntry(*entry, siteUrl);
  }
  return feed + "</feed>\n";
}

std::string Sitemap(const std::vector<ShelfEntry>& entries, const std::string& siteUrl) {
  std::string map =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n<url><loc>" +
      Url(siteUrl, kIndexFile) + "</loc><lastmod>" + DateOf(Newest(entries)) + "</lastmod></url>\n";
  for (const ShelfEntry& entry : entries) {
    // An unreadable issue has no page to offer to search engines.
    if (entry.errors > 0) continue;
    map += "<url><loc>" + Url(siteUrl, IssuePage(entry)) + "</loc><lastmod>" +
           DateOf(entry.updated) + "</lastmod></url>\n";
  }
  return map + "</urlset>\n";
}

}  // namespace lector::zine
