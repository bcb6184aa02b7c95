/*
 * Runs the whole reader against a scripted keyboard and checks what it leaves behind: the frames
 * drawn, the beeps, the reads of the pages file and the reader's state. A test builds a ReaderRun
 * over a sample issue, hands Run a list of keys and then looks at the device. When the keys run
 * out before the reader ends, the result is not marked as ended and the last frame is the screen
 * that was waiting for the next key. Each Run starts again from the opening, so a script begins
 * with a key to end it unless the state skips the opening.
 */
#include "reader/main_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "console/cp437.h"
#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;
using namespace lector::literals;

constexpr KeyPress kEsc = 27, kEnter = 13;
// These keys have no character: the reader gets a 0 and then the scan code, which it takes as if
// it were a typed character. That is why they double as letter commands below: Ctrl+Left is 115,
// the code of 's', and Alt+F6 is 109, the code of 'm'.
const KeyPress kHome = KeyPress::Extended(scan_code::kHome),
               kPageUp = KeyPress::Extended(scan_code::kPageUp),
               kEnd = KeyPress::Extended(scan_code::kEnd),
               kPageDown = KeyPress::Extended(scan_code::kPageDown),
               kUp = KeyPress::Extended(scan_code::kUp),
               kDown = KeyPress::Extended(scan_code::kDown),
               kLeft = KeyPress::Extended(scan_code::kLeft),
               kRight = KeyPress::Extended(scan_code::kRight),
               kInsert = KeyPress::Extended(scan_code::kInsert),
               kDelete = KeyPress::Extended(scan_code::kDelete),
               kF7 = KeyPress::Extended(scan_code::kF7), kShiftF3 = KeyPress::Extended(86),
               kCtrlF4 = KeyPress::Extended(97), kAltF6 = KeyPress::Extended(109),
               kAltF9 = KeyPress::Extended(112), kCtrlLeft = KeyPress::Extended(115),
               kCtrlPageDown = KeyPress::Extended(118);

// The default issue has 10 pages, sections starting at pages 1, 4 and 9, and its mark on page 5.
// Tests that expect "5" in the header rely on that mark.
struct ReaderRun : IssueRun {
  explicit ReaderRun(const Issue& issue = SampleIssue(10, {1, 4, 9}, 5)) : IssueRun(issue) {}
  // The total includes the reads made on the way to a screen, so tests compare the totals of two
  // runs instead of expecting a fixed number.
  int PageReads() const { return calls.ReadsOf(std::string(kPagesFileName)); }
};

// Opening (any key), then the question answered S: reading starts on the marked page 5.
const std::vector<KeyPress> kToPage5 = {' ', 'S'};

TEST(AskForMark, TheQuestionAndItsFrame) {
  ReaderRun run;
  run.Run({' '});
  const Frame& asking = run.device.LastFrame();
  // Columns 15 to 64 hold the 50 characters of the question, its final blank included, which is
  // why the cursor is expected at column 65.
  EXPECT_EQ(RowText(asking, 8, 15, 64),
            std::string("¿Desea ir directamente a pagina con marca [S/N] ? "_cp));
  EXPECT_EQ(RowText(asking, 23, 20, 61),
            std::string("Esta publicación ha sido generada mediante"_cp));
  EXPECT_EQ(RowText(asking, 24, 20, 52), "el programa V.O.Z.I. de Tarbusko.");
  EXPECT_EQ(asking.At(20, 23).attribute, 0x1E);
  EXPECT_EQ(asking.At(15, 8).attribute, 0x1F);  // the credits left the normal scheme
  // The box runs from its top left corner at column 12, row 6 to its bottom right corner at column
  // 68, row 10, around the question on row 8.
  EXPECT_EQ(asking.At(12, 6).character, 0xC9);
  EXPECT_EQ(asking.At(68, 10).character, 0xBC);
  EXPECT_EQ(asking.At(12, 6).attribute, 0x1A);
  EXPECT_EQ(asking.At(1, 1).attribute, 0x1F);  // cleared in the normal scheme
  EXPECT_TRUE(asking.cursorShape.Visible());
  EXPECT_EQ(asking.cursorColumn, 65);
  EXPECT_EQ(asking.cursorRow, 8);
}

