/*
 * Tests the compiler that turns the text source of an issue into pages, contents entries, errors
 * and warnings. Most tests run a table of small sources through CompileIssueSource and compare the
 * result with hand-counted pages, lines and columns. The helpers at the top build sources and
 * expected bytes, read a page line by its 1-based place, and match errors by line, column and a
 * part of the message. Many tables share a fixed head of @issue and @entry lines, so expected line
 * numbers depend on the length of that head. The last test feeds the same sources whole and in
 * pieces and expects equal results.
 */
#include "data/issue_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lector {

// GoogleTest finds this printer by argument-dependent lookup, so it must stand in the namespace of
// SourceError. Inside the unnamed namespace below, that lookup would pass it over and a failed
// match would print the error in the default form instead of as line:column: message.
void PrintTo(const SourceError& error, std::ostream* os) {
  *os << error.line << ":" << error.column << ": " << error.message;
}

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each element gets a line end, the last one too, so element k of the list (from 1) is source line
// k as long as no element holds a line end itself. Tests that expect errors on given lines count
// on this.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Lines "<prefix>1" to "<prefix>n", one per line.
std::string Numbered(const std::string& prefix, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += prefix + std::to_string(k) + "\n";
  return text;
}

// Takes int because a braced list of char would refuse constants such as 0xA4 where char is
// signed, as a narrowing conversion. The cast then gives the byte wanted, and characters such as
// 'a' can stand among the numbers.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Page and line count from 1, as in the expectations. at() makes a page or line that does not
// exist throw, which GoogleTest reports as a failure of the test, where [] would read out of
// bounds.
std::string LineOf(const Issue& issue, int page, int line) {
  return std::string(issue.pages.at(page - 1).lines.at(line - 1).Text());
}

// An error on the line whose message holds the text.
::testing::Matcher<const SourceError&> ErrorAt(int line, const std::string& text) {
  // Leaves the column unchecked, for the tests that are about the line and the message. Tests that
  // care about the place within the line use the overload with a column.
  return AllOf(Field("line", &SourceError::line, line),
               Field("message", &SourceError::message, HasSubstr(text)));
}

// An error at the line and column whose message holds the text.
::testing::Matcher<const SourceError&> ErrorAt(int line, int column, const std::string& text) {
  return AllOf(Field("line", &SourceError::line, line),
               Field("column", &SourceError::column, column),
               Field("message", &SourceError::message, HasSubstr(text)));
}

// Page and line count from 1. The text must equal the whole text of that page line, so "" states
// that the line is empty.
struct Placed {
  int page;
  int line;
  std::string text;
};

// The lines are samples: a page line not listed here is not checked. The starts are compared as a
// whole, one for each entry in source order, so a case with one extra @entry needs two numbers.
struct FlowCase {
  std::string name;
  std::string source;  // after "@issue N\n@entry A\n"
  int pages;
  std::vector<Placed> lines;
  std::vector<int> starts;  // of entry A and any entries in the source
};

