// zine unpack: the source it writes builds back into the same bytes, for the demo, for random
// issues with random bytes in every field, and for random sources.
#include "data/issue_unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "console/cp437.h"
#include "data/issue_export.h"
#include "data/issue_folder.h"
#include "data/issue_source.h"
#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

// Holds only pointers into the argument, which must outlive the result and anything that still
// reads through it.
IssueBytes View(const IssueFileBytes& files) {
  return {&files.pages, &files.contents, &files.issue};
}

// A demo file that cannot be opened gives an empty string here instead of an error.
std::string DemoSource() {
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/examples/demo/demo.txt");
  std::stringstream source;
  source << in.rdbuf();
  return source.str();
}

// The bytes that the source builds into; fails the test on a source error.
IssueFileBytes Build(const std::string& source) {
  const CompiledIssue compiled = CompileIssueSource(source);
  // The streamed part is evaluated only when the check fails, so errors.at(0) is not touched on a
  // good build. ASSERT_TRUE cannot be used in a function that returns a value, so a failed build
  // still goes on to encode the issue.
  EXPECT_TRUE(compiled.Ok()) << compiled.errors.at(0).line << ": " << compiled.errors.at(0).message
                             << "\n"
                             << source;
  return EncodeIssue(compiled.issue);
}

void ExpectSameFiles(const IssueFileBytes& got, const IssueFileBytes& want) {
  // Compared with == inside EXPECT_TRUE so that a failure prints the name of the file instead of a
  // dump of its bytes.
  EXPECT_TRUE(got.pages == want.pages) << "PANTALLA.DAT differs";
  EXPECT_TRUE(got.contents == want.contents) << "titulos.DAT differs";
  EXPECT_TRUE(got.issue == want.issue) << "VARIAS.DAT differs";
}

// The source as the compiler reads it: no comments, tabs expanded, no blanks at line ends.
std::string Plain(const std::string& source) {
  std::string plain;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    // Only a # in the first column marks a comment. A text line that begins with # is written @#
    // in the source and stays.
    if (line.starts_with('#')) continue;
    std::string expanded;
    // Counted apart from expanded.size(), because tab stops depend on characters and a UTF-8
    // character may take several bytes.
    std::size_t column = 0;  // in characters
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '\t') {
        // The body runs before the test, so a tab adds at least one blank: at column 3 it adds
        // five, up to column 8, and at column 8 it adds eight, up to 16.
        do expanded += ' ';
        while (++column % 8 != 0);
        continue;
      }
      expanded += line[k];
      // UTF-8 continuation bytes have the form 10xxxxxx and do not move the column, so the two
      // bytes of ñ count as one.
      if ((static_cast<uint8_t>(line[k]) & 0xC0) != 0x80) ++column;
    }
    // For an empty or all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    expanded.erase(expanded.find_last_not_of(' ') + 1);
    // The last line gets a newline too, even where the source ends without one.
    plain += expanded + "\n";
  }
  return plain;
}

// The strictest form of the round trip: the text has to come back as well as the bytes. Comments,
// tabs and blanks at line ends leave no trace in the issue, which is why the comparison is with
// Plain(source).
TEST(IssueUnpack, TheDemoUnpacksToItsOwnLinesWithNoEscape) {
  const std::string source = DemoSource();
  const IssueFileBytes files = Build(source);
  const UnpackedIssue unpacked = UnpackIssue(View(files));
  EXPECT_TRUE(unpacked.lost.empty());
  EXPECT_EQ(unpacked.source, Plain(source));
  for (const char* escape : {"-bytes ", "@start "}) {
    EXPECT_EQ(unpacked.source.find(escape), std::string::npos) << escape;
  }
  ExpectSameFiles(Build(unpacked.source), files);
}

