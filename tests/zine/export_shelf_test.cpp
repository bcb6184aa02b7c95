// A shelf's site: the names of its issues' folders, the folders of a site written, listed and
// removed as its files are (a piece at a time too), its index pages, and the compressed copies
// of its files.
#include "export_shelf.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef LECTOR_WITH_BROTLI
#include <brotli/decode.h>
#endif

#include <random>
#include <regex>

#include "precompressed.h"
#include "shelf_index.h"
#include "site_folder.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;
using lector::testing::TempFolder;

// Read in binary, so comparisons are byte for byte. A file that can't be opened reads as an empty
// string, so a missing file fails any comparison with real text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShelfSite, FolderNamesAreBareUniqueInAnyCaseAndNeverEmpty) {
  struct Case {
    std::vector<std::string> folders;
    std::vector<std::string> names;
  };
  // Names are settled in the order given, and the first to come keeps its name bare. In the third
  // case "x y" gives x-y, so the next x-y becomes x-y-2; X_Y stays as it is, and x_y, equal to it
  // but for case, becomes x_y-2. The original case is kept in the result.
  const Case cases[] = {
      {{"shelf/Revista 2", "shelf/Revista 10"}, {"Revista-2", "Revista-10"}},
      {{"shelf/Número 3 (ñ)", "shelf/ÀÉÎÕÜ çß"}, {"Numero-3-n", "AEIOU-cs"}},
      // Alike once cut down, or alike but for case: a number keeps them apart.
      {{"a/x y", "b/x-y", "c/X_Y", "d/x_y"}, {"x-y", "x-y-2", "X_Y", "x_y-2"}},
      // However given: a trailing slash, a way through "..", a dot at the start, a backslash.
      {{"shelf/issue/", "shelf/../other/./x", "shelf/.hidden", "shelf/a\\b"},
       {"issue", "x", "hidden", "a-b"}},
      // Nothing left of the name.
      {{"shelf/日本", "shelf/---"}, {"numero", "numero-2"}},
  };
  for (const Case& c : cases) {
    std::vector<ShelfIssue> issues;
    for (const std::string& folder : c.folders) issues.push_back({folder, ""});
    EXPECT_EQ(SiteFolderNames(issues), c.names) << c.folders.front();
  }
}

TEST(ShelfSite, AFolderIsListedAndGoesWhenNoLongerWrittenUnlessOthersFilesKeepIt) {
  const TempFolder temp;
  const fs::path out = temp.Path() / "site";
  WriteSite(out, "web", {{"index.html", "shelf"}}, {},
            {{"a", {{"index.html", "A"}}, {}}, {"b", {{"index.html", "B"}}, {}}});
  EXPECT_EQ(ReadText(out / "a" / "index.html"), "A");
  // Each folder keeps a .zine-site of its own, where an entry is the kind of export and then the
  // file's name. The site's own list names the folder itself, with a trailing slash.
  EXPECT_NE(ReadText(out / "b" / ".zine-site").find("web index.html"), std::string::npos);
  EXPECT_EQ(ListedFiles(out).at("a/"), "web");
  EXPECT_TRUE(OthersFiles(out).empty());

  // This file is in no list, so the next export, which has no folders at all, must leave it alone.
  // Folder a empties and goes; b loses only its index.html.
  std::ofstream(out / "b" / "pagina-1.html") << "someone's";
  WriteSite(out, "web", {{"index.html", "shelf"}}, {}, {});
  EXPECT_FALSE(fs::exists(out / "a"));
  EXPECT_FALSE(fs::exists(out / "b" / "index.html"));
  EXPECT_EQ(ReadText(out / "b" / "pagina-1.html"), "someone's");
  // Still ours: the next export may write there again without being refused.
  EXPECT_EQ(ListedFiles(out).count("b/"), 1U);
  EXPECT_FALSE(ListedFiles(out).contains("a/"));
  EXPECT_TRUE(OthersFiles(out).empty());
}

TEST(ShelfSite, NothingIsWrittenWhereAFolderWouldLandOnAFileOrALinkOrTakeABadName) {
  const TempFolder temp;
  const fs::path out = temp.Path() / "site";
  fs::create_directories(out);
  fs::create_directories(temp.Path() / "elsewhere");
  std::ofstream(out / "file") << "x";
  fs::create_directory_symlink(temp.Path() / "elsewhere", out / "link");
  // A plain file and a link stand where the folder would go; the other three are no single folder
  // name. The link leads to a real directory, so a check that followed it would pass and write
  // into "elsewhere".
  for (const std::string name : {"file", "link", "..", "a/b", ""}) {
    EXPECT_THROW(
        WriteSite(out, "web", {{"index.html", "shelf"}}, {}, {{name, {{"index.html", "A"}}, {}}}),
        SiteError)
        << name;
    // The shelf's own index.html must be missing too: the folder names are checked before the
    // first file is written, so a refusal leaves no half-written site.
    EXPECT_FALSE(fs::exists(out / "index.html")) << name;
  }
  EXPECT_TRUE(fs::is_empty(temp.Path() / "elsewhere"));
}