TEST(IssueSourceTest, TextFlowsIntoPagesAndEntriesStartWhereTheirTextLands) {
  const std::vector<FlowCase> cases = {
      {"one full page", Numbered("t", 21), 1, {{1, 1, "t1"}, {1, 21, "t21"}}, {1}},
      {"line 22 starts page 2", Numbered("t", 22), 2, {{1, 21, "t21"}, {2, 1, "t22"}}, {1}},
      {"two full pages, no empty third", Numbered("t", 42), 2, {{2, 21, "t42"}}, {1}},
      {"@page breaks early",
       "a\nb\n@page\nc\nd\n",
       2,
       {{1, 2, "b"}, {1, 3, ""}, {2, 1, "c"}, {2, 2, "d"}},
       {1}},
      {"@page at the end adds no page", "a\n@page\n", 1, {{1, 1, "a"}}, {1}},
      {"@page twice is one break", "a\n@page\n@page\nb\n", 2, {{2, 1, "b"}}, {1}},
      {"@page before any text makes no page", "@page\na\n", 1, {{1, 1, "a"}}, {1}},
      {"@page on a full page makes no empty page",
       Numbered("t", 21) + "@page\nx\n",
       2,
       {{2, 1, "x"}},
       {1}},
      {"blank lines are page lines", "a\n\n\nb\n", 1, {{1, 2, ""}, {1, 4, "b"}}, {1}},
      {"blank lines flow too",
       Numbered("t", 20) + "\n\nz\n",
       2,
       {{1, 21, ""}, {2, 1, ""}, {2, 2, "z"}},
       {1}},
      {"comments take no page line", "# note\na\n# more\nb\n", 1, {{1, 1, "a"}, {1, 2, "b"}}, {1}},
      {"@@ and @# escape the first character",
       "@@home\n@#1 hit\n",
       1,
       {{1, 1, "@home"}, {1, 2, "#1 hit"}},
       {1}},
      {"tabs go to stops of 8",
       "a\tb\n\tc\n1234567\t8\n12345678\t9\n",
       1,
       {{1, 1, "a       b"}, {1, 2, "        c"}, {1, 3, "1234567 8"}, {1, 4, "12345678        9"}},
       {1}},
      {"trailing blanks are dropped", "a  \t \n", 1, {{1, 1, "a"}}, {1}},
      {"CR LF line ends", "a\r\nb\r\n", 1, {{1, 1, "a"}, {1, 2, "b"}}, {1}},
      {"last line without a line end", "a\nb", 1, {{1, 2, "b"}}, {1}},
      {"mid-page entry starts on the same page",
       Numbered("t", 5) + "@entry B\nb1\n",
       1,
       {{1, 6, "b1"}},
       {1, 1}},
      {"entry after a full page starts on the next",
       Numbered("t", 21) + "@entry B\nb1\n",
       2,
       {{2, 1, "b1"}},
       {1, 2}},
      {"entry after @page starts on the next page",
       "a\n@page\n@entry B\n@author x\nb1\n",
       2,
       {{2, 1, "b1"}},
       {1, 2}},
      {"entry before @page starts after it too", "a\n@entry B\n@page\nb1\n", 2, {}, {1, 2}},
      {"entries one after another share a start page",
       Numbered("t", 30) + "@entry B\n@entry C\nc1\n@page\n@entry D\nd1\n",
       3,
       {{2, 10, "c1"}, {3, 1, "d1"}},
       {1, 2, 2, 3}},
      {"comments between an entry and its text",
       "# x\n@entry B\n# y\n\nb\n",
       1,
       {{1, 2, "b"}},
       {1, 1}},
  };
  for (const FlowCase& test : cases) {
    SCOPED_TRACE(test.name);
    const CompiledIssue compiled = CompileIssueSource("@issue N\n@entry A\n" + test.source);
    // An ASSERT leaves the whole test and not just this round of the loop: with errors the issue
    // may lack the pages read below, so the later cases do not run either.
    ASSERT_THAT(compiled.errors, IsEmpty());
    const Issue& issue = compiled.issue;
    EXPECT_EQ(issue.pages.size(), static_cast<std::size_t>(test.pages));
    // The count in the record is a field of its own beside the list of pages, so the two are
    // checked apart.
    EXPECT_EQ(issue.record.pageCount, test.pages);
    for (const Placed& placed : test.lines) {
      EXPECT_EQ(LineOf(issue, placed.page, placed.line), placed.text)
          << "page " << placed.page << " line " << placed.line;
    }
    // Collected into one list so that a missing or an extra entry fails the comparison too, not
    // just a wrong start page.
    std::vector<int> starts;
    for (const ContentsEntry& entry : issue.entries) starts.push_back(entry.startPage);
    EXPECT_EQ(starts, test.starts);
  }
}

TEST(IssueSourceTest, PagesArePaddedWithBlanksAndEntriesCarryTheirTexts) {
  // The second description has a tab and blanks on both sides, which must be gone from the stored
  // field, while the blank between its two words stays. Dos has no @author, and its author must
  // come out empty rather than keep Ana from the entry before.
  const CompiledIssue compiled = CompileIssueSource(Join({
      "@issue Número 3",
      "@entry Uno",
      "@author Ana",
      "@description La primera",
      "hola",
      "@entry Dos",
      "@description \t sin autor \t",
      "adiós",
  }));
  ASSERT_THAT(compiled.errors, IsEmpty());
  const Issue& issue = compiled.issue;
  // The ú is two bytes in the source and the single byte 0xA3 in code page 437, so the name is 8
  // characters long in the record.
  EXPECT_EQ(issue.record.issueName.Text(), "N" + Bytes({0xA3}) + "mero 3");
  EXPECT_EQ(issue.record.pageCount, 1);
  EXPECT_EQ(issue.record.markedPage, 0);
  ASSERT_EQ(issue.entries.size(), 2u);
  EXPECT_EQ(issue.entries[0].title.Text(), "Uno");
  EXPECT_EQ(issue.entries[0].author.Text(), "Ana");
  EXPECT_EQ(issue.entries[0].description.Text(), "La primera");
  EXPECT_EQ(issue.entries[1].author.Text(), "");
  EXPECT_EQ(issue.entries[1].description.Text(), "sin autor");
  EXPECT_EQ(issue.entries[1].startPage, 1);

  // The reader shows every one of the 74 positions of every line, so the rest must be blank.
  const PageRecord& page = issue.pages[0];
  // "adiós" is six bytes of UTF-8 but five characters once converted. The length counts the
  // converted ones, and the blanks must begin right after them, at index 5.
  EXPECT_EQ(page.lines[1].length, 5);
  for (std::size_t k = 5; k < page.lines[1].chars.size(); ++k)
    EXPECT_EQ(page.lines[1].chars[k], ' ');
  for (std::size_t k = 2; k < page.lines.size(); ++k) {
    EXPECT_EQ(page.lines[k].length, 0);
    EXPECT_EQ(std::string(page.lines[k].chars.begin(), page.lines[k].chars.end()),
              std::string(kLineLength, ' '));
  }
}

