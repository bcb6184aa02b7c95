// zine check: each fault of a damaged issue named with its severity and place; a sound issue
// passes with no finding.
#include "data/issue_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "data/issue_folder.h"
#include "data/issue_source.h"
#include "data/issue_unpack.h"
#include "data/issue_writer.h"
#include "finding_lines.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

// Three pages, two sections with authors and descriptions, no bookmark.
Issue GoodIssue() {
  // Each value here keeps a check quiet: the count equals the pages pushed, the first section
  // starts on page 1, the second starts later, and titles, authors and descriptions are filled.
  // Changing one of them can add findings to tests that compare the whole list.
  Issue issue;
  issue.record.issueName.Assign("Revista");
  issue.record.pageCount = 3;
  for (int p = 1; p <= 3; ++p) issue.pages.push_back(MakePage({"Página " + std::to_string(p)}));
  for (const auto& [title, start] : {std::pair{"Uno", 1}, std::pair{"Dos", 2}}) {
    ContentsEntry entry;
    entry.title.Assign(title);
    entry.author.Assign("Ana");
    entry.description.Assign("Algo");
    entry.startPage = static_cast<int16_t>(start);
    issue.entries.push_back(entry);
  }
  return issue;
}

// The result points into files, so files must outlive it; callers keep it in a local variable
// rather than pass a temporary.
IssueBytes View(const IssueFileBytes& files) {
  return {&files.pages, &files.contents, &files.issue};
}

// An empty location stands for the file as a whole. Byte locations are offsets from 0, while
// entries, pages, lines and columns count from 1. The message is left out of the comparison.
struct Expected {
  std::string file;
  std::string location;
  Severity severity;
  std::string code;
};

std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) {
    text += f.file + " | " + f.location + " | " +
            (f.severity == Severity::kError ? "error" : "warning") + " | " + f.code + " | " +
            f.message + "\n";
  }
  return text;
}

// Findings are compared by position, so their order is part of what a test expects.
void ExpectFindings(const CheckReport& report, const std::vector<Expected>& expected) {
  // Stops here on a different count, since the loop could index past the end of the findings.
  // ASSERT_EQ returns from this helper only; the calling test goes on.
  ASSERT_EQ(report.findings.size(), expected.size()) << Describe(report.findings);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Finding& got = report.findings[k];
    EXPECT_EQ(got.file, expected[k].file) << Describe(report.findings);
    EXPECT_EQ(got.location, expected[k].location) << Describe(report.findings);
    EXPECT_EQ(got.severity, expected[k].severity) << Describe(report.findings);
    EXPECT_EQ(got.code, expected[k].code) << Describe(report.findings);
  }
}

constexpr Severity kError = Severity::kError;
constexpr Severity kWarning = Severity::kWarning;
const std::string P = "PANTALLA.DAT", T = "titulos.DAT", V = "VARIAS.DAT";

// Both functions run for every case: records on the Issue, then bytes on its encoded files. A case
// fills in the stage its damage needs and passes a function that does nothing for the other.
struct DamageCase {
  std::string name;
  std::function<void(Issue&)> records;         // breaks the records before they are encoded
  std::function<void(IssueFileBytes&)> bytes;  // or the bytes after
  std::vector<Expected> findings;
};

// k counts from 0, but reports count from 1: a title set with k = 1 is reported as entry 2.
void SetTitle(Issue& issue, int k, std::size_t length) {
  issue.entries[k].title.Assign(std::string(length, 't'));
}

TEST(IssueCheck, ASoundIssueHasNoFinding) {
  const IssueFileBytes files = EncodeIssue(GoodIssue());
  const CheckReport report = CheckIssueBytes(View(files));
  ExpectFindings(report, {});
  EXPECT_EQ(report.pages, 3);
  EXPECT_EQ(report.entries, 2);
  EXPECT_EQ(CountsText(report), "0 errors, 0 warnings");
}