TEST(ShelfSite, ASiteWrittenAPieceAtATimeListsItsFoldersFromTheStartAndOnlyWhatCameAtTheEnd) {
  const TempFolder temp;
  const fs::path out = temp.Path() / "site";
  // An earlier export, to be replaced: its index.html must stand until the new one finishes, and
  // its folder "old" is planned again below but never added.
  WriteSite(out, "web", {{"index.html", "before"}}, {}, {{"old", {{"index.html", "O"}}, {}}});
  {
    // The folders planned are given up front, so they can be listed before anything is written in
    // them.
    SiteWriter site(out, "web", {}, {"a", "old"});
    site.Add(SiteFolder{"a", {{"index.html", "A"}}, {}});
    site.Add(SiteFile{"early.js", "window.x = "});
    // Stopped here, the folder holds nothing the next export would not know as its own.
    EXPECT_EQ(ListedFiles(out).count("a/"), 1U);
    EXPECT_EQ(ListedFiles(out).count("old/"), 1U);
    EXPECT_TRUE(OthersFiles(out).empty());
    // Files at the top of the site are held back until Finish(): early.js was added but isn't
    // there yet, and the old index.html still reads "before".
    EXPECT_EQ(ReadText(out / "index.html"), "before");
    EXPECT_FALSE(fs::exists(out / "early.js"));
    site.Add(SiteFile{"more.js", "2;"});
    site.Add(SiteFile{"index.html", "after"});
    site.Finish();
    // Counts files, those inside folders too: a/index.html, early.js, more.js and index.html.
    EXPECT_EQ(site.FileCount(), 4U);
  }
  EXPECT_EQ(ReadText(out / "index.html"), "after");
  EXPECT_EQ(ReadText(out / "early.js"), "window.x = ");
  EXPECT_EQ(ReadText(out / "a" / "index.html"), "A");
  EXPECT_FALSE(fs::exists(out / "old")) << "a folder planned but not added is not kept";
  const auto listed = ListedFiles(out);
  EXPECT_TRUE(listed.contains("a/") && listed.contains("early.js") && listed.contains("more.js"));
  EXPECT_FALSE(listed.contains("old/"));
  // Only the top level is counted: index.html, early.js, more.js and a/ make four, and the site's
  // list is the fifth.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 5)
      << "no scratch folder left";
}

// The folder is "n" and the number, so a test can get back from a listed folder to its entry: n61
// is entries[60].
ShelfEntry Entry(int k, int pages) {
  ShelfEntry entry;
  entry.folder = "n" + std::to_string(k);
  entry.name = "Número " + std::to_string(k);
  entry.pageCount = pages;
  return entry;
}

// The issues' folders an index page lists, in its order.
std::vector<std::string> Listed(const std::string& page) {
  // Matches only links in an issue's heading, so the pager's links aren't counted, nor an issue
  // whose name stands without a link.
  static const std::regex item("<h2><a href=\"([^/\"]*)/index.html\">");
  std::vector<std::string> folders;
  for (std::sregex_iterator it(page.begin(), page.end(), item), end; it != end; ++it) {
    folders.push_back((*it)[1]);
  }
  return folders;
}

TEST(ShelfIndex, PagesListTheIssuesFiftyAtATimeInTheShelfsOrderAndByPagesEachLinkingToTheOthers) {
  std::vector<ShelfEntry> entries;
  // Page counts run from 1 to 7 and repeat, so the order by pages has many ties. The two entries
  // changed below are n61 and n91, as the vector counts from 0.
  for (int k = 1; k <= 120; ++k) entries.push_back(Entry(k, k % 7 + 1));
  entries[60].pageCount = 500;
  entries[90].errors = 2;  // unreadable: no pages, listed last by pages
  const std::vector<SiteFile> files = IndexPages(entries, {"", {"shelf_search.js"}});
  std::vector<std::string> names;
  for (const SiteFile& file : files) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"index.html", "index-2.html", "index-3.html",
                                             "paginas.html", "paginas-2.html", "paginas-3.html"}));
  // An unreadable issue has no link, its name only: 49 on the second page by name.
  std::vector<std::string> byName, byPages;
  std::vector<std::size_t> sizes;
  for (int k = 0; k < 6; ++k) {
    const std::vector<std::string> listed = Listed(files[k].bytes);
    sizes.push_back(listed.size());
    // The first three files are the order by name, the last three the order by pages.
    std::vector<std::string>& order = k < 3 ? byName : byPages;
    order.insert(order.end(), listed.begin(), listed.end());
  }
  // 120 issues fill pages of 50, 50 and 20. n91 has no link to match: by name it falls among 51 to
  // 100, leaving 49, and by pages it comes last, leaving 19.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 49, 20, 50, 50, 19}));
  EXPECT_EQ(byName.front(), "n1");
  EXPECT_EQ(byName[50], "n51");
  EXPECT_EQ(byName.back(), "n120");
  // The numbering goes on from the page before instead of starting again at 1.
  EXPECT_NE(files[1].bytes.find("<ol class=\"shelf\" start=\"51\">"), std::string::npos);
  EXPECT_EQ(byPages.front(), "n61") << "most pages first";
  std::vector<int> counts;
  for (const std::string& folder : byPages)
    counts.push_back(entries[std::stoi(folder.substr(1)) - 1].pageCount);
  // Read backwards the counts must never fall, so read forwards they never rise. Ties may come in
  // any order here.
  EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
  EXPECT_NE(files[5].bytes.rfind("<h2>Número 91</h2>"), std::string::npos)
      << "the unreadable issue last by pages";
  // Each page marks itself and links to the others of its order, and to the other order.
  const std::string& second = files[1].bytes;
  for (const std::string want :
       {"<a aria-current=\"page\">2</a>", "<a href=\"index.html\">1</a>",
        "<a href=\"index-3.html\">3</a>", "<a aria-current=\"page\">por nombre</a>",
        "<a href=\"paginas.html\">por páginas</a>",
        "<title>Estante · 120 números · 2 de 3</title>"}) {
    EXPECT_NE(second.find(want), std::string::npos) << want;
  }
  EXPECT_NE(files[3].bytes.find("<a href=\"index.html\">por nombre</a>"), std::string::npos);
}