// Every kind of odd byte an issue can carry, each in a small issue of its own.
TEST(IssueUnpack, EscapesOnlyWhatTextCannotSay) {
  // A change made to the small base issue, and the text that unpacking must then contain.
  struct Case {
    std::string name;
    std::function<void(Issue&)> change;
    std::string line;  // expected in the source
  };
  // Takes numbers because a byte 0 inside a string literal would end the text when it is turned
  // into a std::string.
  const auto bytes = [](std::initializer_list<int> values) {
    std::string text;
    for (int b : values) text += static_cast<char>(b);
    return text;
  };
  // Line 1 of page 1 and the title, written afresh over blanks and zeros.
  const auto line = [](Issue& issue, std::string_view text) {
    issue.pages[0].lines[0] = MakePage({std::string(text)}).lines[0];
  };
  const auto title = [](Issue& issue, std::string_view text) {
    issue.entries[0].title = Str74{};
    issue.entries[0].title.Assign(text);
  };
  // Two hex digits for each blank, as the -bytes lines write them.
  const auto hexBlanks = [](int n) {
    std::string hex;
    while (n-- > 0) hex += "20";
    return hex;
  };
  // The leading newline in an expected line pins it to the start of a line. In the hex forms the
  // first byte is the length and the stored characters follow, with the filler at the end left
  // out. So " Uno " becomes 05 20 55 6e 6f 20, and a length of 200 over an empty description is
  // just c8. For the issue name, 01 4e is the length and N, the 144 zeros are the 72 bytes in
  // chars[1] to chars[72], and the last 01 is chars[73].
  const std::vector<Case> cases = {
      {"a line starting with @", [&](Issue& i) { line(i, "@home"); }, "\n@@home\n"},
      {"a line starting with #", [&](Issue& i) { line(i, "#1"); }, "\n@#1\n"},
      {"screen glyphs of low bytes",
       [&](Issue& i) {
         // Each of these bytes has a character of its own to stand for it, so no escape is needed.
         // Byte 9 comes out as ○ and not as a tab, which the compiler would expand into blanks.
         line(i, bytes({1, 9, 0x7F, 0xFF, 0x18}));
       },
       "\n☺○⌂\u00A0↑\n"},
      {"a carriage return",
       [&](Issue& i) {
         // Unlike the low bytes of the case above, 13 forces the whole line into hex: length 02,
         // then 61 for the a and 0d.
         line(i, bytes({'a', 13}));
       },
       "\n@line-bytes 02610d\n"},
      {"a byte 0",
       [&](Issue& i) {
         // The 0 lies inside the length, so the line is given as length 03 and the bytes 61 00 62.
         line(i, bytes({'a', 0, 'b'}));
       },
       "\n@line-bytes 03610062\n"},
      {"a length byte past the text", [](Issue& i) { i.pages[0].lines[0].length = 9; },
       "\n@line-bytes 09746578746f\n"},
      {"a blank inside the length", [&](Issue& i) { line(i, "ab "); }, "\n@line-bytes 036162\n"},
      {"bytes past the length", [&](Issue& i) { i.pages[0].lines[2].chars[70] = 'x'; },
       "\nmas\n@line-bytes 00" + hexBlanks(70) + "78\n"},
      {"the page trailer",
       [](Issue& i) {
         i.pages[0].trailer = {1, 2, 3, 4};
       },
       "\n@trailer-bytes 01020304\n"},
      {"a title with blanks around it", [&](Issue& i) { title(i, " Uno "); },
       "\n@entry-bytes 0520556e6f20\n"},
      {"a name's bytes past its length", [](Issue& i) { i.record.issueName.chars[73] = 1; },
       "@issue-bytes 014e" + std::string(144, '0') + "01\n"},
      {"a description with a long length byte",
       [](Issue& i) { i.entries[0].description.length = 200; }, "\n@description-bytes c8\n"},
      {"an empty title", [&](Issue& i) { title(i, ""); }, "\n@entry\n"},
      {"a start page out of order", [](Issue& i) { i.entries[0].startPage = 7; }, "\n@start 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one change cannot leak into the next. Without a change it
    // needs no escape: two text lines, one entry, and a start page that is the page the issue has.
    Issue issue;
    issue.record.issueName.Assign("N");
    issue.record.pageCount = 1;
    issue.pages.push_back(MakePage({"texto", "mas"}));
    issue.entries.resize(1);
    issue.entries[0].title.Assign("Uno");
    issue.entries[0].startPage = 1;
    c.change(issue);
    const IssueFileBytes files = EncodeIssue(issue);
    const UnpackedIssue unpacked = UnpackIssue(View(files));
    EXPECT_NE(unpacked.source.find(c.line), std::string::npos) << unpacked.source;
    // Finding the line shows only that the escape was written. Building the source again shows
    // that it also means the same bytes.
    ExpectSameFiles(Build(unpacked.source), files);
  }
}

// Random bytes, or now and then a plain text, so that both forms of every field are met.
class RandomIssues {
 public:
  // All draws come from this one generator, so a seed fixes the whole sequence of issues on a
  // given standard library. Adding, removing or reordering a draw changes every value after it.
  explicit RandomIssues(unsigned seed) : random_(seed) {}

  Issue Next() {
    Issue issue;
    // One issue in ten may have up to 60 pages; the others have one to four, which keeps thousands
    // of rounds quick.
    const int pages = Uniform(1, Chance(10) ? 60 : 4);
    issue.record.pageCount = static_cast<int16_t>(pages);
    issue.record.markedPage = static_cast<int16_t>(Chance(2) ? 0 : Uniform(0, pages));
    issue.record.issueName = Text(0);
    // One issue in twenty has 100 entries, the largest number that unpacking keeps.
    const int entries = Chance(20) ? 100 : Uniform(0, 6);
    for (int k = 0; k < entries; ++k) {
      ContentsEntry entry;
      entry.title = Text(0);
      entry.author = Text(0);
      entry.description = Text(0);
      // One start page in four is any 16-bit value, negative ones included; the others point at a
      // page of the issue.
      entry.startPage =
          static_cast<int16_t>(Chance(4) ? Uniform(-32768, 32767) : Uniform(1, pages));
      issue.entries.push_back(entry);
    }
    // Two issues in three have their entries in page order. The rest keep the order drawn, so that
    // start pages which go backwards are met too.
    if (!Chance(3)) {
      std::sort(issue.entries.begin(), issue.entries.end(),
                [](const auto& a, const auto& b) { return a.startPage < b.startPage; });
    }
    for (int p = 0; p < pages; ++p) {
      // Lines from used onward keep what MakePage({}) gives them, so blank page ends are covered
      // as well.
      PageRecord page = MakePage({});
      const int used = Uniform(0, kPageLines);
      for (int k = 0; k < used; ++k) page.lines[k] = Text(' ');
      if (Chance(4)) {
        for (uint8_t& b : page.trailer) b = Byte();
      }
      issue.pages.push_back(page);
    }
    return issue;
  }

 private:
  // Both ends are included.
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int oneIn) { return Uniform(1, oneIn) == 1; }
  uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }

  // The filler is what lies past the text: 0 in names and entries, a blank in page lines. It has
  // to match what the field normally holds there, or nearly every text would need the hex form.
  Str74 Text(uint8_t filler) {
    Str74 text;
    text.chars.fill(filler);
    // One text in three is raw: each character is random, and the length byte may be larger than
    // the text can hold.
    if (Chance(3)) {
      for (auto& b : text.chars) b = Byte();
      text.length = Byte();
      return text;
    }
    // Plain characters of every kind, ends and all.
    const int length = Uniform(0, kLineLength);
    // A blank is drawn at least one time in four, so texts often begin or end with blanks inside
    // their length. Here k indexes chars, so kLineLength must not exceed its size.
    for (int k = 0; k < length; ++k) text.chars[k] = Chance(4) ? ' ' : Byte();
    text.length = static_cast<uint8_t>(length);
    return text;
  }

  std::mt19937 random_;
};