TEST(IssueSourceTest, TextBecomesCodePage437) {
  // The expected text is given as byte values so that the test does not lean on the conversion it
  // checks. No sample starts with @ or # or ends in a blank, since those would be read as a
  // directive, an escape or a comment, or be trimmed, and the same bytes could not be expected in
  // all five places.
  const struct {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"año ÑÜ", Bytes({'a', 0xA4, 'o', ' ', 0xA5, 0x9A})},
      {"¿Qué? ¡Sí!", Bytes({0xA8, 'Q', 'u', 0x82, '?', ' ', 0xAD, 'S', 0xA1, '!'})},
      {"áéíóú É ü ç", Bytes({0xA0, 0x82, 0xA1, 0xA2, 0xA3, ' ', 0x90, ' ', 0x81, ' ', 0x87})},
      {"«cita» ºª", Bytes({0xAE, 'c', 'i', 't', 'a', 0xAF, ' ', 0xA7, 0xA6})},
      {"╔═╗║╚╝╠╬╣", Bytes({0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xCC, 0xCE, 0xB9})},
      {"┌─┬┐│└┴┘├┼┤", Bytes({0xDA, 0xC4, 0xC2, 0xBF, 0xB3, 0xC0, 0xC1, 0xD9, 0xC3, 0xC5, 0xB4})},
      {"╒╤╕╓╥╖", Bytes({0xD5, 0xD1, 0xB8, 0xD6, 0xD2, 0xB7})},
      {"░▒▓█▄▀▌▐■", Bytes({0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE})},
      // The screen glyphs of the low bytes that are not controls are ordinary characters.
      {"☺♥►◄↑↓♫⌂", Bytes({0x01, 0x03, 0x10, 0x11, 0x18, 0x19, 0x0E, 0x7F})},
      {"½ ± ° · ∙ √ π",
       Bytes({0xAB, ' ', 0xF1, ' ', 0xF8, ' ', 0xFA, ' ', 0xF9, ' ', 0xFB, ' ', 0xE3})},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.utf8);
    // Puts the same sample in the issue name, the title, the author, the description and a page
    // line, so that a place that skipped or repeated the conversion would show.
    const CompiledIssue compiled =
        CompileIssueSource(Join({"@issue " + test.utf8, "@entry " + test.utf8,
                                 "@author " + test.utf8, "@description " + test.utf8, test.utf8}));
    ASSERT_THAT(compiled.errors, IsEmpty());
    const Issue& issue = compiled.issue;
    EXPECT_EQ(issue.record.issueName.Text(), test.cp437);
    EXPECT_EQ(issue.entries[0].title.Text(), test.cp437);
    EXPECT_EQ(issue.entries[0].author.Text(), test.cp437);
    EXPECT_EQ(issue.entries[0].description.Text(), test.cp437);
    EXPECT_EQ(LineOf(issue, 1, 1), test.cp437);
  }
}

TEST(IssueSourceTest, LimitsOfLinesAndFieldsCountCharactersNotBytes) {
  // "ñ" takes two bytes of UTF-8 but one character on the page.
  const std::string fits(74, 'x');
  // 74 characters in 75 bytes: a limit that counted bytes would refuse it. The accented text that
  // is too long has 75 characters in 76 bytes, and its message must say 75.
  const std::string fitsAccented = std::string(73, 'x') + "ñ";
  const std::string over(75, 'x');
  const std::string overAccented = std::string(74, 'x') + "ñ";
  for (const std::string& text : {fits, fitsAccented}) {
    // The last line is 77 characters long with its three blanks at the end, yet it must pass:
    // trailing blanks go before the length is checked.
    const CompiledIssue compiled =
        CompileIssueSource(Join({"@issue " + text, "@entry " + text, "@author " + text,
                                 "@description " + text, text, text + "   "}));
    ASSERT_THAT(compiled.errors, IsEmpty());
    EXPECT_EQ(compiled.issue.record.issueName.length, 74);
    EXPECT_EQ(compiled.issue.entries[0].description.length, 74);
    EXPECT_EQ(compiled.issue.pages[0].lines[0].length, 74);
    EXPECT_EQ(compiled.issue.pages[0].lines[1].length, 74);
  }
  for (const std::string& text : {over, overAccented}) {
    const CompiledIssue compiled =
        CompileIssueSource(Join({"@issue " + text, "@entry " + text, "@author " + text,
                                 "@description " + text, text, "x\t" + std::string(67, 'x')}));
    EXPECT_THAT(compiled.errors,
                ElementsAre(ErrorAt(1, "issue name has 75"), ErrorAt(2, "entry title has 75"),
                            ErrorAt(3, "author has 75"), ErrorAt(4, "description has 75"),
                            ErrorAt(5, "line has 75"), ErrorAt(6, "line has 75")));
  }
}