TEST(AskForMark, AnswersChooseTheMarkedPageOrTheContents) {
  struct Case {
    std::vector<KeyPress> answer;  // after the opening's key
    bool toMark;
  };
  // Only S in either case leads to the mark; the other answers, Esc among them, lead to the
  // contents.
  const Case cases[] = {
      {{'S'}, true},
      {{'s'}, true},
      {{'N'}, false},
      {{kEnter}, false},
      {{kEsc}, false},  // no end of the program here
      {{kLeft}, false},
      // A key without a character ending the opening answers with its scan code.
      {{}, true},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    // The empty answer stands for Delete alone: its 0 ends the opening and its scan code 83, the
    // code of 'S', is still waiting when the question reads a key.
    std::vector<KeyPress> keys =
        c.answer.empty() ? std::vector<KeyPress>{kDelete} : std::vector<KeyPress>{' '};
    keys.insert(keys.end(), c.answer.begin(), c.answer.end());
    const RunResult result = run.Run(keys);
    SCOPED_TRACE(keys.size());
    EXPECT_FALSE(result.ended);
    const Frame& frame = run.device.LastFrame();
    if (c.toMark) {
      EXPECT_EQ(run.HeaderNumber(frame), "5");
      EXPECT_FALSE(frame.cursorShape.Visible());
    } else {
      EXPECT_TRUE(run.OnContents(frame));
    }
  }
}

// Scan code 115 is a lower-case 's', so this covers the other case of the letter that Delete
// supplies above.
TEST(AskForMark, CtrlLeftEndingTheOpeningAlsoAnswersYes) {
  ReaderRun run;
  run.Run({kCtrlLeft});
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "5");
}

TEST(RunReader, WithoutABookmarkTheContentsFollowTheOpening) {
  // A mark of 0 means that there is none, so no question comes between the opening and the
  // contents.
  ReaderRun run(SampleIssue(10, {1, 4, 9}, 0));
  run.Run({' '});
  EXPECT_TRUE(run.OnContents(run.device.LastFrame()));
  run.Run({' ', kEnter});
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "1");
  EXPECT_EQ(RowText(run.device.LastFrame(), 3, 4, 11), "Pagina 1");
}

TEST(RunReader, APageAskedForOpensAfterTheTitleAndTheBookmarkStays) {
  for (const int16_t page : {int16_t{1}, int16_t{3}, int16_t{10}}) {
    ReaderRun run;  // marked at page 5
    // A page asked for takes precedence over the mark: the script holds no answer to the question,
    // and the Esc already finds the page open.
    run.state.openAtPage = page;
    const RunResult result = run.Run({' ', kEsc});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run.state.currentPage, page);
    EXPECT_EQ(run.state.markedPage, 5);
    EXPECT_TRUE(run.IssueFileIsUnchanged());
  }
  // This run has no Esc, so it stops with page 3 still on the screen, where its header and text
  // can be checked.
  ReaderRun run;
  run.state.openAtPage = 3;
  run.Run({' '});
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "3");
  EXPECT_EQ(RowText(run.device.LastFrame(), 3, 4, 11), "Pagina 3");
}

// A preview's rerun after a rebuild: no opening, no question, and the very screen that the
// whole start-up leads to.
TEST(RunReader, WithoutTheOpeningTheScreenIsTheOneTheStartUpLeadsTo) {
  struct Case {
    std::vector<KeyPress> toScreen;  // from the start, with the opening
    int16_t page;
    bool contents;
  };
  // Page 0 asks for no page. The whole start-up then puts the question, and the N brings it to the
  // contents that the rerun opens directly.
  const Case cases[] = {{{' '}, 3, false}, {{' '}, 10, false}, {{' ', 'N'}, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ReaderRun whole;  // marked at page 5
    whole.state.openAtPage = c.page;
    whole.Run(c.toScreen);
    ReaderRun rerun;
    rerun.state.openAtPage = c.page;
    rerun.state.openAtContents = c.contents;
    rerun.state.skipOpening = true;
    // With no keys at all, the rerun must reach its screen without waiting for one; it stops at
    // the first key that screen wants.
    const RunResult result = rerun.Run({});
    EXPECT_FALSE(result.ended);
    EXPECT_TRUE(rerun.device.Pauses().empty());
    EXPECT_EQ(rerun.device.LastFrame(), whole.device.LastFrame());
    EXPECT_EQ(rerun.state.onContents, c.contents);
    EXPECT_EQ(rerun.state.markedPage, 5);
  }
  // The contents, left for a page, are no longer the screen to come back to.
  ReaderRun run;
  run.state.openAtContents = run.state.skipOpening = true;
  run.Run({kEnter});
  EXPECT_FALSE(run.state.onContents);
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "1");
}