// Goes from bytes to source and back to bytes. The ASSERT checks stop at the first bad issue, and
// n in the message tells which one it was.
TEST(IssueUnpack, RandomIssuesBuildBackByteForByte) {
  RandomIssues issues(20261222);
  for (int n = 0; n < 3000; ++n) {
    const Issue issue = issues.Next();
    const IssueFileBytes files = EncodeIssue(issue);
    // Checks the generator and not the unpacking: its issues must be free of errors, or the demand
    // below that nothing is lost would not be fair.
    ASSERT_FALSE(CheckIssueBytes(View(files)).HasErrors()) << n;
    const UnpackedIssue unpacked = UnpackIssue(View(files));
    ASSERT_TRUE(unpacked.lost.empty()) << n;
    const CompiledIssue compiled = CompileIssueSource(unpacked.source);
    ASSERT_TRUE(compiled.Ok()) << n << ": " << compiled.errors[0].line << ": "
                               << compiled.errors[0].message << "\n"
                               << unpacked.source;
    const IssueFileBytes again = EncodeIssue(compiled.issue);
    ASSERT_TRUE(again.pages == files.pages && again.contents == files.contents &&
                again.issue == files.issue)
        << n << "\n"
        << unpacked.source;
  }
}

// Sources of the lines a person writes, escapes among them.
std::string RandomSource(std::mt19937& random) {
  // Gives 0 to n - 1, so n must be at least 1.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // The issue name is picked from the first three words only, so those must stay plain. The others
  // bring leading and trailing blanks, tabs, an empty word, and @ and # both at the start and
  // inside.
  static const std::vector<std::string> kWords = {
      "hola", "niño", "╔═╗",  "¿qué?", "@casa", "#uno", "  sangría", "\tTab", "fin   ",
      "",     "☺♫",   "a\tb", "«»",    "█▓▒░",  "x@y",  " # no",     "ü"};
  std::string source = "# random\n@issue " + kWords[pick(3)] + "\n";
  const int lines = 1 + pick(80);
  int entries = 0;
  // Set by the first line of text and not cleared by @page; no @trailer-bytes is written before
  // it.
  bool text = false;
  for (int k = 0; k < lines; ++k) {
    // Kinds 4 to 13 are text. So are kind 1 once there are 100 entries and kind 3 before the first
    // line of text, since both fall through to the last branch.
    const int kind = pick(14);
    if (kind == 0) {
      source += "@page\n";
    } else if (kind == 1 && entries < 100) {
      source += "@entry " + kWords[pick(static_cast<int>(kWords.size()))] + "\n";
      ++entries;
      if (pick(2) == 0) source += "@author " + kWords[pick(static_cast<int>(kWords.size()))] + "\n";
      if (pick(2) == 0)
        source += "@description " + kWords[pick(static_cast<int>(kWords.size()))] + "\n";
      // Covers the whole 16-bit range, from -32768 to 32767.
      if (pick(4) == 0) source += "@start " + std::to_string(pick(65536) - 32768) + "\n";
    } else if (kind == 2) {
      // The digit is the length byte and 0d 07 are the characters, so a 7 gives 070d07, whose
      // length runs past the bytes listed.
      source += "@line-bytes 0" + std::to_string(pick(10)) + "0d07\n";
      text = true;
    } else if (kind == 3 && text) {
      source += "@trailer-bytes 0a0b0c0d\n";
    } else {
      std::string line;
      for (int w = pick(6); w > 0; --w) line += kWords[pick(static_cast<int>(kWords.size()))] + " ";
      // An extra @ makes a line that begins with @ or # plain text: "@casa " is written "@@casa ".
      // With no words drawn the line is empty.
      source += (line.starts_with('@') || line.starts_with('#') ? "@" : "") + line + "\n";
      text = true;
    }
  }
  source += "cierre\n";
  return source;
}