TEST(IssueSourceTest, AtMostOneHundredEntries) {
  std::string hundred = "@issue N\n";
  for (int k = 1; k <= 100; ++k) hundred += "@entry E" + std::to_string(k) + "\nt\n";
  const CompiledIssue ok = CompileIssueSource(hundred);
  ASSERT_THAT(ok.errors, IsEmpty());
  EXPECT_EQ(ok.issue.entries.size(), 100u);
  EXPECT_EQ(ok.issue.entries[99].startPage, 5);  // line 100 of text, 21 to a page
  EXPECT_EQ(ok.issue.entries[99].title.Text(), "E100");

  // Line 202 holds the 101st @entry; the 102nd is not reported again.
  const CompiledIssue over =
      CompileIssueSource(hundred + "@entry E101\n@author a\nt\n@entry E102\n");
  // ElementsAre allows no second error, so the @author that follows the refused entry must pass
  // without one as well.
  EXPECT_THAT(over.errors, ElementsAre(ErrorAt(202, "more than 100 entries")));
}

TEST(IssueSourceTest, AtMost32767Pages) {
  std::string source = "@issue N\n@entry A\n";
  // Each round writes one text line and a page break, which makes a page out of a single line and
  // keeps the source short. The break after the last round makes no page of its own, so the source
  // stands at exactly 32767 pages, and the next text line needs one more.
  for (int k = 0; k < 32767; ++k) source += "x\n@page\n";
  const CompiledIssue ok = CompileIssueSource(source);
  ASSERT_THAT(ok.errors, IsEmpty());
  EXPECT_EQ(ok.issue.record.pageCount, 32767);
  EXPECT_EQ(ok.issue.pages.size(), 32767u);

  // The text line that would open page 32768 is line 2 + 2 * 32767 + 1; then only once.
  const CompiledIssue over = CompileIssueSource(source + "y\n@page\nz\n");
  EXPECT_THAT(over.errors, ElementsAre(ErrorAt(2 + 2 * 32767 + 1, "more than 32767 pages")));
  // An entry whose text falls past the last page is not reported again for having no text.
  const CompiledIssue entryOver = CompileIssueSource(source + "@entry B\ny\n");
  // The error belongs to the text line y, which needs the new page, and not to the @entry one line
  // above it.
  EXPECT_THAT(entryOver.errors, ElementsAre(ErrorAt(2 + 2 * 32767 + 2, "more than 32767 pages")));
}