TEST(RunReader, APagePastTheEndIsAUsageErrorBeforeTheTitle) {
  // Each page asked for is the page count plus one, the smallest value past the end. The three
  // counts also cover the wording: "1 page", but "0 pages" and "10 pages".
  const struct {
    int16_t pages, asked;
    const char* reason;
  } cases[] = {{10, 11, "--page 11 is past the end of the issue (10 pages)"},
               {1, 2, "--page 2 is past the end of the issue (1 page)"},
               {0, 1, "--page 1 is past the end of the issue (0 pages)"}};
  for (const auto& c : cases) {
    ReaderRun run(SampleIssue(c.pages, {1}, 0));
    run.state.openAtPage = c.asked;
    const RunResult result = run.Run({' '});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.reason, c.reason);
    // Row 12 is where the opening writes the issue's name, so a blank row shows that the check
    // came before the title.
    EXPECT_EQ(RowText(run.device.LastFrame(), 12), std::string(80, ' '));
  }
}

TEST(RunReader, ReadingScreenBetweenCommands) {
  ReaderRun run;
  run.Run(kToPage5);
  const Frame& frame = run.device.LastFrame();
  EXPECT_EQ(RowText(frame, 25, 6, 73),
            std::string("A:Ayuda   P:Página   S:Sumario   M:Marcar   V:Va a marca   Esc:Salir"_cp));
  // The star stands for the mark, and appears here because the page shown, 5, is the marked one.
  EXPECT_EQ(frame.At(78, 25).character, '*');
  EXPECT_EQ(RowText(frame, 24), std::string(80, ' '));
  EXPECT_EQ(frame.At(1, 24).attribute, 0x1E);
  // Page 5 belongs to the second section, which starts at page 4 and ends before the third one at
  // page 9.
  EXPECT_EQ(RowText(frame, 1, 35, 43), "Seccion 2");
  EXPECT_EQ(run.state.currentPage, 5);
}

TEST(MainLoop, PageKeys) {
  struct Case {
    KeyPress key;
    std::string page;  // shown afterwards, from page 5 of 10
  };
  // Q, I, O and G share their codes with the scan codes of Page Down (81), Page Up (73), End (79)
  // and Home (71). The lower-case letters match no scan code used here and leave the page alone,
  // unlike the letters of the menu on row 25, which work in both cases.
  const Case cases[] = {
      {kEnter, "6"},  {'Q', "6"},  {kPageDown, "6"},
      {'q', "5"},     {'I', "4"},  {kPageUp, "4"},
      {'i', "5"},     {'O', "10"}, {kEnd, "10"},
      {'o', "5"},     {'G', "1"},  {kHome, "1"},
      {'g', "5"},     {kUp, "5"},  {kLeft, "5"},
      {kInsert, "5"}, {3, "5"},    {KeyPress::Extended(scan_code::kF1), "5"},
      {'x', "5"},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    std::vector<KeyPress> keys = kToPage5;
    keys.push_back(c.key);
    const RunResult result = run.Run(keys);
    SCOPED_TRACE(::testing::Message() << int{c.key.character} << "/" << int{c.key.scanCode});
    EXPECT_FALSE(result.ended);
    EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), c.page);
    // Columns 4 to 12 hold nine characters. The blank after the number tells page 1 from page 10:
    // "Pagina 1 " fits whole, while "Pagina 10 " is cut to "Pagina 10".
    EXPECT_EQ(RowText(run.device.LastFrame(), 3, 4, 12), ("Pagina " + c.page + " ").substr(0, 9));
    EXPECT_TRUE(run.device.Beeps().empty());
  }
}

