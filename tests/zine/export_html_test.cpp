// `zine export html`: the site's files, its pages read back to cells, its links and its HTML.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "data/issue_writer.h"
#include "export_html_command.h"
#include "html_text.h"
#include "render/renderer.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;
using lector::testing::RowText;
using lector::testing::TempFolder;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Unescaped(std::string text) {
  // The ampersand comes last: were it first, "&amp;lt;" would turn into "&lt;" and then into "<",
  // where the page meant the four characters "&lt;".
  for (const auto& [entity, c] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string_view(entity).size(), c);
    }
  }
  return text;
}

// One cell of the screen as the page gives it: its character and the classes of its span.
struct HtmlCell {
  std::string glyph;  // UTF-8
  // Compared as one string, so the order counts: FrameCells has to build it just as the page
  // writes it.
  std::string classes;
  friend bool operator==(const HtmlCell&, const HtmlCell&) = default;
};

// The rows of the page's screen, read from its spans.
std::vector<std::vector<HtmlCell>> ScreenCells(const std::string& html) {
  const std::size_t start = html.find("<pre class=\"screen\">");
  const std::size_t end = html.find("</pre>", start);
  // These are EXPECT checks because GoogleTest's ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  // The opening tag <pre class="screen"> is 20 characters long, which leaves only what lies
  // between the tags.
  const std::string screen = html.substr(start + 20, end - start - 20);
  std::vector<std::vector<HtmlCell>> rows(1);
  // Four groups: a span's classes, its text, a line break between rows, and one character of
  // anything else. The last alternative catches what the others leave, so stray text is reported
  // below and not skipped without a word.
  const std::regex span("<span class=\"([^\"]*)\">([^<]*)</span>|(\n)|(.)");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), span);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[3].matched) {
      rows.emplace_back();
      continue;
    }
    EXPECT_FALSE(m[4].matched) << "text outside a span: " << m[4];
    // Entities are undone before the text is cut into characters, so "&lt;" counts as one cell and
    // not as four.
    const std::string text = Unescaped(m[2]);
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t from = pos;
      // DecodeUtf8 moves pos past one character, so the bytes from from to pos are one cell's
      // glyph: one byte for "a", two for "ñ". A span may hold many cells, and each gets the span's
      // classes.
      DecodeUtf8(text, pos);
      rows.back().push_back({text.substr(from, pos - from), m[1]});
    }
  }
  // A line break after the last row opens a row that gets no cells; dropping it gives the same
  // count whether or not the text ends in a break.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::vector<HtmlCell>> FrameCells(const Frame& frame) {
  std::vector<std::vector<HtmlCell>> rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    rows.emplace_back();
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = frame.At(column, row);
      const render::CellLook look = render::LookOf(cell.attribute, false);
      // The classes are put in the page's form: foreground 7 on background 1 gives "f7 b1", and
      // "f7 b1 k" when it blinks.
      std::string classes =
          "f" + std::to_string(look.foreground) + " b" + std::to_string(look.background);
      if (look.blink) classes += " k";
      std::string glyph;
      // The cell's code goes through the code page 437 table to UTF-8, so both sides compare
      // glyphs as the same kind of bytes.
      AppendUtf8(glyph, kCp437Glyphs[cell.character]);
      rows.back().push_back({glyph, classes});
    }
  }
  return rows;
}

// Rows 1 to 24, which a static page shows as the reader draws them; its row 25 is its own.
std::vector<std::vector<HtmlCell>> AboveTheKeyLine(std::vector<std::vector<HtmlCell>> rows) {
  // pop_back() on an empty vector is undefined, and a page whose screen was not found may give no
  // rows. The last row goes whatever the count is, so callers check for 25 rows first.
  if (!rows.empty()) rows.pop_back();
  return rows;
}

