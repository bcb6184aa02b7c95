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

// A page line that holds the text, alone on its page.
ReadableIssue OnePage(const IssueFileBytes& bytes) {
  return ReadableParts({&bytes.pages, &bytes.contents, &bytes.issue});
}

TEST(SearchPatternTest, APageLineMatchesAsTheSameTextElsewhere) {
  // The pages are searched over whole records, the other texts one by one: both alike, and
  // never across the length bytes between lines ("f", "i", "n" make "fin" across them).
  const char* const texts[] = {"La página 3", "fin     ", "   fin", "a\x07b", "Éxito",
                               "xfinx",       "",         "n",      "nada",   "zarzamora de otoño",
                               "\x01"};
  const char* const patterns[] = {"pagina", "fin ", " fin",  "a b",   "exito", "fin", "",
                                  "o",      "☺",    "zarza", "otoño", "ffi",   "fn"};
  const std::string filler(kLineLength, 'f');
  for (const char* text : texts) {
    Issue issue;
    issue.record.pageCount = 1;
    std::vector<std::string> lines(kPageLines, filler);
    lines[1] = Cp(text);
    issue.pages = {MakePage(lines)};
    issue.pages[0].lines[1].length = 'i';
    issue.pages[0].lines[2].length = 'n';
    const IssueFileBytes bytes = EncodeIssue(issue);
    for (const char* utf8 : patterns) {
      for (const bool words : {false, true}) {
        const SearchPattern pattern = *SearchPattern::Compile(utf8, {true, true, words});
        std::vector<int> found, wanted;
        for (int line = 1; line <= kPageLines; ++line) {
          if (pattern.Matches(line == 2 ? Cp(text) : filler)) wanted.push_back(line);
        }
        SearchIssue(OnePage(bytes), pattern, [&](const SearchMatch& m) {
          if (m.kind == MatchKind::kPage) found.push_back(m.line);
        });
        EXPECT_EQ(found, wanted) << utf8 << " in " << text << " -w " << words;
      }
    }
  }
}

TEST(SearchPatternTest, FindsAWordWhereverItStandsInThePages) {
  // Every column of lines over three pages, so that the word falls at every place of the chunks
  // the search skims, in either case.
  for (const int line : {0, 7, 20}) {
    for (int column = 0; column + 5 <= kLineLength; ++column) {
      Issue issue;
      issue.record.pageCount = 3;
      std::vector<std::string> lines(kPageLines, std::string(kLineLength, 'a'));
      lines[static_cast<std::size_t>(line)].replace(static_cast<std::size_t>(column), 5,
                                                    column % 2 == 0 ? "Zarza" : "zARZA");
      issue.pages = {MakePage({}), MakePage({}), MakePage(lines)};
      const IssueFileBytes bytes = EncodeIssue(issue);
      std::vector<std::string> found;
      SearchIssue(OnePage(bytes), *SearchPattern::Compile("zarza", {.ignoreCase = true}),
                  [&](const SearchMatch& m) {
                    found.push_back(std::to_string(m.page) + "." + std::to_string(m.line));
                  });
      EXPECT_EQ(found, std::vector<std::string>{"3." + std::to_string(line + 1)})
          << "line " << line + 1 << " column " << column + 1;
    }
  }
}

TEST(SearchPatternTest, WholeWordsHaveNoLetterDigitOrUnderscoreBeside) {
  const struct {
    const char* pattern;
    const char* text;  // UTF-8
    bool matches;
  } cases[] = {
      {"mar", "el mar.", true},
      {"mar", "la marea", false},
      {"mar", "amar", false},
      {"mar", "mar_1", false},
      {"mar", "mar1", false},
      {"mar", "(mar)", true},
      {"mar", "amar y mar", true},  // a later match that is a word
      {"nino", "niño", true},       // folded, then told as a word
      {"nin", "niño", false},       // ñ is a letter
      {"cafe", "el café, solo", true},
      {"caf", "café", false},
      {"3", "página 3", true},
      {"3", "página 33", false},
      {"a b", "a b", true},
      {"alfa", "αalfa", false},  // Greek is letters too
  };
  for (const auto& c : cases) {
    const auto pattern = SearchPattern::Compile(c.pattern, {true, true, true});
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->Matches(Cp(c.text)), c.matches) << c.pattern << " in " << c.text;
  }
}