TEST(MainLoop, NextOnTheLastPageBeepsAndStays) {
  ReaderRun run;
  // O goes to page 10, then Enter and Page Down each ask for a page beyond it, giving one beep
  // apiece.
  run.Run({' ', 'S', 'O', kEnter, kPageDown});
  EXPECT_EQ(run.device.Beeps().size(), 2u);
  EXPECT_EQ(run.state.currentPage, 10);
}

TEST(MainLoop, PreviousOnPageOneOpensTheContentsAndShowsItsChoice) {
  ReaderRun run;
  run.Run({' ', 'S', 'G', kPageUp});
  EXPECT_TRUE(run.OnContents(run.device.LastFrame()));
  // V is typed on the contents, and the loop must then show the page chosen there, the marked page
  // 5.
  run.Run({' ', 'S', 'G', kPageUp, 'V'});
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "5");
}

TEST(MainLoop, ContentsKeys) {
  // Delete and Ctrl+Left carry the scan codes 83 and 115, the codes of 'S' and 's'.
  for (const KeyPress key : {KeyPress('S'), KeyPress('s'), kDelete, kCtrlLeft}) {
    ReaderRun run;
    run.Run({' ', 'S', key});
    EXPECT_TRUE(run.OnContents(run.device.LastFrame()));
    run.Run({' ', 'S', 'G', key, kEnter});
    EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "1");
  }
}

TEST(MainLoop, MarkDrawsTheStarAtOnceAndNothingElse) {
  for (const KeyPress key : {KeyPress('M'), KeyPress('m'), kRight, kAltF6}) {
    ReaderRun run;
    // Enter moves on to page 6, which is not marked yet, so the star is absent until the key under
    // test sets it.
    run.Run({' ', 'S', kEnter, key});
    const auto& frames = run.device.Frames();
    // Keys count from 0, so this is the screen that was waiting for the fourth key, just before
    // the mark was set.
    const Frame& before = run.device.FrameAtKey(3);
    const Frame& after = frames.back();
    EXPECT_EQ(before.At(78, 25).character, ' ');
    EXPECT_EQ(after.At(78, 25).character, '*');
    EXPECT_EQ(after.At(78, 25).attribute, 0x1F);
    EXPECT_EQ(run.state.markedPage, 6);
    // Row 25 is left out because the star is drawn there.
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(after, row), RowText(before, row));
  }
}

TEST(MainLoop, GoToTheMark) {
  for (const KeyPress key : {KeyPress('V'), KeyPress('v'), kShiftF3, kCtrlPageDown}) {
    ReaderRun run;
    run.Run({' ', 'S', 'G', key});
    EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "5");
  }
  // Without a mark the page is drawn again, without a beep.
  ReaderRun run(SampleIssue(10, {1}, 0));
  // Without a mark the first key leads to the contents, the first Enter to page 1 and the second
  // to page 2, where V has nowhere to go.
  run.Run({' ', kEnter, kEnter, 'V'});
  EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "2");
  EXPECT_TRUE(run.device.Beeps().empty());
}

TEST(MainLoop, HelpKeysShowThePanelThenThePageAgain) {
  for (const KeyPress key : {KeyPress('A'), KeyPress('a'), kF7, kCtrlF4}) {
    ReaderRun run;
    run.Run({' ', 'S', key});
    EXPECT_EQ(RowText(run.device.LastFrame(), 5, 27, 49), "FUNCIONES DE LAS TECLAS");
    // The 'z' closes the panel, and the page below comes back with its header number.
    run.Run({' ', 'S', key, 'z'});
    EXPECT_EQ(RowText(run.device.LastFrame(), 5, 27, 49), std::string(23, ' '));
    EXPECT_EQ(run.HeaderNumber(run.device.LastFrame()), "5");
  }
}