// Every element that is opened is closed, in order; void elements stand alone.
void ExpectBalanced(const std::string& html) {
  static const std::regex tag("<(/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*>");
  // An element that takes no closing tag has to be named here; any other, such as img, would stay
  // on the stack and be reported as left open or wrongly nested.
  static const std::vector<std::string> kVoid = {"meta", "link", "br"};
  std::vector<std::string> open;
  const std::string body = html.substr(html.find('>') + 1);  // after the doctype
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::string name = (*it)[2];
    if (std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end()) continue;
    if ((*it)[1] == "/") {
      // Checked before open.back(), which must not be called on an empty stack. A failed ASSERT
      // leaves this function only; the calling test goes on.
      ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
      ASSERT_EQ(open.back(), name);
      open.pop_back();
    } else {
      open.push_back(name);
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " elements left open";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes after each match, so matches do not overlap: "aa" is found once in "aaa".
  // An empty what would never move at, and the loop would not end.
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class ExportHtmlTest : public ::testing::Test {
 protected:
  // Exports the issue and keeps the reader's frame of every page, paged to with Enter.
  void Export(const Issue& issue) {
    fs::create_directory(issueFolder);
    ASSERT_TRUE(WriteIssue(issueFolder, issue).empty());
    ASSERT_EQ(RunExportHtml({issueFolder.string(), site.string()}), 0);
    // RunReaderWith is given no path, so the issue's folder is made the current one for the run
    // and the temporary folder is restored after it.
    fs::current_path(issueFolder);
    std::vector<KeyPress> keys = {' '};
    // A marked issue takes one more key before the paging starts. firstPageKey is worked out from
    // the end of the list, so it moves along with it.
    if (issue.record.markedPage != 0) keys.emplace_back('n');
    keys.insert(keys.end(), issue.pages.size() + 1, key_code::kEnter);
    // A fresh device replaces the last one, so a test may export several issues in turn;
    // references to earlier frames should not be kept across calls.
    device = ScriptedDevice(keys);
    ReaderState state;
    lector::testing::RunReaderWith(device, state);
    fs::current_path(folder.Path());
    // The last keys of the list, one for each page, are the ones whose frames show the pages.
    // Three unmarked pages make five keys, a blank and four Enters, so page 1 is at index 2 and
    // page 3 at index 4; with a mark they are at 3 and 5.
    firstPageKey = keys.size() - issue.pages.size();
  }
  // Pages count from 1. Export must have run first, as it fills the device and sets firstPageKey.
  const Frame& PageFrame(int page) { return device.FrameAtKey(firstPageKey + page - 1); }
  std::string Page(int page) { return ReadText(site / PageFileName(page)); }

  // Declared before the two paths, because members are initialised in this order and both paths
  // are built from it.
  TempFolder folder;
  fs::path issueFolder = folder.Path() / "issue";
  fs::path site = folder.Path() / "site";
  ScriptedDevice device;
  std::size_t firstPageKey = 0;
};

TEST_F(ExportHtmlTest, EveryPageIsTheReadingScreenAsText) {
  const Issue demo = lector::testing::DemoIssue();
  Export(demo);
  for (int page = 1; page <= static_cast<int>(demo.pages.size()); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Frame& frame = PageFrame(page);
    // The number in the reader's header confirms that the key index led to this page, so a slip in
    // the paging is not taken for a fault in the export.
    ASSERT_EQ(lector::testing::IssueRun::HeaderNumber(frame), std::to_string(page));
    const auto cells = ScreenCells(Page(page));
    // The count is checked here because the comparison below drops the last row of each side and
    // would not tell which row that was.
    ASSERT_EQ(cells.size(), 25u);
    EXPECT_EQ(AboveTheKeyLine(cells), AboveTheKeyLine(FrameCells(frame)));
  }
}

// The key line names what works without the reader: the next page where there is one, the
// previous page (the contents before the first) and the contents, in the colours the reader's
// key line has; no bookmark shows, even on the marked page.
TEST_F(ExportHtmlTest, TheKeyLineNamesOnlyTheKeysOfAStaticPage) {
  struct Case {
    int16_t pages;
    int page;
    std::string line;
  };
  const Case cases[] = {
      {3, 1, "Av pag:Página siguiente   Re pag:Sumario   S:Sumario"},
      {3, 2, "Av pag:Página siguiente   Re pag:Página anterior   S:Sumario"},
      {3, 3, "Re pag:Página anterior   S:Sumario"},
      {1, 1, "Re pag:Sumario   S:Sumario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " of " + std::to_string(c.pages));
    // One fixture serves all the cases, so both folders are cleared; otherwise the pages of a
    // longer issue would still be there for the next one.
    fs::remove_all(issueFolder);
    fs::remove_all(site);
    Issue issue = lector::testing::SampleIssue(c.pages);
    // The page under test is the marked one, so a bookmark carried over from the reader's screen
    // would show up in the row compared below.
    issue.record.markedPage = static_cast<int16_t>(c.page);
    Export(issue);
    // Only the colours are taken from the reader's row 25; its text names keys that a static page
    // does not have.
    const auto reader = FrameCells(PageFrame(c.page)).back();
    ASSERT_EQ(reader[5].glyph, "A") << "the reader's own key line starts at column 6";
    const auto cells = ScreenCells(Page(c.page));
    ASSERT_EQ(cells.size(), 25u);
    const std::vector<HtmlCell>& row = cells.back();
    ASSERT_EQ(row.size(), 80u);
    std::string text;
    for (int column = 0; column < 80; ++column) {
      text += row[column].glyph;
      EXPECT_EQ(row[column].classes, reader[column].classes) << "column " << column + 1;
    }
    // Counted in characters, since "á" takes two bytes but one column. For "Re pag:Sumario
    // S:Sumario" the length is 26, so start is 39 - 13 = 26 and 80 - 26 - 26 = 28 blanks follow.
    const std::size_t length = Utf8Characters(c.line);
    const std::size_t start = 39 - length / 2;  // centred as the bars' texts are
    EXPECT_EQ(text, std::string(start, ' ') + c.line + std::string(80 - start - length, ' '));
  }
}

TEST_F(ExportHtmlTest, PagesAreHtml5WithOneStylesheetAndTheirLinks) {
  Export(lector::testing::DemoIssue());
  // The first page, one in the middle and the last, which differ in their links to the previous
  // and next page.
  for (int page : {1, 2, 16}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string html = Page(page);
    // rfind with position 0 can match only at the very start, so 0 means that the page begins with
    // this text.
    EXPECT_EQ(
        html.rfind("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
    EXPECT_EQ(Count(html, "<link rel=\"stylesheet\" href=\"zine.css\">"), 1);
    // Together with the count above, this shows that the stylesheet's link is the only link
    // element.
    EXPECT_EQ(Count(html, "<link "), 1);
    EXPECT_EQ(Count(html, "<title>"), 1);
    ExpectBalanced(html);
    // Back from the first page is the contents, as Page Up is in the reader; the last has no
    // next.
    const std::string previous = page == 1 ? "sumario.html" : PageFileName(page - 1);
    EXPECT_EQ(Count(html, "<a rel=\"prev\" href=\"" + previous + "\">"), 1);
    EXPECT_EQ(Count(html, "data-prev=\"" + previous + "\""), 1);
    EXPECT_EQ(Count(html, "<a rel=\"next\" href=\"" + PageFileName(page + 1) + "\">"),
              page < 16 ? 1 : 0);
    // Counted without a value, so on the last page a data-next that names any page at all is
    // caught.
    EXPECT_EQ(Count(html, "data-next="), page < 16 ? 1 : 0);
    // The text contents, whatever page the site opens with.
    EXPECT_EQ(Count(html, "<a href=\"sumario.html\">Sumario</a>"), 1);
    EXPECT_EQ(
        Count(html, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), 1);
    EXPECT_EQ(Count(html, "data-last=\"pagina-16.html\""), 1);
  }
  EXPECT_FALSE(fs::exists(site / PageFileName(17)));
  ExpectBalanced(ReadText(site / "index.html"));
}

// Every page is under the strict policy, set before anything loads, and gives the browser no
// script of its own to run: its one script, the keys, is a file of the site.
TEST_F(ExportHtmlTest, EveryPageHasThePolicyAndNoInlineScript) {
  Export(lector::testing::DemoIssue());
  // The text group stops at "<", so a script with that character in its body does not match; the
  // plain count of "<script" below is there to find it.
  static const std::regex script("<script([^>]*)>([^<]*)</script>");
  static const std::regex handler(" on[a-z]+=", std::regex::icase);
  for (const auto& entry : fs::directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string html = ReadText(entry.path());
    const std::size_t policy = html.find(std::string(zine::kPolicyMeta));
    ASSERT_NE(policy, std::string::npos);
    EXPECT_EQ(Count(html, "Content-Security-Policy"), 1);
    // A policy given in a meta element does not govern what comes before it, so it has to precede
    // the stylesheet's link.
    EXPECT_LT(policy, html.find("<link "));
    int scripts = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), script);
         it != std::sregex_iterator(); ++it, ++scripts) {
      EXPECT_EQ((*it)[1], " src=\"teclas.js\"");
      EXPECT_EQ((*it)[2], "");
    }
    EXPECT_EQ(Count(html, "<script"), scripts) << "a <script> that is not the keys' file";
    EXPECT_FALSE(std::regex_search(html, handler));
    EXPECT_EQ(Count(html, "style="), 0);
    // Only the pages of the issue load the keys' script; the other HTML files, such as the index,
    // must have none.
    EXPECT_EQ(scripts, entry.path().filename().string().starts_with("pagina-") ? 1 : 0);
  }
  EXPECT_NE(ReadText(site / "teclas.js").find("addEventListener(\"keydown\""), std::string::npos);
}

TEST_F(ExportHtmlTest, ContentsListEveryEntryWithALinkToItsPage) {
  Issue issue = lector::testing::SampleIssue(5, {1, 3, 9, 0});  // past the last page; none
  issue.entries[1].title.Assign("Tom & Jerry <3");
  // The literal is cut in two because a hex escape takes in every hex digit that follows: in one
  // piece, the "e" of "ete" would become part of the escape.
  issue.entries[1].author.Assign(
      "\"Ca\xA4"
      "ete\"");  // "Cañete" in code page 437
  Export(issue);
  const std::string index = ReadText(site / "index.html");
  EXPECT_NE(index.find("<a class=\"page\" href=\"pagina-1.html\">Página 1</a>.- <span "
                       "class=\"title\">Seccion 1</span><br>\npor <span "
                       "class=\"author\">Autor 1</span><br>\n<span "
                       "class=\"description\">Descripcion 1</span>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("href=\"pagina-3.html\">Página 3</a>.- <span class=\"title\">Tom &amp; "
                       "Jerry &lt;3</span>"),
            std::string::npos);
  EXPECT_NE(index.find("<span class=\"author\">&quot;Cañete&quot;</span>"), std::string::npos);
  // An entry whose page the issue lacks is listed without a link.
  EXPECT_NE(index.find("<li><span class=\"page\">Página 9</span>.- <span "
                       "class=\"title\">Seccion 3</span><br>\npor "),
            std::string::npos);
  EXPECT_EQ(Count(index, "href=\"pagina-9.html\""), 0);
  // Page 0 stands for no page: the title comes first in the item, with no page number at all
  // before it.
  EXPECT_NE(index.find("<li><span class=\"title\">Seccion 4</span><br>\n<span "
                       "class=\"author\">Autor 4</span>"),
            std::string::npos);
  // All four entries are listed, also the two that have no page to link to.
  EXPECT_EQ(Count(index, "<li>"), 4);
}

TEST_F(ExportHtmlTest, EscapesThePagesText) {
  Issue issue = lector::testing::SampleIssue(1);
  // The text has all four characters that Unescaped turns back: less-than, ampersand, greater-than
  // and the double quote.
  issue.pages[0] = MakePage({"a<b & c>d \"q\""});
  Export(issue);
  const std::string html = Page(1);
  EXPECT_NE(html.find("a&lt;b &amp; c&gt;d &quot;q&quot;"), std::string::npos);
  // Read back, each escaped character must fill exactly one cell; an entity counted as several
  // would shift the rest of the row.
  EXPECT_EQ(AboveTheKeyLine(ScreenCells(html)), AboveTheKeyLine(FrameCells(PageFrame(1))));
}

TEST_F(ExportHtmlTest, CopiesTheFontWithItsLicenceAndStylesTheCells) {
  Export(lector::testing::SampleIssue(2));
  EXPECT_EQ(ReadText(site / "Px_IBM_VGA9.ttf"), ReadText("/usr/share/fonts/pc/Px_IBM_VGA9.ttf"));
  EXPECT_NE(ReadText(site / "Px_IBM_VGA9-LICENCIA.txt").find("CC-BY-SA-4.0"), std::string::npos);
  const std::string css = ReadText(site / "zine.css");
  EXPECT_NE(css.find("src: url(\"Px_IBM_VGA9.ttf\")"), std::string::npos);
  EXPECT_NE(css.find("font: 16px/16px \"IBM VGA 9x16\""), std::string::npos);
  // The screen's size in pixels follows from its cells: 80 columns of 9 make 720 and 25 rows of 16
  // make 400.
  EXPECT_NE(css.find("width: 720px;\n  height: 400px;"), std::string::npos);
  // The position in this list is the number in the class name: .f4 is #AA0000 and .b1 is #0000AA.
  const char* colours[] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                           "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                           "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  for (int c = 0; c < 16; ++c) {
    EXPECT_NE(css.find(".f" + std::to_string(c) + " { color: " + colours[c] + "; }"),
              std::string::npos);
    // Foregrounds run from 0 to 15, but backgrounds are checked only from 0 to 7.
    if (c < 8) {
      EXPECT_NE(css.find(".b" + std::to_string(c) + " { background: " + colours[c] + "; }"),
                std::string::npos);
    }
  }
}

// The site folder as the user finds it: each entry's name and, for a file, its bytes; a link's
// target.
std::map<std::string, std::string> FolderNow(const fs::path& folder) {
  // A map keeps the names sorted, so two snapshots compare equal whatever order the directory is
  // read in.
  std::map<std::string, std::string> now;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Links are tested first, since is_regular_file() follows them: a link to a file would
    // otherwise be recorded as the bytes of its target, and replacing it with a copy would go
    // unseen.
    if (entry.is_symlink()) {
      now[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else {
      now[name] = entry.is_regular_file() ? ReadText(entry.path()) : "(folder)";
    }
  }
  return now;
}

// Exports into a site folder that already holds something.
class ExportHtmlIntoTest : public ::testing::Test {
 protected:
  // An issue of `pages` pages, in a folder of its own, exported into site/.
  int Export(int16_t pages, bool force = false) {
    // The folder's name carries the page count, so issues of different lengths do not mix their
    // files, while a second export of the same length writes the same issue again.
    const fs::path issue = folder.Path() / ("issue-" + std::to_string(pages));
    fs::create_directories(issue);
    EXPECT_TRUE(WriteIssue(issue, lector::testing::SampleIssue(pages)).empty());
    return RunExportHtml({issue.string(), site.string(), force});
  }

  TempFolder folder;
  fs::path site = folder.Path() / "site";
};

TEST_F(ExportHtmlIntoTest, WritesThroughNoLinkInTheFolder) {
  fs::create_directories(site);
  // The links below lead to ../victims as seen from site/, so this folder must lie beside it. The
  // relative name does that as long as the temporary folder is the current one.
  fs::create_directories("victims");
  const std::vector<std::string> names = {"index.html", "pagina-1.html", "zine.css",
                                          "Px_IBM_VGA9.ttf", "Px_IBM_VGA9-LICENCIA.txt"};
  for (const std::string& name : names) {
    std::ofstream("victims/" + name) << "victim";
    fs::create_symlink("../victims/" + name, site / name);
  }
  fs::create_symlink("../victims/new.html", site / "pagina-2.html");  // leads nowhere yet
  // Taken before any export. Comparing the whole folder also shows a new.html created through the
  // dangling link, which a check of the listed files would miss.
  const auto victims = FolderNow("victims");

  EXPECT_EQ(Export(2), 1) << "links planted in the folder are none of the export's files";
  EXPECT_EQ(FolderNow("victims"), victims);
  ASSERT_EQ(Export(2, true), 0);
  EXPECT_EQ(FolderNow("victims"), victims);
  for (const std::string& name : names) {
    // symlink_status() looks at the name itself; status() would follow a link and pass even if the
    // link had been left in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(site / name))) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(site / "pagina-2.html")));
  EXPECT_NE(ReadText(site / "index.html").find("Sumario"), std::string::npos);
  EXPECT_NE(ReadText(site / "pagina-2.html").find("<pre class=\"screen\">"), std::string::npos);
}

TEST_F(ExportHtmlIntoTest, ReplacesAnEarlierExportAndRemovesThePagesTheIssueNoLongerHas) {
  ASSERT_EQ(Export(20), 0);
  ASSERT_TRUE(fs::exists(site / PageFileName(20)));
  ASSERT_EQ(Export(16), 0) << "an earlier export needs no --force";
  // The complete contents of the site, 7 fixed names and 16 pages. Comparing sets finds pages 17
  // to 20 if they were left behind, and any other file that should not be there.
  std::set<std::string> expected = {".zine-site", "index.html",      "sumario.html",
                                    "zine.css",   "Px_IBM_VGA9.ttf", "Px_IBM_VGA9-LICENCIA.txt",
                                    "teclas.js"};
  for (int page = 1; page <= 16; ++page) expected.insert(PageFileName(page));
  std::set<std::string> names;
  for (const auto& [name, bytes] : FolderNow(site)) names.insert(name);
  EXPECT_EQ(names, expected);
  EXPECT_NE(ReadText(site / PageFileName(16)).find("data-last=\"pagina-16.html\""),
            std::string::npos);
}

TEST_F(ExportHtmlIntoTest, LeavesAFolderWithOthersFilesAloneUnlessForced) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    // It must be a name that a two-page export does not write, or the forced run would replace it.
    std::string kept;  // a file of the user's that even --force leaves
  };
  const Case cases[] = {
      {"an index.html of the user's",
       [&] {
         fs::create_directories(site);
         std::ofstream(site / "index.html") << "<p>mine</p>";
         std::ofstream(site / "notes.txt") << "mine";
       },
       "notes.txt"},
      {"a file beside an earlier export",
       [&] {
         ASSERT_EQ(Export(3), 0);
         // The name has the form of an exported page, but the three-page export did not write it,
         // so the name alone must not make it the export's own.
         std::ofstream(site / "pagina-30.html") << "mine";
       },
       "pagina-30.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(site);
    c.prepare();
    const auto before = FolderNow(site);
    EXPECT_EQ(Export(2), 1);
    // A refused export changes nothing at all: no file is added, removed or rewritten, the earlier
    // export's included.
    EXPECT_EQ(FolderNow(site), before);
    EXPECT_EQ(Export(2, true), 0);
    EXPECT_EQ(ReadText(site / c.kept), "mine");
    EXPECT_NE(ReadText(site / "index.html").find("Sumario"), std::string::npos);
    // Matters in the second case, where the earlier export had a page 3; in the first there was
    // none to remove.
    EXPECT_FALSE(fs::exists(site / PageFileName(3)));
    // The user's file is still there after the forced run, so the folder needs force again.
    EXPECT_EQ(Export(2), 1) << "what is not the export's stays so";
  }
}

TEST_F(ExportHtmlIntoTest, RemovesOnlyPlainFilesOfTheFolderThatItsListNames) {
  // Beside the issue itself, with a list that names what is not the export's to remove.
  const fs::path issue = folder.Path() / "issue";
  fs::create_directories(issue);
  ASSERT_TRUE(WriteIssue(issue, lector::testing::SampleIssue(2)).empty());
  std::ofstream("outside.txt") << "mine";
  std::ofstream(issue / "pagina-7.html") << "an old page";
  fs::create_symlink("../outside.txt", issue / "pagina-8.html");
  // The list names, in turn, a file outside by relative and by absolute path, a file of the issue,
  // an old page and a link. Of these only the old page may go.
  std::ofstream(issue / ".zine-site")
      << "html ../outside.txt\nhtml " << fs::absolute("outside.txt").string()
      << "\nhtml VARIAS.DAT\nhtml pagina-7.html\nhtml pagina-8.html\n";
  // The issue's folder is also the site, so a wrong removal would destroy the very issue being
  // exported.
  ASSERT_EQ(RunExportHtml({issue.string(), issue.string(), true}), 0);
  EXPECT_EQ(ReadText("outside.txt"), "mine");
  EXPECT_TRUE(fs::is_regular_file(issue / "VARIAS.DAT"));
  EXPECT_TRUE(fs::is_symlink(issue / "pagina-8.html"));
  EXPECT_FALSE(fs::exists(issue / "pagina-7.html"));
  EXPECT_TRUE(fs::exists(issue / PageFileName(2)));
}

TEST(ExportHtmlErrorTest, WritesNothingWithoutAnIssue) {
  TempFolder folder;
  fs::create_directory(folder.Path() / "empty");
  EXPECT_EQ(RunExportHtml({(folder.Path() / "empty").string(), (folder.Path() / "site").string()}),
            1);
  EXPECT_EQ(RunExportHtml({(folder.Path() / "none").string(), (folder.Path() / "site").string()}),
            1);
  // Neither a folder without an issue nor one that does not exist may leave even an empty site
  // folder behind.
  EXPECT_FALSE(fs::exists(folder.Path() / "site"));
}

}  // namespace
}  // namespace lector::zine
