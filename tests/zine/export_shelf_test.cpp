// A shelf's site: the names of its issues' folders, and the folders of a site written, listed
// and removed as its files are.
#include "export_shelf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "site_folder.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;
using lector::testing::TempFolder;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShelfSite, FolderNamesAreBareUniqueInAnyCaseAndNeverEmpty) {
  struct Case {
    std::vector<std::string> folders;
    std::vector<std::string> names;
  };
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
  EXPECT_NE(ReadText(out / "b" / ".zine-site").find("web index.html"), std::string::npos);
  EXPECT_EQ(ListedFiles(out).at("a/"), "web");
  EXPECT_TRUE(OthersFiles(out).empty());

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
  for (const std::string name : {"file", "link", "..", "a/b", ""}) {
    EXPECT_THROW(
        WriteSite(out, "web", {{"index.html", "shelf"}}, {}, {{name, {{"index.html", "A"}}, {}}}),
        SiteError)
        << name;
    EXPECT_FALSE(fs::exists(out / "index.html")) << name;
  }
  EXPECT_TRUE(fs::is_empty(temp.Path() / "elsewhere"));
}

}  // namespace
}  // namespace lector::zine