// Starts from text where the test above starts from bytes. Only bytes are compared, because
// comments, tabs and blanks at line ends do not come back as they were written.
TEST(IssueUnpack, RandomSourcesComeBackToTheSameBytes) {
  std::mt19937 random(8);
  int built = 0;
  for (int n = 0; n < 1500; ++n) {
    const std::string source = RandomSource(random);
    const CompiledIssue compiled = CompileIssueSource(source);
    if (!compiled.Ok()) continue;  // a line too long, or a start out of range: not this test's
    ++built;
    const IssueFileBytes files = EncodeIssue(compiled.issue);
    const UnpackedIssue unpacked = UnpackIssue(View(files));
    ASSERT_TRUE(unpacked.lost.empty()) << source;
    const CompiledIssue again = CompileIssueSource(unpacked.source);
    ASSERT_TRUE(again.Ok()) << source << "\n---\n" << unpacked.source;
    const IssueFileBytes rebuilt = EncodeIssue(again.issue);
    ASSERT_TRUE(rebuilt.pages == files.pages && rebuilt.contents == files.contents &&
                rebuilt.issue == files.issue)
        << source;
  }
  // Sources that do not compile are skipped, so this makes sure that enough of the 1500 were
  // really tested.
  EXPECT_GT(built, 1000);
}