TEST(SearchPatternTest, SpansAreEachMatchLeftToRight) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const auto spans = [](const char* pattern, const char* text, bool words = false) {
    return SearchPattern::Compile(pattern, {true, true, words})->Spans(Cp(text));
  };
  EXPECT_EQ(spans("la", "La sala, la cala"), (Spans{{0, 2}, {5, 7}, {9, 11}, {14, 16}}));
  EXPECT_EQ(spans("la", "La sala, la cala", true), (Spans{{0, 2}, {9, 11}}));
  EXPECT_EQ(spans("aa", "aaaaa"), (Spans{{0, 2}, {2, 4}}));  // apart, as grep marks them
  EXPECT_EQ(spans("x", "abc"), Spans{});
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

TEST(SearchIssueTest, ContextIsTheLinesAroundOfTheSamePage) {
  Issue issue;
  issue.record.pageCount = 2;
  std::vector<std::string> lines(kPageLines, "");
  for (int k = 0; k < kPageLines; ++k)
    lines[static_cast<std::size_t>(k)] = "l" + std::to_string(k + 1);
  lines[0] = "uno";    // at the top: nothing before it
  lines[5] = "cinco";  // two before, one after
  lines[7] = "ocho";   // its context meets that of line 6
  lines[20] = "fin";   // at the foot: nothing after it on this page
  issue.pages = {MakePage(lines), MakePage({"siguiente"})};
  const IssueFileBytes bytes = EncodeIssue(issue);
  std::vector<std::string> shown;
  const SearchPattern pattern = *SearchPattern::Compile("o", {});
  SearchIssue(OnePage(bytes), pattern,
              [&](const SearchMatch& m) {
                shown.push_back(std::to_string(m.page) + "." + std::to_string(m.line) +
                                (m.context ? "-" : ":") + m.text);
              },
              {.before = 2, .after = 1});
  EXPECT_EQ(shown, (std::vector<std::string>{"1.1:uno", "1.2-l2", "1.4-l4", "1.5-l5", "1.6:cinco",
                                             "1.7-l7", "1.8:ocho", "1.9-l9"}));
  shown.clear();
  SearchIssue(OnePage(bytes), *SearchPattern::Compile("fin", {}),
              [&](const SearchMatch& m) { shown.push_back(std::to_string(m.line) + m.text); },
              {.before = 1, .after = 3});
  EXPECT_EQ(shown, (std::vector<std::string>{"20l20", "21fin"}));
}

TEST(SearchIssueTest, MarksAreByteOffsetsInTheShownText) {
  Issue issue;
  issue.record.pageCount = 1;
  issue.pages = {MakePage({Cp("¿Qué? ÉXITO, éxito")})};
  const IssueFileBytes bytes = EncodeIssue(issue);
  std::vector<SearchMatch> found;
  SearchIssue(OnePage(bytes), *SearchPattern::Compile("exito", {.ignoreCase = true}),
              [&](const SearchMatch& m) { found.push_back(m); }, {.marks = true});
  ASSERT_EQ(found.size(), 1u);
  const std::string& text = found[0].text;
  ASSERT_EQ(found[0].marks.size(), 2u);
  EXPECT_EQ(
      text.substr(found[0].marks[0].first, found[0].marks[0].second - found[0].marks[0].first),
      "ÉXITO");
  EXPECT_EQ(
      text.substr(found[0].marks[1].first, found[0].marks[1].second - found[0].marks[1].first),
      "éxito");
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
