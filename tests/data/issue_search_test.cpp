#include "data/issue_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "data/issue_folder.h"
#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

std::string Cp(std::string_view utf8) {
  return *Utf8ToCp437(utf8);
}

struct Mode {
  bool ignoreCase;
  bool exact;
};
constexpr Mode kFolded{false, false}, kFoldedNoCase{true, false}, kExact{false, true},
    kExactNoCase{true, true};

TEST(SearchPatternTest, MatchesAsTheScreenShowsTheTextFoldedAsAsked) {
  const struct {
    const char* pattern;
    Mode mode;
    std::string text;  // code page 437
    bool matches;
  } cases[] = {
      // Accents fold by default; case counts unless -i.
      {"pagina", kFolded, Cp("La página 3"), true},
      {"página", kFolded, Cp("La pagina 3"), true},
      {"Pagina", kFolded, Cp("la página"), false},
      {"PAGINA", kFoldedNoCase, Cp("la página"), true},
      {"Exito", kFolded, Cp("Éxito total"), true},
      {"exito", kFolded, Cp("Éxito total"), false},
      {"NINO", kFolded, Cp("EL NIÑO"), true},
      {"nino", kFoldedNoCase, Cp("EL NIÑO"), true},
      {"pinguino", kFolded, Cp("pingüino"), true},
      {"ÑANDÚ", kFoldedNoCase, Cp("ñandu"), true},
      // Letters that code page 437 lacks fold to their bare letter, or never match.
      {"África", kFolded, Cp("Africa"), true},
      {"África", kExact, Cp("Africa"), false},
      {"precio 5€", kFolded, Cp("precio 5"), false},
      {"€", kFolded, Cp("precio 5"), false},
      // --exact tells accents apart; with -i the case of accented letters too.
      {"pagina", kExact, Cp("La página 3"), false},
      {"página", kExact, Cp("La página 3"), true},
      {"ÉXITO", kExact, Cp("éxito"), false},
      {"ÉXITO", kExactNoCase, Cp("éxito"), true},
      {"ÉXITO", kExactNoCase, Cp("exito"), false},
      {"Ñ", kExactNoCase, Cp("año"), true},
      // What is no letter is never folded.
      {"a", kFoldedNoCase, "\x9C", false},  // £
      {"¿Qué?", kFolded, Cp("¿Que?"), true},
      // The bytes the screen acts on, and NUL, show as blanks; trailing blanks are no text.
      {"a b", kExact,
       std::string("a\x07"
                   "b"),
       true},
      {"a b", kExact, std::string("a\0b", 3), true},
      {"a b", kExact, std::string("a\rb"), true},
      {"fin ", kExact, "fin     ", false},
      {"fin ", kExact, std::string("fin\x0a\x00  ", 6), false},
      {" fin", kExact, "   fin", true},
      // The screen glyphs of the low bytes are typed as such.
      {"☺", kExact, "\x01", true},
      {"x", kExact, "", false},
      {"", kExact, "", true},
      {"", kFolded, "texto", true},
  };
  for (const auto& c : cases) {
    const auto pattern = SearchPattern::Compile(c.pattern, {c.mode.ignoreCase, !c.mode.exact});
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->Matches(c.text), c.matches)
        << "\"" << c.pattern << "\" in \"" << Cp437ToUtf8(c.text) << "\" (-i " << c.mode.ignoreCase
        << ", exact " << c.mode.exact << ")";
  }
}

TEST(SearchPatternTest, RefusesAPatternThatIsNotUtf8) {
  EXPECT_FALSE(SearchPattern::Compile("p\xe1gina", {}));  // Latin-1, not UTF-8
  EXPECT_FALSE(SearchPattern::Compile("\xc3", {}));
}

TEST(SearchPatternTest, ShownTextIsTheGlyphsWithoutTrailingBlanks) {
  EXPECT_EQ(ShownText(Cp("  Año ☺ ") + std::string("\x07\0\r", 3)), "  Año ☺");
  EXPECT_EQ(ShownText("\xff"), "\u00a0");  // a no-break space is no blank to trim
}

// Where the matches are: kind, entry, page, line, text.
std::vector<std::string> Found(const ReadableIssue& issue, std::string_view pattern,
                               SearchOptions options = {}) {
  std::vector<std::string> found;
  SearchIssue(issue, *SearchPattern::Compile(pattern, options), [&](const SearchMatch& m) {
    found.push_back(std::string(MatchKindName(m.kind)) + " " + std::to_string(m.entry) + " " +
                    std::to_string(m.page) + " " + std::to_string(m.line) + " " + m.text);
  });
  return found;
}

// Two entries, three pages in the file of which the issue counts two.
Issue Fixture() {
  Issue issue;
  issue.record.issueName.Assign(Cp("Revista de otoño"));
  issue.record.pageCount = 2;
  const auto entry = [](std::string title, std::string author, std::string description) {
    ContentsEntry e;
    e.title.Assign(Cp(title));
    e.author.Assign(Cp(author));
    e.description.Assign(Cp(description));
    e.startPage = 1;
    return e;
  };
  issue.entries = {entry("Otoño", "Nadie", "Hojas de otoño"), entry("Cartas", "Otoñal", "")};
  issue.pages = {MakePage({Cp("El otoño llega"), "", Cp("  y el OTOÑO se va   ")}),
                 MakePage({"nada"}), MakePage({Cp("otoño tras el final")})};
  // Page 2's last line holds text past its length byte, which the screen shows all the same.
  issue.pages[1].lines[20].Assign("otono escondido");
  issue.pages[1].lines[20].length = 0;
  return issue;
}

TEST(SearchIssueTest, FindsInReadingOrderWhatTheReaderShows) {
  const IssueFileBytes bytes = EncodeIssue(Fixture());
  const ReadableIssue issue = ReadableParts({&bytes.pages, &bytes.contents, &bytes.issue});
  EXPECT_EQ(Found(issue, "otono"), (std::vector<std::string>{
                                       "name 0 0 0 Revista de otoño",
                                       "description 1 0 0 Hojas de otoño",
                                       "page 0 1 1 El otoño llega",
                                       "page 0 2 21 otono escondido",
                                   }));
  EXPECT_EQ(Found(issue, "OTOÑ", {.ignoreCase = true, .foldAccents = false}),
            (std::vector<std::string>{
                "name 0 0 0 Revista de otoño",
                "title 1 0 0 Otoño",
                "description 1 0 0 Hojas de otoño",
                "author 2 0 0 Otoñal",
                "page 0 1 1 El otoño llega",
                "page 0 1 3   y el OTOÑO se va",
            }));
  // Page 3 lies past the issue's count: the reader never shows it.
  EXPECT_TRUE(Found(issue, "final").empty());
}

TEST(SearchIssueTest, APageThatCannotBeReadEndsTheSearchAfterTheMatchesBeforeIt) {
  testing::TempFolder folder;
  Issue issue = Fixture();
  issue.record.pageCount = 3;
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  OpenIssue open(folder.Path());
  const ReadableIssue readable = open.Readable();
  fs::resize_file(folder.Path() / kPagesFileName, kPageRecordSize + 10);
  std::vector<int> pages;
  EXPECT_THROW(SearchIssue(readable, *SearchPattern::Compile("o", {}),
                           [&](const SearchMatch& m) { pages.push_back(m.page); }),
               IssueReadError);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back(), 1);
}

}  // namespace
}  // namespace lector