TEST(IssueSourceTest, MarkIsStoredAndChecked) {
  // The number of pages is known when the source ends, so "@mark 3" is checked against the two
  // pages that come after it, yet the error stays on the line of the directive. 99999 is refused
  // as a number, before any comparison with the last page. With no argument, the message has
  // nothing to quote.
  const struct {
    std::string source;
    int mark;  // -1: an error on line 2
    std::string error;
  } cases[] = {
      {"@issue N\n@entry A\na\n", 0, ""},
      {"@issue N\n@mark 0\n@entry A\na\n", 0, ""},
      {"@issue N\n@mark 2\n@entry A\na\n@page\nb\n", 2, ""},
      {"@issue N\n@mark 3\n@entry A\na\n@page\nb\n", -1, "@mark 3 is past the last page (2)"},
      {"@issue N\n@mark\n@entry A\na\n", -1, "bad @mark number"},
      {"@issue N\n@mark x\n@entry A\na\n", -1, "bad @mark number \"x\""},
      {"@issue N\n@mark -1\n@entry A\na\n", -1, "bad @mark number \"-1\""},
      {"@issue N\n@mark 1.5\n@entry A\na\n", -1, "bad @mark number \"1.5\""},
      {"@issue N\n@mark 99999\n@entry A\na\n", -1, "bad @mark number \"99999\""},
      {"@issue N\n@mark 1 2\n@entry A\na\n", -1, "bad @mark number \"1 2\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.source);
    const CompiledIssue compiled = CompileIssueSource(test.source);
    if (test.mark >= 0) {
      ASSERT_THAT(compiled.errors, IsEmpty());
      EXPECT_EQ(compiled.issue.record.markedPage, test.mark);
    } else {
      EXPECT_THAT(compiled.errors, ElementsAre(ErrorAt(2, test.error)));
    }
  }
}

// The line counts from 1 over the whole source, the shared head included where the case uses it.
struct ErrorCase {
  std::string name;
  std::string source;
  int line;
  std::string message;  // a part of it
};

TEST(IssueSourceTest, EachFaultIsReportedOnItsLine) {
  const std::string head = "@issue N\n@entry A\n";  // lines 1 and 2
  const std::vector<ErrorCase> cases = {
      {"no CP437 form", head + "ok\nprecio: 5 €\n", 4, "U+20AC (€) has no code page 437 form"},
      {"no CP437 form in a title", "@issue N\n@entry Caf\xC3\xA9 \xE2\x80\x94 bar\nx\n", 2,
       "U+2014 (—)"},
      {"combining accent", head + "cafe\xCC\x81\n", 3,
       "U+0301 has no code page 437 form; write accented letters as one character"},
      {"bullet is the beep byte", head + "• uno\n", 3, "U+2022 (•) is byte 7"},
      {"◘ is the backspace byte", head + "a◘\n", 3,
       "byte 8 in code page 437, which the screen "
       "takes as a backspace"},
      {"◙ is the line feed byte", head + "◙\n", 3, "line feed"},
      {"♪ is the carriage return byte", "@issue N\n@entry ♪ música\nx\n", 2, "carriage return"},
      {"raw control character", head + "ding\a\n", 3, "control character U+0007"},
      {"raw carriage return inside a line", head + "a\rb\n", 3, "control character U+000D"},
      {"raw delete character", head + "a\x7F\n", 3, "control character U+007F"},
      {"invalid UTF-8", head + "a\xFF\n", 3, "invalid UTF-8 (byte 0xFF)"},
      {"Latin-1 instead of UTF-8", head + "a\xF1o\n", 3, "invalid UTF-8 (byte 0xF1"},
      {"overlong UTF-8", head + "\xC0\xAF\n", 3, "invalid UTF-8"},
      {"UTF-8 surrogate", head + "\xED\xA0\x80\n", 3, "invalid UTF-8"},
      {"truncated UTF-8 at the end", head + "x\n\xE2\x82", 4, "invalid UTF-8"},
      {"invalid UTF-8 in a comment", head + "# \xE9t\xE9\nx\n", 3, "invalid UTF-8"},
      {"unknown directive", head + "x\n@titulo Hola\n", 4, "unknown directive @titulo"},
      {"directives are lower case", head + "x\n@Entry B\n", 4, "unknown directive @Entry"},
      {"a directive name runs to the blank", head + "x\n@entryB\n", 4, "unknown directive @entryB"},
      {"lone @", head + "x\n@\n", 4, "unknown directive @"},
      {"@author before any @entry", "@issue N\n@author Ana\n@entry A\nx\n", 2,
       "@author before any @entry"},
      {"@description before any @entry", "@issue N\n@description d\n@entry A\nx\n", 2,
       "@description before any @entry"},
      {"second @issue", head + "x\n@issue M\n", 4, "second @issue (the first is on line 1)"},
      {"@issue after text", "@entry A\nx\n@issue N\n", 3, "@issue must come before"},
      {"no @issue", "# c\n@entry A\nx\n", 1, "no @issue"},
      {"@page with an argument", head + "x\n@page 2\ny\n", 4, "@page takes no argument"},
      {"second @mark", head + "x\n@mark 1\n@mark 1\n", 5, "second @mark (the first is on line 4)"},
      {"entry without text", head + "x\n@entry B\n@author b\n", 4, "@entry has no page text"},
      {"no pages", "@issue N\n# c\n@entry A\n@page\n", 4, "no pages"},
      {"no pages in an empty entry list", "@issue N\n", 1, "no pages"},
  };
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.name);
    const CompiledIssue compiled = CompileIssueSource(test.source);
    // Contains leaves room for further errors from the same source: the comment with two bad
    // bytes, for one, gives an error for each. That a fault gives no more errors than it should is
    // checked in the tests that use ElementsAre.
    EXPECT_THAT(compiled.errors, Contains(ErrorAt(test.line, test.message)));
  }
}