TEST(IssueCheck, NamesEachFaultWithItsSeverityAndPlace) {
  const auto none = [](auto&) {};
  const std::vector<DamageCase> cases = {
      {"a page short",
       none,
       [](auto& f) { f.pages.resize(2 * 1579); },
       {{P, "", kError, "pages-missing"}}},
      {"a page past the count",
       none,
       [](auto& f) { f.pages.insert(f.pages.end(), 1579, ' '); },
       {{P, "", kError, "pages-past-count"}}},
      {"stray bytes after the pages",
       none,
       [](auto& f) { f.pages.insert(f.pages.end(), 100, 0); },
       {{P, "byte 4737", kError, "pages-file-partial"}}},
      {"a page cut short",
       none,
       [](auto& f) { f.pages.resize(3 * 1579 - 1); },
       {{P, "", kError, "pages-missing"}}},
      {"page count 0",
       [](Issue& i) { i.record.pageCount = 0; },
       none,
       {{V, "byte 75", kError, "page-count-below-1"}}},
      {"page count negative",
       [](Issue& i) { i.record.pageCount = -3; },
       none,
       {{V, "byte 75", kError, "page-count-below-1"}}},
      {"bookmark past the last page",
       [](Issue& i) { i.record.markedPage = 4; },
       none,
       {{V, "byte 77", kError, "mark-out-of-range"}}},
      {"bookmark below 0",
       [](Issue& i) { i.record.markedPage = -1; },
       none,
       {{V, "byte 77", kError, "mark-out-of-range"}}},
      {"issue record short",
       none,
       [](auto& f) { f.issue.resize(78); },
       {{V, "", kError, "issue-file-short"}}},
      {"issue file long",
       none,
       [](auto& f) { f.issue.push_back(1); },
       {{V, "byte 79", kWarning, "issue-file-long"}}},
      {"contents not whole entries",
       none,
       [](auto& f) { f.contents.insert(f.contents.end(), 12, 0); },
       {{T, "byte 454", kError, "contents-file-partial"}}},
      {"101 entries",
       [](Issue& i) {
         while (i.entries.size() < 101) i.entries.push_back(i.entries.back());
       },
       none,
       {{T, "entry 101", kError, "too-many-entries"}}},
      {"title's length byte above 74",
       [](Issue& i) { i.entries[0].title.length = 75; },
       none,
       {{T, "entry 1", kWarning, "length-above-74"},
        {T, "entry 1", kWarning, "title-too-long"},
        {T, "entry 1", kWarning, "title-covers-name"}}},
      {"name's length byte above 74",
       [](Issue& i) { i.record.issueName.length = 200; },
       none,
       {{V, "byte 0", kWarning, "length-above-74"},
        {V, "byte 0", kWarning, "name-loses-frames"},
        {V, "byte 0", kWarning, "name-covers-page-number"},
        {T, "entry 1", kWarning, "title-covers-name"},
        {T, "entry 2", kWarning, "title-covers-name"}}},
      {"start page past the end",
       [](Issue& i) { i.entries[1].startPage = 40; },
       none,
       {{T, "entry 2", kWarning, "start-page-past-end"}}},
      {"start page 0",
       [](Issue& i) { i.entries[0].startPage = 0; },
       none,
       {{T, "entry 1", kWarning, "start-page-below-1"}}},
      {"start pages not ascending",
       [](Issue& i) {
         // Starts of 2 and 1 give just the order finding: page 1 is still covered, by the second
         // entry. Equal starts are accepted, as in the next case, where both entries start on page
         // 2.
         i.entries[0].startPage = 2;
         i.entries[1].startPage = 1;
       },
       none,
       {{T, "entry 2", kWarning, "start-page-not-ascending"}}},
      {"a page before the first section",
       [](Issue& i) { i.entries[0].startPage = 2; },
       none,
       {{T, "", kWarning, "pages-without-section"}}},
      {"no entries at all",
       [](Issue& i) { i.entries.clear(); },
       none,
       {{T, "", kWarning, "pages-without-section"}}},
      {"carriage return in page text",
       [](Issue& i) { i.pages[1].lines[2].chars[4] = 13; },
       none,
       {{P, "page 2 line 3 column 5", kWarning, "control-byte"}}},
      {"beep past a page line's length",
       [](Issue& i) { i.pages[2].lines[20].chars[73] = 7; },
       none,
       {{P, "page 3 line 21 column 74", kWarning, "control-byte"}}},
      {"backspace in a title",
       [](Issue& i) { i.entries[0].title.chars[1] = 8; },
       none,
       {{T, "entry 1", kWarning, "control-byte"}}},
      {"line feed in the issue name",
       [](Issue& i) { i.record.issueName.chars[1] = 10; },
       none,
       {{V, "byte 2", kWarning, "control-byte"}}},
      {"a control byte past a title's length does not show",
       [](Issue& i) { i.entries[0].title.chars[40] = 13; },
       none,
       {}},
      {"a title one character too long for its row",
       [](Issue& i) { SetTitle(i, 1, 42); },
       none,
       {{T, "entry 2", kWarning, "title-too-long"}}},
      {"a title that just fits its row", [](Issue& i) { SetTitle(i, 1, 41); }, none, {}},
      {"an author too long",
       [](Issue& i) { i.entries[0].author.Assign(std::string(49, 'a')); },
       none,
       {{T, "entry 1", kWarning, "author-too-long"}}},
      {"a description too long",
       [](Issue& i) { i.entries[0].description.Assign(std::string(53, 'd')); },
       none,
       {{T, "entry 1", kWarning, "description-too-long"}}},
      {"an empty title",
       [](Issue& i) { SetTitle(i, 0, 0); },
       none,
       {{T, "entry 1", kWarning, "empty-title"}}},
      {"no author",
       [](Issue& i) { i.entries[1].author.Assign(""); },
       none,
       {{T, "entry 2", kWarning, "no-author"}}},
      {"no author and no page to show it with",
       [](Issue& i) {
         // The missing author brings no finding of its own here; the row expects none beside the
         // two for the start page.
         i.entries[1].author.Assign("");
         // -1 is both below 1 and less than the first entry's start of 1, hence two findings.
         i.entries[1].startPage = -1;
       },
       none,
       {{T, "entry 2", kWarning, "start-page-below-1"},
        {T, "entry 2", kWarning, "start-page-not-ascending"}}},
      {"a name too long for the opening",
       [](Issue& i) { i.record.issueName.Assign(std::string(38, 'n')); },
       none,
       {{V, "byte 0", kWarning, "name-loses-frames"}}},
      {"a name that meets the title in the header",
       [](Issue& i) { i.record.issueName.Assign(std::string(40, 'n')); },
       none,
       {{V, "byte 0", kWarning, "name-loses-frames"},
        {T, "entry 1", kWarning, "title-covers-name"},
        {T, "entry 2", kWarning, "title-covers-name"}}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Issue issue = GoodIssue();
    // Record damage has to come before EncodeIssue, or it would not reach the bytes that are
    // checked; byte damage needs the encoded files.
    c.records(issue);
    IssueFileBytes files = EncodeIssue(issue);
    c.bytes(files);
    ExpectFindings(CheckIssueBytes(View(files)), c.findings);
  }
}

TEST(IssueCheck, PagesPastTheGoToFieldAreAWarning) {
  Issue issue = GoodIssue();
  // The pages and pageCount change together here and below; otherwise the check would also find
  // missing pages or pages past the count.
  issue.pages.resize(10000, issue.pages.back());
  issue.record.pageCount = 10000;
  const IssueFileBytes files = EncodeIssue(issue);
  const CheckReport report = CheckIssueBytes(View(files));
  ExpectFindings(report, {{V, "byte 75", kWarning, "pages-past-go-to"}});
  EXPECT_NE(report.findings[0].message.find("page 10000 cannot"), std::string::npos);
  issue.pages.pop_back();
  issue.record.pageCount = 9999;
  const IssueFileBytes fewer = EncodeIssue(issue);
  ExpectFindings(CheckIssueBytes(View(fewer)), {});
}

TEST(IssueCheck, NameLimitsFollowTheOpeningAndTheHeader) {
  // The frames the opening draws, and where the name starts to cover a page number.
  const std::vector<std::pair<int, int>> frames = {{0, 9},  {37, 9}, {38, 8}, {41, 8}, {42, 7},
                                                   {65, 2}, {66, 1}, {71, 1}, {73, 1}, {74, 0}};
  // The pairs sit on the steps: 37 characters keep all 9 frames, 38 and 41 keep 8, 42 keeps 7, and
  // 74 leaves none.
  for (const auto& [length, count] : frames) EXPECT_EQ(OpeningFrames(length), count) << length;

  // A page count of four digits takes three more columns than one of a single digit, and the
  // longest name shrinks by as many: 69 - 3 = 66.
  for (const auto& [pages, longest] : {std::pair{3, 69}, std::pair{9999, 66}}) {
    Issue issue = GoodIssue();
    issue.entries.clear();
    issue.record.pageCount = static_cast<int16_t>(pages);
    for (int length : {longest, longest + 1}) {
      issue.record.issueName.Assign(std::string(static_cast<std::size_t>(length), 'n'));
      const CheckReport report = CheckBuiltIssue(issue.record, {});
      const bool covers =
          std::any_of(report.findings.begin(), report.findings.end(),
                      [](const Finding& f) { return f.code == "name-covers-page-number"; });
      EXPECT_EQ(covers, length > longest) << pages << " pages, name of " << length;
    }
  }
}

// Every message that counts what a damaged file holds, from zine check and from zine unpack,
// at a count of one and of two: the noun (and its verb) agree with the number.
TEST(IssueCheck, EveryCountAgreesWithItsNoun) {
  // The 1 must stand at the start or after something other than a digit or a hyphen, so "21 bytes"
  // and the end of a range such as "0-1 pages" do not match.
  const std::regex oneWithPlural(R"((^|[^0-9-])1 (bytes|characters|pages|entries)\b)");
  // Takes 0, 2 to 9 and numbers of two or more digits. The closing \b keeps "2 bytes" from
  // matching, as no word ends after "byte" there.
  const std::regex manyWithSingular(R"(\b([02-9]|[0-9]{2,}) (byte|character|page|entry)\b)");
  // Catches "1 byte that are" and "2 bytes, is", for the two counts the loop below uses.
  const std::regex verb(R"(\b1 byte(,| that)? are\b|\b2 bytes(,| that)? is\b)");
  for (const int n : {1, 2}) {
    // Rows that grow a file by n leave n bytes over, also where the name says cut; resize(n) on
    // the issue record keeps just n bytes of it. The last row keeps n of the three pages, so 2 or
    // 1 are missing.
    const std::vector<std::pair<std::string, std::function<void(IssueFileBytes&)>>> damages = {
        {"VARIAS.DAT long", [n](auto& f) { f.issue.resize(f.issue.size() + n); }},
        {"VARIAS.DAT short", [n](auto& f) { f.issue.resize(n); }},
        {"titulos.DAT cut", [n](auto& f) { f.contents.resize(f.contents.size() + n); }},
        {"PANTALLA.DAT cut", [n](auto& f) { f.pages.resize(f.pages.size() + n); }},
        {"pages past the count", [n](auto& f) { f.pages.resize((3 + n) * kPageRecordSize); }},
        {"the count past the pages", [n](auto& f) { f.pages.resize(n * kPageRecordSize); }},
    };
    for (const auto& [what, damage] : damages) {
      SCOPED_TRACE(what + " by " + std::to_string(n));
      IssueFileBytes files = EncodeIssue(GoodIssue());
      damage(files);
      std::vector<std::string> messages = UnpackIssue(View(files)).lost;
      const CheckReport report = CheckIssueBytes(View(files));
      // Damage that goes unnoticed must fail here; with no messages the loops below would pass by
      // themselves.
      ASSERT_FALSE(report.findings.empty());
      for (const Finding& finding : report.findings) messages.push_back(finding.message);
      for (const std::string& message : messages) {
        EXPECT_FALSE(std::regex_search(message, oneWithPlural)) << message;
        EXPECT_FALSE(std::regex_search(message, manyWithSingular)) << message;
        EXPECT_FALSE(std::regex_search(message, verb)) << message;
      }
    }
  }
}

TEST(IssueCheck, ListsTwentyOfAKindAndCountsTheRest) {
  Issue issue = GoodIssue();
  // Byte 7 in 30 columns of one line makes 30 findings of the same code.
  for (int column = 0; column < 30; ++column) issue.pages[0].lines[0].chars[column] = 7;
  const IssueFileBytes files = EncodeIssue(issue);
  const CheckReport report = CheckIssueBytes(View(files));
  EXPECT_EQ(report.findings.size(), 20u);
  // The total covers all 30, the 20 listed and the 10 left out, so it can exceed the size of
  // findings.
  EXPECT_EQ(report.warnings, 30);
  ASSERT_EQ(report.omitted.size(), 1u);
  EXPECT_EQ(report.omitted.begin()->second.count, 10);
  EXPECT_EQ(report.omitted.begin()->second.code, "control-byte");
}

// The steps build on each other in one folder, so their order matters. They need a file system
// that tells case apart, as TITULOS.DAT, Titulos.dat and titulos.DAT lie side by side.
TEST(IssueCheckFolder, ReadsTheFilesAsTheReaderFindsThem) {
  testing::TempFolder folder;
  Issue issue = GoodIssue();
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  ExpectFindings(CheckIssueFolder(folder.Path()), {});

  // A name that differs only in case is the file, as long as it is the only one.
  std::filesystem::rename(folder.Path() / "titulos.DAT", folder.Path() / "TITULOS.DAT");
  ExpectFindings(CheckIssueFolder(folder.Path()), {});
  std::filesystem::copy_file(folder.Path() / "TITULOS.DAT", folder.Path() / "Titulos.dat");
  ExpectFindings(CheckIssueFolder(folder.Path()), {{T, "", kError, "name-clash"}});
  // Now one name matches exactly, yet the clash stands: an exact match does not win over the
  // others.
  std::filesystem::copy_file(folder.Path() / "TITULOS.DAT", folder.Path() / "titulos.DAT");
  const CheckReport three = CheckIssueFolder(folder.Path());
  ExpectFindings(three, {{T, "", kError, "name-clash"}});
  // Every name, sorted, and counted as the reader counts them on its fatal screen.
  EXPECT_TRUE(three.findings[0].message.starts_with(
      "three files match titulos.DAT: TITULOS.DAT, Titulos.dat, titulos.DAT;"))
      << three.findings[0].message;

  // Gives the three files three different faults at once: VARIAS.DAT is gone, titulos.DAT still
  // clashes from above, and PANTALLA.DAT becomes a folder, which exists but cannot be read as a
  // file. A fault in one does not stop the check of the others.
  std::filesystem::remove(folder.Path() / "VARIAS.DAT");
  std::filesystem::create_directory(folder.Path() / "PANTALLA.DAT.d");
  std::filesystem::remove(folder.Path() / "PANTALLA.DAT");
  std::filesystem::rename(folder.Path() / "PANTALLA.DAT.d", folder.Path() / "PANTALLA.DAT");
  ExpectFindings(CheckIssueFolder(folder.Path()), {{V, "", kError, "missing-file"},
                                                   {T, "", kError, "name-clash"},
                                                   {P, "", kError, "unreadable"}});
  // A missing folder gives a single finding with no file name, not three missing files.
  ExpectFindings(CheckIssueFolder(folder.Path() / "nowhere"), {{"", "", kError, "no-folder"}});
}

TEST(IssueCheckFolder, FindsFaultsPastTheFirstBlockOfPages) {
  testing::TempFolder folder;
  Issue issue = GoodIssue();
  issue.pages.resize(2100, issue.pages.back());
  // Places are counted from the start of the file, however it is read in: index 2049 must come out
  // as page 2050.
  issue.pages[2049].lines[4].chars[9] = 13;
  issue.record.pageCount = 2100;
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  const CheckReport report = CheckIssueFolder(folder.Path());
  ExpectFindings(report, {{P, "page 2050 line 5 column 10", kWarning, "control-byte"}});
  EXPECT_EQ(report.pages, 2100);
}

struct WarningCase {
  std::string name;
  std::string source;
  int line;          // of the warning
  std::string says;  // part of its message
};

TEST(BuildWarnings, PointAtTheLineThatCausesThem) {
  const std::string entry = "@entry Uno\n@author Ana\n@description Algo\ntexto\n";
  // A value that is present but too long is reported at its own line, a missing author at its
  // @entry line, as there is no @author line to point at.
  const std::vector<WarningCase> cases = {
      {"a long issue name", "@issue " + std::string(38, 'n') + "\n" + entry, 1, "8 of the"},
      {"a long title",
       "@issue N\n" + entry + "@page\n@entry " + std::string(42, 't') + "\n@author A\nmas\n", 7,
       "41 fit after \"Página 2.- \""},
      {"an empty title", "@issue N\n@entry\n@author A\ntexto\n", 2, "no title"},
      {"no author", "@issue N\n@entry Uno\n@description D\ntexto\n", 2, "bare \"por \""},
      {"a long author", "@issue N\n@entry Uno\n\n@author " + std::string(49, 'a') + "\ntexto\n", 4,
       "48 fit"},
      {"a long description",
       "@issue N\n@entry Uno\n@author A\n@description " + std::string(53, 'd') + "\ntexto\n", 4,
       "52 fit"},
      {"text before the first entry", "@issue N\nantes\n@page\n" + entry, 2,
       "page 1 lies in no entry's range"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledIssue compiled = CompileIssueSource(c.source);
    ASSERT_TRUE(compiled.Ok()) << compiled.errors[0].message;
    ASSERT_EQ(compiled.warnings.size(), 1u);
    EXPECT_EQ(compiled.warnings[0].line, c.line);
    EXPECT_NE(compiled.warnings[0].message.find(c.says), std::string::npos)
        << compiled.warnings[0].message;
  }
}

TEST(BuildWarnings, PagesPastTheGoToFieldAtTheLineOfPage10000) {
  std::string source = "@issue N\n@entry Uno\n@author A\n";
  // Two lines per page, text and @page. The @page after page 10001 adds no page, as the expected
  // range ends at 10001.
  for (int page = 1; page <= 10001; ++page) source += "p" + std::to_string(page) + "\n@page\n";
  const CompiledIssue compiled = CompileIssueSource(source);
  ASSERT_TRUE(compiled.Ok());
  ASSERT_EQ(compiled.warnings.size(), 1u);
  EXPECT_EQ(compiled.warnings[0].line, 3 + 2 * 9999 + 1);
  EXPECT_NE(compiled.warnings[0].message.find("pages 10000-10001"), std::string::npos);
}

}  // namespace
}  // namespace lector