TEST(MainLoop, GoToPrompt) {
  struct Case {
    std::vector<KeyPress> keys;  // after the prompt opens on page 5
    std::string page;
    std::size_t beeps;
  };
  // The page is 5 of 10, so 0 and 11 lie just outside the range. They beep and leave the page as
  // it was, as does Enter on an untouched field, while typing the current page's own number is
  // accepted silently.
  const Case cases[] = {
      {{'7', kEnter}, "7", 0}, {{'1', '0', kEnter}, "10", 0}, {{'0', '0', '3', kEnter}, "3", 0},
      {{'5', kEnter}, "5", 0}, {{'0', kEnter}, "5", 1},       {{'1', '1', kEnter}, "5", 1},
      {{kEnter}, "5", 1},
  };
  for (const KeyPress open : {KeyPress('P'), KeyPress('p'), kDown, kAltF9}) {
    for (const Case& c : cases) {
      ReaderRun run;
      std::vector<KeyPress> keys = {' ', 'S', open};
      keys.insert(keys.end(), c.keys.begin(), c.keys.end());
      run.Run(keys);
      const Frame& prompt = run.device.FrameAtKey(3);
      EXPECT_EQ(RowText(prompt, 24, 16, 33), "Ir a Pagina [    ]");
      EXPECT_EQ(prompt.At(16, 24).attribute, 0x74);
      const Frame& after = run.device.LastFrame();
      EXPECT_EQ(run.HeaderNumber(after), c.page);
      EXPECT_EQ(run.device.Beeps().size(), c.beeps);
      // The prompt's row must be blank again and back in the normal colours across its width,
      // whether the number was accepted or refused.
      EXPECT_EQ(RowText(after, 24), std::string(80, ' '));
      EXPECT_EQ(after.At(16, 24).attribute, 0x1F);
      EXPECT_EQ(after.At(80, 24).attribute, 0x1F);
    }
  }
}

TEST(MainLoop, GoToTheCurrentPageReadsNoPage) {
  ReaderRun atPrompt, samePage, otherPage;
  // This run stops while the prompt waits, so its count covers the reads made before an answer.
  // The same page must add none to it, and another page exactly one.
  atPrompt.Run({' ', 'S', 'P'});
  samePage.Run({' ', 'S', 'P', '5', kEnter});
  otherPage.Run({' ', 'S', 'P', '7', kEnter});
  EXPECT_EQ(samePage.PageReads(), atPrompt.PageReads());
  EXPECT_EQ(otherPage.PageReads(), atPrompt.PageReads() + 1);
  EXPECT_EQ(samePage.HeaderNumber(samePage.device.LastFrame()), "5");
}

// Adding 1 to 32,767 in an int16_t would give -32,768, which passes a test against the page count;
// the limit has to be checked before the step.
TEST(MainLoop, NextOnTheLastInt16PageBeepsInsteadOfWrapping) {
  // PANTALLA.DAT of 32,767 records, all but the first a hole in the file.
  Issue issue = SampleIssue(1, {1}, INT16_MAX);
  // The count is raised apart from the sample's single page, so only one page is written out and
  // truncate extends the file to the size that the count calls for.
  issue.record.pageCount = INT16_MAX;
  ReaderRun onLastPage(issue), run(issue);
  for (const ReaderRun* r : {&onLastPage, &run}) {
    ASSERT_EQ(
        ::truncate((r->folder.Path() / kPagesFileName).c_str(), off_t{INT16_MAX} * kPageRecordSize),
        0);
  }
  // The mark is on page 32,767, so answering S opens the last page directly. This run gives the
  // number of reads that the two refused steps must not raise.
  onLastPage.Run({' ', 'S'});
  const RunResult result = run.Run({' ', 'S', kEnter, kPageDown});
  EXPECT_FALSE(result.ended);
  EXPECT_EQ(run.state.currentPage, INT16_MAX);
  EXPECT_EQ(run.device.Beeps().size(), 2u);
  EXPECT_EQ(run.PageReads(), onLastPage.PageReads());
}

TEST(MainLoop, EscLeavesWithStatusZero) {
  ReaderRun run;
  const RunResult result = run.Run({' ', 'S', kEnter, kEsc, 'x'});
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  // The 'x' after Esc must stay unread: the loop ends at once and takes no further key.
  EXPECT_EQ(run.device.KeysLeft(), 1u);
}

}  // namespace
}  // namespace lector