// What authors get wrong, each message with the fix in it: the third line of a source, and the
// whole of the message it gets, at the column given.
TEST(IssueSourceTest, EachCommonMistakeIsToldWithItsFix) {
  // An empty message marks a line that must compile, and its column is not looked at. In the case
  // with tabs, nine tabs reach column 72 and 20 letters make 92; characters 10 and 11 of the
  // source fill columns 73 and 74, so the 75th comes from character 12.
  const struct {
    std::string line;
    int column;
    std::string message;
  } cases[] = {
      {"\xE2\x80\x9C"
       "cita",
       1, "U+201C (“) has no code page 437 form; write \" instead"},
      {"l\xE2\x80\x99"
       "agua",
       2, "U+2019 (’) has no code page 437 form; write ' instead"},
      {"uno \xE2\x80\x94 dos", 5, "U+2014 (—) has no code page 437 form; write - instead"},
      {"1-2", 0, ""},  // a plain hyphen is no fault
      {"5 \xE2\x82\xAC", 3, "U+20AC (€) has no code page 437 form; write EUR instead"},
      {"y as\xC3\xAD\xE2\x80\xA6", 6, "U+2026 (…) has no code page 437 form; write ... instead"},
      {"\xC3\x9Altimo", 1,
       "U+00DA (Ú) has no code page 437 form; write the letter without its accent: U"},
      {"AN\xC3\x81LISIS", 3,
       "U+00C1 (Á) has no code page 437 form; write the letter without its accent: A"},
      {"ca\xF1o", 3,
       "invalid UTF-8 (byte 0xF1); the file looks like Latin-1 or Windows-1252: convert it with "
       "iconv -f latin1 -t utf-8 SOURCE > NEW"},
      {"\t\t\t\t\t\t\t\t\t" + std::string(20, 'x'), 12,
       "line has 92 characters once its tabs move on to the next multiple of 8 columns; a page "
       "line holds 74, and the 75th comes from character 12"},
      {std::string(75, 'x'), 75, "line has 75 characters; a page line holds 74"},
      {"@autor Ana", 1,
       "unknown directive @autor (did you mean @author?); a text line that starts with @ is "
       "written @@"},
      {"@Entry B", 1,
       "unknown directive @Entry (directives are lower case: did you mean @entry?); a text line "
       "that starts with @ is written @@"},
      {"@Descripcion d", 1,
       "unknown directive @Descripcion (did you mean @description? Directives are lower case.); "
       "a text line that starts with @ is written @@"},
      {"@titulo T", 1, "unknown directive @titulo; a text line that starts with @ is written @@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The line of text below the tested one gives entry A page text. Without it, a directive that
    // is refused would bring a second error about an entry without text, and the check for exactly
    // one error would fail.
    const CompiledIssue compiled =
        CompileIssueSource("@issue N\n@entry A\n" + c.line + "\ntexto\n");
    if (c.message.empty()) {
      EXPECT_TRUE(compiled.Ok());
      continue;
    }
    ASSERT_EQ(compiled.errors.size(), 1u);
    EXPECT_EQ(compiled.errors[0].line, 3);
    EXPECT_EQ(compiled.errors[0].column, c.column);
    // The whole message is compared here, not a part of it, so any change of wording in these
    // messages has to be made in the table too.
    EXPECT_EQ(compiled.errors[0].message, c.message);
  }
}

// A source with errors has its warnings told with them, so that one round of fixes does.
TEST(IssueSourceTest, WarningsComeBesideErrorsAndAnIssueWithoutEntriesIsToldItsContentsAreEmpty) {
  const CompiledIssue both = CompileIssueSource("@issue N\n@entry A\nx\n@titulo\n");
  ASSERT_EQ(both.errors.size(), 1u);
  ASSERT_EQ(both.warnings.size(), 1u);
  EXPECT_EQ(both.warnings[0].line, 2);
  EXPECT_EQ(both.warnings[0].message, "no author: the contents shows a bare \"por \"");
  // A source without any @entry still compiles: its one page belongs to no entry, which is told as
  // a warning and not as an error.
  const CompiledIssue bare = CompileIssueSource("@issue N\ntexto\n");
  ASSERT_TRUE(bare.Ok());
  ASSERT_EQ(bare.warnings.size(), 1u);
  EXPECT_EQ(bare.warnings[0].message,
            "page 1 lies in no entry's range: the header shows no section title; with no @entry "
            "at all the contents screen is empty too: put @entry TITLE above the first page's "
            "text");
}

TEST(IssueSourceTest, AllFaultsComeInLineOrderWithTheirOwnLineNumbers) {
  // The string with the byte-order mark is split in two because a hex escape takes in all hex
  // digits after it, and the "a" that follows is one. With no comma between them, the two halves
  // are still one element, so the line numbers at the right hold.
  const CompiledIssue compiled = CompileIssueSource(Join({
      "# A source with several faults.",  // 1
      "@issue Número €",                  // 2
      "",                                 // 3
      "@entry Uno",                       // 4
      "@autor Ana",                       // 5
      "texto bueno",                      // 6
      "\xEF\xBB\xBF"
      "a BOM only counts at the start",  // 7
      "@entry Dos",                      // 8
      "@mark 9",                         // 9
      "# the end",                       // 10
      "@fin",                            // 11
  }));
  // Lines 8 and 9 are only known to be wrong at the end of the source.
  const int lines[] = {2, 5, 7, 8, 9, 11};
  std::vector<::testing::Matcher<const SourceError&>> onLines;
  for (int line : lines) onLines.push_back(Field("line", &SourceError::line, line));
  EXPECT_THAT(compiled.errors, ElementsAreArray(onLines));
}

// The matchers must fit the errors one to one and in order, so an error too many fails the case as
// well.
struct ColumnCase {
  std::string name;
  std::string line;  // line 3, after "@issue N\n@entry A\n"
  std::vector<::testing::Matcher<const SourceError&>> errors;
};

// Columns count characters of the source line from 1, a tab and a multi-byte character as one,
// and every bad character of a line has its own error.
TEST(IssueSourceTest, EachBadCharacterIsReportedAtItsColumn) {
  // Some columns worked out: in "@author \t Ana €€" the name takes 1 to 7, the blanks 8 to 10, Ana
  // 11 to 13 and a blank 14, so the signs stand at 15 and 16. With 73 letters, a tab and y, the
  // tab is character 74 and fills page columns 74 to 80, so it passes the end and y makes 81.
  // "@author " is 8 characters, so the 75th of its argument is at column 83.
  const std::vector<ColumnCase> cases = {
      {"every bad character, after accented ones",
       "año € y ∙ • fin ◙",
       {ErrorAt(3, 5, "U+20AC"), ErrorAt(3, 11, "U+2022"), ErrorAt(3, 17, "line feed")}},
      {"a tab is one column", "\t€\t€", {ErrorAt(3, 2, "U+20AC"), ErrorAt(3, 4, "U+20AC")}},
      {"each invalid sequence is one character",
       "a\xFF\xFE"
       "b\xE2\x82"
       "c",
       {ErrorAt(3, 2, "byte 0xFF"), ErrorAt(3, 3, "byte 0xFE"), ErrorAt(3, 5, "byte 0xE2")}},
      {"the escaped @ counts", "@@€", {ErrorAt(3, 3, "U+20AC")}},
      {"in a comment", "# \xE9t\xE9", {ErrorAt(3, 3, "byte 0xE9"), ErrorAt(3, 5, "byte 0xE9")}},
      {"in an argument, after the blanks",
       "@author \t Ana €€",
       {ErrorAt(3, 15, "U+20AC"), ErrorAt(3, 16, "U+20AC")}},
      {"a long line at its 75th character",
       "ñ" + std::string(74, 'x'),
       {ErrorAt(3, 75, "line has 75")}},
      {"a long line where a tab passes the end",
       std::string(73, 'x') + "\ty",
       {ErrorAt(3, 74, "line has 81")}},
      {"a long field at its 75th character",
       "@author " + std::string(75, 'a'),
       {ErrorAt(3, 83, "author has 75")}},
      {"a bad number at the argument", "@mark  x1", {ErrorAt(3, 8, "bad @mark number")}},
      {"a missing number past the name", "@mark", {ErrorAt(3, 6, "bad @mark number")}},
      {"a directive at its @", "@fin 1", {ErrorAt(3, 1, "unknown directive @fin")}},
  };
  for (const ColumnCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The x below the tested line keeps entry A from being reported for having no page text, which
    // would add an error to the exact lists above.
    const CompiledIssue compiled = CompileIssueSource("@issue N\n@entry A\n" + test.line + "\nx\n");
    EXPECT_THAT(compiled.errors, ElementsAreArray(test.errors));
  }
}

TEST(IssueSourceTest, ErrorsOfOneLineComeInColumnOrder) {
  // "uno € dos " is 10 characters, 70 letters make 80, and the blank and the last sign 82. The
  // length error is placed at column 75, so it must come between the two bad characters at 5 and
  // 82, although it concerns the whole line. Both bad characters still count towards the 82.
  const CompiledIssue compiled =
      CompileIssueSource("@issue €\n@entry A\nuno € dos " + std::string(70, 'x') + " €\n");
  EXPECT_THAT(compiled.errors,
              ElementsAre(ErrorAt(1, 8, "U+20AC"), ErrorAt(3, 5, "U+20AC"),
                          ErrorAt(3, 75, "line has 82"), ErrorAt(3, 82, "U+20AC")));
}

// An empty list of lines means that the source must compile without any warning.
struct MidPageCase {
  std::string name;
  std::string source;      // after "@issue N\n@entry A\n@author a\n" (lines 1 to 3)
  std::vector<int> lines;  // of the @entry lines warned about
  std::string says;        // part of the first warning
};

// The reader opens an entry at the top of its start page: one that starts lower down shows the
// end of the section before it first.
TEST(IssueSourceTest, AnEntryInTheMiddleOfAPageIsWarnedAbout) {
  const std::vector<MidPageCase> cases = {
      {"below five lines",
       "t\nt\nt\nt\nt\n@entry B\n@author b\nb\n",
       {9},
       "starts in the middle of page 1, below 5 lines"},
      {"below one line of page 2",
       Numbered("t", 22) + "@entry B\n@author b\nb\n",
       {26},
       "page 2, below 1 line of"},
      {"two entries in a row",
       "t\n@entry B\n@author b\n@entry C\n@author c\nc\n",
       {5, 7},
       "page 1, below 1 line"},
      {"after @page", "t\n@page\n@entry B\n@author b\nb\n", {}, ""},
      {"after a full page", Numbered("t", 21) + "@entry B\n@author b\nb\n", {}, ""},
      {"after a page break below it", "t\n@entry B\n@author b\n@page\nb\n", {}, ""},
      {"an entry with its start page given", "t\n@entry B\n@start 1\n@author b\nb\n", {}, ""},
  };
  for (const MidPageCase& test : cases) {
    SCOPED_TRACE(test.name);
    const CompiledIssue compiled =
        CompileIssueSource("@issue N\n@entry A\n@author a\n" + test.source);
    ASSERT_THAT(compiled.errors, IsEmpty());
    // The lines of all warnings are gathered, whatever they say, so a warning of another kind
    // fails the case too.
    std::vector<int> lines;
    for (const SourceError& warning : compiled.warnings) lines.push_back(warning.line);
    EXPECT_EQ(lines, test.lines);
    // Cases that expect no warning have no first one to look at.
    if (!test.lines.empty()) {
      EXPECT_THAT(compiled.warnings[0].message, HasSubstr(test.says));
      EXPECT_THAT(compiled.warnings[0].message, HasSubstr("put @page before the @entry"));
    }
  }
}

TEST(IssueSourceTest, EmptySourceIsAnIssueWithoutNameOrPages) {
  for (const std::string source : {"", "\xEF\xBB\xBF", "\n"}) {
    const CompiledIssue compiled = CompileIssueSource(source);
    EXPECT_THAT(compiled.errors, Contains(ErrorAt(1, "no @issue")));
    // A lone line end is one blank page line, so there is a page then.
    if (source == "\n") {
      EXPECT_THAT(compiled.errors, ElementsAre(ErrorAt(1, "no @issue")));
    } else {
      EXPECT_THAT(compiled.errors, ElementsAre(ErrorAt(1, "no @issue"), ErrorAt(1, "no pages")));
    }
  }
}

TEST(IssueSourceTest, ByteOrderMarkAtTheStartIsSkipped) {
  const CompiledIssue compiled = CompileIssueSource("\xEF\xBB\xBF@issue N\n@entry A\nx\n");
  ASSERT_THAT(compiled.errors, IsEmpty());
  EXPECT_EQ(compiled.issue.record.issueName.Text(), "N");
}

// Read a piece at a time, a source compiles to what it compiles to whole, wherever the pieces
// break it: inside the byte-order mark, between CR and LF, inside a character, at a line's end.
TEST(IssueSourceTest, PiecesCompileAsTheWholeDoes) {
  std::string longer = "@issue Larga\n@entry Uno\n@author A\n@description D\n";
  for (int line = 0; line < 1200; ++line) {
    longer += "l\xC3\xADnea " + std::to_string(line) + (line % 50 == 0 ? "\r\n" : "\n");
    if (line % 300 == 7) longer += "@page\n@entry Otra " + std::to_string(line) + "\n";
  }
  // Some of these sources have errors or end in the middle of something: a byte-order mark cut
  // short, a directive or a text line without a line end. Pieces must give the same findings for
  // them, not just the same pages for good sources.
  const std::string sources[] = {
      "",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "\n",
      "\xEF\xBB\xBF@issue N\r\n@entry A\r\nx\r\n@mark 1",
      "@issue N\n@entry A\n\xC3\xB1"
      "and\xC3\xBA\n@trailer-bytes 01020304\nsin final",
      "@issue N\n@mark 9\n@entry A\nx\n@entry B\n\x01\n",
      longer,
  };
  // Joins the three encoded files into one run of bytes, so that a single comparison covers all
  // that would be written for the issue.
  const auto bytes = [](const CompiledIssue& compiled) {
    const IssueFileBytes files = EncodeIssue(compiled.issue);
    std::vector<uint8_t> all = files.pages;
    all.insert(all.end(), files.contents.begin(), files.contents.end());
    all.insert(all.end(), files.issue.begin(), files.issue.end());
    return all;
  };
  // Turned into strings, the findings can be compared as lists, with line, column and message at
  // once, and a failure prints them legibly.
  const auto findings = [](const std::vector<SourceError>& errors) {
    std::vector<std::string> texts;
    for (const SourceError& error : errors) {
      texts.push_back(std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
                      error.message);
    }
    return texts;
  };
  for (const std::string& source : sources) {
    const CompiledIssue whole = CompileIssueSource(std::string_view(source));
    // Pieces of one byte cut at every possible place; 2 and 5 leave some characters and line ends
    // whole and split others; 4096 hands the short sources over in one go.
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(source.substr(0, 24) + " in pieces of " + std::to_string(size));
      std::size_t at = 0;
      // Moves on by the size of the piece and not by the size asked for, so the position stops
      // exactly at the end. There substr gives an empty view, the one sign that the source is used
      // up; any position beyond it would throw. A source of 3 bytes in pieces of 2 comes as 2, 1
      // and then nothing. The position is captured by reference and starts again at 0 for each
      // size.
      const CompiledIssue pieces = CompileIssueSource([&] {
        const std::string_view piece = std::string_view(source).substr(at, size);
        at += piece.size();
        return piece;
      });
      EXPECT_EQ(findings(pieces.errors), findings(whole.errors));
      EXPECT_EQ(findings(pieces.warnings), findings(whole.warnings));
      EXPECT_EQ(bytes(pieces), bytes(whole));
      EXPECT_EQ(pieces.issue.pages.size(), whole.issue.pages.size());
      EXPECT_EQ(pieces.lines.pages, whole.lines.pages);
      EXPECT_EQ(pieces.lines.last, whole.lines.last);
    }
  }
}

}  // namespace
}  // namespace lector