TEST(ShelfIndex, AShelfOfOnePageHasNoPager) {
  const std::vector<SiteFile> files =
      IndexPages({Entry(1, 3), Entry(2, 5)}, {"", {"shelf_search.js"}});
  // Both orders are still written, one page each.
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].bytes.find("class=\"pager\""), std::string::npos);
  EXPECT_EQ(Listed(files[1].bytes), (std::vector<std::string>{"n2", "n1"}));
}

std::string Gunzipped(const std::string& gzip) {
  z_stream stream{};
  // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer, so a
  // bare zlib stream would fail.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // One call must hold the whole result: with Z_FINISH, inflate returns Z_STREAM_END only if
  // everything fits in this 1 MiB. The texts here are about 10 to 20 KB.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::string Unbrotlied(const std::string& br) {
#ifdef LECTOR_WITH_BROTLI
  std::string out(1 << 20, '\0');
  // Goes in as the room available and comes back as the length decoded, which the resize below
  // relies on.
  std::size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(br.size(), reinterpret_cast<const uint8_t*>(br.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
#else
  ADD_FAILURE() << "a .br copy from a zine without brotli";
  return br;
#endif
}

TEST(Precompressed, ALargeFileGetsCopiesThatDecompressToItAndNoOtherDoes) {
  std::string text;
  for (int k = 0; k < 400; ++k) text += "Línea " + std::to_string(k) + " de la revista.\n";
  // A fixed seed gives the same noise on every run, so the case can't compress by chance on one
  // run and not on another.
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // One byte under the threshold. A run of a single letter would shrink very well, so only its
  // size can rule it out.
  const std::string small(kPrecompressFrom - 1, 'a');
  struct Case {
    SiteFile file;
    bool copied;
  };
  const Case cases[] = {
      {{"page.js", text}, true},
      {{"PANTALLA.DAT", text}, true},
      {{"small.js", small}, false},
      {{"n1.png", text}, false},                // a picture is compressed already
      {{"sumario.html", text, "html"}, false},  // another export's, which may change under it
      {{"noise.js", noise}, false},             // nothing to gain
  };
  for (const Case& c : cases) {
    const std::vector<SiteFile> copies = PrecompressedCopies(c.file);
    if (!c.copied) {
      EXPECT_TRUE(copies.empty()) << c.file.name;
      continue;
    }
    // Stops the test on a wrong count, since the copies are indexed below: gzip first, then brotli
    // if built in.
    ASSERT_EQ(copies.size(), HasBrotli() ? 2U : 1U) << c.file.name;
    EXPECT_EQ(copies[0].name, c.file.name + ".gz");
    EXPECT_EQ(Gunzipped(copies[0].bytes), c.file.bytes);
    EXPECT_EQ(copies[0].bytes, Gzipped(c.file.bytes)) << "the same file, the same copy";
    // Nor any time in the header (its bytes 4 to 7), which would make each export's copy differ.
    EXPECT_EQ(copies[0].bytes.substr(4, 4), std::string(4, '\0')) << c.file.name;
    if (HasBrotli()) {
      EXPECT_EQ(copies[1].name, c.file.name + ".br");
      EXPECT_EQ(Unbrotlied(copies[1].bytes), c.file.bytes);
    }
  }
  // Copies come right after the file they were made from, and a file without copies passes through
  // in its place.
  const std::vector<SiteFile> all = WithPrecompressed({{"a.js", text}, {"b.js", small}});
  std::vector<std::string> names;
  for (const SiteFile& file : all) names.push_back(file.name);
  std::vector<std::string> want = {"a.js", "a.js.gz", "a.js.br", "b.js"};
  // Index 2 is a.js.br, which a build without brotli doesn't make.
  if (!HasBrotli()) want.erase(want.begin() + 2);
  EXPECT_EQ(names, want);
}

}  // namespace
}  // namespace lector::zine