TEST(IssueUnpack, AnIssueWithErrorsUnpacksWhatCanBeReadAndSaysWhatNot) {
  Issue issue;
  issue.record.issueName.Assign("Roto");
  issue.record.pageCount = 5;  // the file holds 2
  issue.record.markedPage = 4;
  issue.pages = {MakePage({"uno"}), MakePage({"dos"})};
  // One more than unpacking keeps, so entry 101 is the one reported as lost.
  issue.entries.resize(101);
  for (ContentsEntry& entry : issue.entries) entry.startPage = 1;
  IssueFileBytes files = EncodeIssue(issue);
  // Leaves a tail too short to be a page.
  files.pages.resize(files.pages.size() + 10);
  const UnpackedIssue unpacked = UnpackIssue(View(files));
  const std::vector<std::string> lost = {
      "VARIAS.DAT: the page count 5; the source has 2 pages", "VARIAS.DAT: the bookmark 4",
      "titulos.DAT: entries 101-101",
      "PANTALLA.DAT: the last 10 bytes, which are not a whole page"};
  // The whole list is compared, so the order counts: the issue record first, then the contents,
  // then the pages.
  EXPECT_EQ(unpacked.lost, lost);
  const IssueFileBytes rebuilt = Build(unpacked.source);
  // What was reported as lost is absent from the rebuilt files: two whole pages without the tail,
  // and 100 entries.
  EXPECT_EQ(rebuilt.pages.size(), 2u * kPageRecordSize);
  EXPECT_EQ(rebuilt.contents.size(), 100u * kContentsEntrySize);

  // With no files at all the result is still a source, with an issue line and no name.
  const UnpackedIssue nothing = UnpackIssue({});
  EXPECT_EQ(nothing.source, "@issue\n");
  EXPECT_EQ(nothing.lost.size(), 2u);
}

// Which pages unpack and export read from a page file longer than the issue: a tail that could
// still be pages of one issue is carried over, a file longer than any issue gives only the
// counted pages. Each page is read once, in order; nothing past them is read.
TEST(IssueUnpack, ReadsOnlyThePagesItWrites) {
  struct Case {
    std::string name;
    std::optional<int16_t> count;  // nothing: no issue record
    int64_t records;
    int unpacked;  // pages read and written by unpack
    int exported;
    std::string lost;  // the line about the pages, or the page count
  };
  // A file of up to 32767 pages is unpacked whole, whatever the count says: count 2 with 3 records
  // gives 3 pages. With 1400000 records only the 2 counted pages are read. Where the count is 0 or
  // there is no record, unpacking stops at 32767. Export keeps to the count even when it is 0, and
  // uses the same limit only when there is no record.
  const std::vector<Case> cases = {
      {"a short tail", 2, 3, 3, 2, "VARIAS.DAT: the page count 2; the source has 3 pages"},
      {"a tail to the largest issue", 2, kMaxPageCount, kMaxPageCount, 2,
       "VARIAS.DAT: the page count 2; the source has 32767 pages"},
      {"a file longer than any issue", 2, 1'400'000, 2, 2,
       "PANTALLA.DAT: pages 3-1400000 of a file longer than any issue: not read"},
      {"no page count", 0, 40'000, kMaxPageCount, 0,
       "PANTALLA.DAT: pages 32768-40000 of a file longer than any issue: not read"},
      {"no issue record", std::nullopt, 40'000, kMaxPageCount, kMaxPageCount,
       "PANTALLA.DAT: pages 32768-40000 of a file longer than any issue: not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled in by hand, with sizes that no real file backs, so that a file of 1400000 pages costs
    // nothing to test.
    ReadableIssue issue;
    if (c.count) {
      issue.record = IssueRecord{};
      issue.record->issueName.Assign("N");
      issue.record->pageCount = *c.count;
      issue.issueSize = kIssueRecordSize;
    }
    issue.pageRecords = c.records;
    issue.pagesSize = c.records * kPageRecordSize;
    std::vector<int> read;
    // Logs each page asked for and puts its number in the text, so that the compiled source can
    // show which page came last.
    issue.readPage = [&](int page) {
      read.push_back(page);
      return MakePage({"p" + std::to_string(page)});
    };
    // Where no page is expected the log is empty, and the test for that comes before front() and
    // back(), which need an element.
    const auto inOrder = [&](int pages) {
      return std::ssize(read) == pages &&
             (read.empty() || (read.front() == 1 && read.back() == pages &&
                               std::is_sorted(read.begin(), read.end())));
    };

    std::ostringstream source;
    const std::vector<std::string> lost = UnpackIssue(issue, source);
    EXPECT_TRUE(inOrder(c.unpacked)) << read.size() << " pages read";
    // Looks for the one line about the pages; other losses may stand beside it.
    EXPECT_NE(std::find(lost.begin(), lost.end(), c.lost), lost.end())
        << ::testing::PrintToString(lost);
    const CompiledIssue compiled = CompileIssueSource(source.str());
    ASSERT_TRUE(compiled.Ok()) << compiled.errors.at(0).message;
    // Has to stop the test on a wrong count, because back() on the next line needs at least one
    // page.
    ASSERT_EQ(std::ssize(compiled.issue.pages), c.unpacked);
    EXPECT_EQ(compiled.issue.pages.back().lines[0].Text(), "p" + std::to_string(c.unpacked));

    // Export logs its reads through the same readPage, so the pages read by unpack must be cleared
    // first.
    read.clear();
    std::ostringstream text;
    ExportText(issue, text);
    EXPECT_TRUE(inOrder(c.exported)) << read.size() << " pages read";
  }
}

// A page that the file no longer has stops the output and says which.
TEST(IssueUnpack, APageThatCannotBeReadIsAnError) {
  testing::TempFolder folder;
  Issue issue;
  issue.record.issueName.Assign("N");
  issue.record.pageCount = 3;
  issue.pages = {MakePage({"uno"}), MakePage({"dos"}), MakePage({"tres"})};
  ASSERT_EQ(WriteIssue(folder.Path(), issue), "");
  OpenIssue open(folder.Path());
  const ReadableIssue readable = open.Readable();
  ASSERT_EQ(readable.pageRecords, 3);
  // Shortened only after opening, so readable still counts three pages. Page 1 stays whole and
  // page 2 keeps just ten bytes.
  std::filesystem::resize_file(folder.Path() / "PANTALLA.DAT", kPageRecordSize + 10);
  for (const bool unpack : {true, false}) {
    std::ostringstream out;
    try {
      if (unpack) {
        UnpackIssue(readable, out);
      } else {
        ExportText(readable, out);
      }
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "no error";
    } catch (const IssueReadError& error) {
      EXPECT_STREQ(error.what(), "PANTALLA.DAT: cannot read page 2: the file ends before it");
    }
    // Page 1 is already in the output when page 2 fails, so a caller that catches the error is
    // left with partial text.
    EXPECT_NE(out.str().find("uno"), std::string::npos) << out.str();
  }
}

TEST(IssueExport, HoldsTheContentsAndEveryPageAsTheScreenShowsThem) {
  const CompiledIssue compiled = CompileIssueSource(DemoSource());
  ASSERT_TRUE(compiled.Ok());
  const IssueFileBytes files = EncodeIssue(compiled.issue);
  const std::string text = ExportText(View(files));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  EXPECT_EQ(lines.at(0), "LA DISQUETERA · nº 3");
  EXPECT_NE(text.find("Página 3.- Trucos: la memoria de vídeo\npor Nibble\n"), std::string::npos);
  const auto& pages = compiled.issue.pages;
  // If the heading is missing, find gives end() and at equals lines.size(), which the next check
  // catches.
  std::size_t at = std::find(lines.begin(), lines.end(), "PAGINA: 1 │ Editorial") - lines.begin();
  ASSERT_LT(at, lines.size());
  // Each page takes one heading and kPageLines lines with nothing between them, so at moves from
  // heading to heading.
  for (std::size_t p = 0; p < pages.size(); ++p, at += 1 + kPageLines) {
    ASSERT_LT(at + kPageLines, lines.size() + 1);
    EXPECT_TRUE(lines[at].starts_with("PAGINA: " + std::to_string(p + 1) + " │ ")) << lines[at];
    for (int k = 0; k < kPageLines; ++k) {
      const Str74& line = pages[p].lines[k];
      // Takes all of chars and ignores the length byte, so characters stored past the length are
      // expected in the export too.
      std::string want = Cp437ToUtf8(
          std::string_view(reinterpret_cast<const char*>(line.chars.data()), line.chars.size()));
      want.erase(want.find_last_not_of(' ') + 1);
      EXPECT_EQ(lines[at + 1 + k], want) << "page " << p + 1 << " line " << k + 1;
    }
  }
  // After the last page at must be the number of lines, which shows that nothing follows it.
  EXPECT_EQ(at, lines.size());
}

TEST(IssueExport, ShowsControlBytesAsBlanksAndPagesWithoutASection) {
  Issue issue;
  issue.record.issueName.Assign("N\x07");
  issue.record.pageCount = 2;
  // Bytes 13 and 7 become blanks, and those at a line end are then dropped, so the first line is
  // exported as "a b". Byte 1 has a glyph and is shown as ☺.
  issue.pages = {MakePage({"a\rb\x07", "\x01 ok"}), MakePage({"dos"})};
  issue.entries.resize(1);
  issue.entries[0].title.Assign("T\x08");
  // The only section starts on page 2, so the heading of page 1 has no title after its number.
  issue.entries[0].startPage = 2;
  const IssueFileBytes files = EncodeIssue(issue);
  const std::string text = ExportText(View(files));
  // With no author the line is just "por", without a blank after it.
  EXPECT_TRUE(text.starts_with("N\n\nSUMARIO GENERAL DE CONTENIDOS\n\nPágina 2.- T\npor\n\n\n"))
      << text;
  EXPECT_NE(text.find("PAGINA: 1\na b\n☺ ok\n"), std::string::npos) << text;
  EXPECT_NE(text.find("PAGINA: 2 │ T\ndos\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace lector
