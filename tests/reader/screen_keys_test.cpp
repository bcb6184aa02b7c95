// The screens' key tables held to what the reader does with them: every row's key reaches its
// command, the help panel and the key line are the rows, and the device hears of each screen
// and the keys it names before the screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "reader/reading_keys.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::literals;
using testing::IssueRun;
using testing::RowText;
using testing::RunResult;

constexpr KeyPress kEnter = key_code::kEnter, kEsc = key_code::kEsc;

bool RowHolds(const Frame& frame, int row, std::string_view text) {
  return RowText(frame, row).find(text) != std::string::npos;
}

bool ShowsHelp(const Frame& frame) {
  return RowText(frame, 5, 27, 49) == "FUNCIONES DE LAS TECLAS";
}

// What a key did, judged on the run that ended on it.
struct Effect {
  const char* what;
  std::function<bool(const IssueRun&, const RunResult&)> done;
};

// The lambda keeps the pointer, not the characters, so page must outlive the effect; the callers
// pass string literals, which last for the whole run.
Effect OnPage(const char* what, const char* page) {
  return {what, [page](const IssueRun& run, const RunResult&) {
            return IssueRun::HeaderNumber(run.device.LastFrame()) == page;
          }};
}

// A run also stops when a file error ends it or the keys give out, so it takes both ended and
// status 0 to mean a plain exit.
bool Left(const IssueRun&, const RunResult& result) {
  return result.ended && result.status == 0;
}

// A reading screen on page 3 of 10, the bookmark at page 5.
struct ReadingRun : IssueRun {
  // With openAtPage set before the run, the space that leaves the title leads straight to page 3,
  // without the bookmark question. From 3, with the mark at 5, Home, End, page up and V give 1,
  // 10, 2 and 5, so no two of them can be mixed up.
  ReadingRun() : IssueRun(testing::SampleIssue(10, {1, 4, 9}, 5)) { state.openAtPage = 3; }
};

// The effect of each row's key, found by the key: a row added to the table without a case here
// fails.
Effect ReadingEffect(KeyPress key) {
  // Builds a check that the given columns of row r hold exactly this text. The inner lambda copies
  // its values, since it is called after row has returned.
  const auto row = [](int r, int from, int to, std::string text) {
    return [=](const IssueRun& run, const RunResult&) {
      return RowText(run.device.LastFrame(), r, from, to) == text;
    };
  };
  const std::vector<std::pair<KeyPress, Effect>> effects = {
      {'A',
       {"the help panel",
        [](const IssueRun& run, const RunResult&) { return ShowsHelp(run.device.LastFrame()); }}},
      {'P', {"the go-to field", row(24, 16, 27, "Ir a Pagina ")}},
      {'S',
       {"the contents",
        [](const IssueRun& run, const RunResult&) {
          return IssueRun::OnContents(run.device.LastFrame());
        }}},
      {'M', {"the mark's star", row(25, 78, 78, "*")}},
      {'V', OnPage("the marked page", "5")},
      {kEnter, OnPage("the next page", "4")},
      {KeyPress::Extended(scan_code::kHome), OnPage("the first page", "1")},
      {KeyPress::Extended(scan_code::kEnd), OnPage("the last page", "10")},
      {KeyPress::Extended(scan_code::kPageUp), OnPage("the page before", "2")},
      {KeyPress::Extended(scan_code::kPageDown), OnPage("the next page", "4")},
      {kEsc, {"the end", Left}},
  };
  for (const auto& [effectKey, effect] : effects) {
    if (effectKey == key) return effect;
  }
  return {"no case for this key", [](const IssueRun&, const RunResult&) { return false; }};
}

TEST(ReadingKeys, EveryRowsKeyReachesItsCommandALetterInEitherCase) {
  for (const ReadingKey& row : ReadingKeys()) {
    std::vector<KeyPress> keys = {row.key};
    const uint8_t c = row.key.character;
    // A letter is also pressed in lower case: S is 83, and 83 - 65 + 97 = 115 is s. The effect is
    // still looked up by the row's own key, so both cases must do the same.
    if (c >= 'A' && c <= 'Z') keys.push_back(KeyPress(c - 'A' + 'a'));
    for (const KeyPress key : keys) {
      // A new run for each key, because M changes the bookmark, the paging keys change the page,
      // and Esc ends the run.
      ReadingRun run;
      const RunResult result = run.Run({' ', key});
      const Effect effect = ReadingEffect(row.key);
      EXPECT_TRUE(effect.done(run, result))
          << "key " << int{key.character} << "/" << int{key.scanCode} << ": " << effect.what;
    }
  }
}

TEST(ReadingKeys, TheHelpPanelAndTheKeyLineAreMadeOfTheRows) {
  ReadingRun run;
  run.Run({' ', 'A'});
  const Frame& panel = run.device.LastFrame();
  int line = 7;  // below the heading and its underline
  for (const ReadingKey& row : ReadingKeys()) {
    // A row without help text takes no line, so line moves on just for the rows shown. With n of
    // them the rule stands on row 7 + n, the prompt on 8 + n and the corner on 9 + n.
    if (row.help.empty()) continue;
    EXPECT_EQ(RowText(panel, line++, 20, static_cast<int>(19 + row.help.size())), row.help);
  }
  EXPECT_EQ(RowText(panel, line, 19, 58), std::string(40, '\xC4')) << "the rule after the last";
  EXPECT_EQ(RowText(panel, line + 1, 22, 56), "PULSE UNA TECLA PARA SALIR DE AYUDA");
  EXPECT_EQ(panel.At(18, line + 2).character, 0xC8) << "the frame's corner below it";

  // The items in the rows' order, three blanks apart, from column 6.
  const std::string keyLine = RowText(panel, 25);
  // Index 5 of the row string is column 6. Each item moves at by its length and the three blanks:
  // A:Ayuda has 7 characters, so the next begins at 5 + 7 + 3 = 15, column 16.
  std::size_t at = 5;
  for (const ReadingKey& row : ReadingKeys()) {
    if (row.keyLine.empty()) continue;
    EXPECT_EQ(keyLine.substr(at, row.keyLine.size()), row.keyLine);
    at += row.keyLine.size() + 3;
  }
}

std::vector<std::string_view> Names(const ScriptedDevice::RecordedScreen& screen) {
  std::vector<std::string_view> names;
  for (const auto& key : screen.keys) names.push_back(key.name);
  return names;
}

TEST(ScreenKeys, TheDeviceHearsOfEachScreenBeforeItShowsWithTheKeysItNames) {
  IssueRun run(testing::SampleIssue(10, {1, 4, 9}, 5));
  // The title, the question, the contents, page 1, the help panel over it, page 1 again.
  run.Run({' ', 'N', kEnter, 'A', ' '});
  const auto& screens = run.device.Screens();
  const std::vector<ScreenId> told = {ScreenId::kTitle,    ScreenId::kBookmarkQuestion,
                                      ScreenId::kContents, ScreenId::kReading,
                                      ScreenId::kHelp,     ScreenId::kReading};
  ASSERT_EQ(screens.size(), told.size());
  // One check for each entry of told, in the same order. The last one also asks for no help panel,
  // since a page number alone would not prove that the panel is gone.
  const std::vector<std::function<bool(const Frame&)>> shows = {
      [](const Frame& f) { return RowHolds(f, 12, "Revista de prueba"); },
      [](const Frame& f) { return RowHolds(f, 8, "¿Desea ir directamente"_cp); },
      [](const Frame& f) { return IssueRun::OnContents(f); },
      [](const Frame& f) { return IssueRun::HeaderNumber(f) == "1"; },
      ShowsHelp,
      [](const Frame& f) { return IssueRun::HeaderNumber(f) == "1" && !ShowsHelp(f); },
  };
  for (std::size_t s = 0; s < told.size(); ++s) {
    EXPECT_EQ(screens[s].screen, told[s]) << s;
    // Told while the screen before still stood: the first frame after it is the screen's.
    ASSERT_LT(screens[s].afterFrame, run.device.Frames().size()) << s;
    // afterFrame counts the frames already shown, which makes it the index of the next one.
    EXPECT_TRUE(shows[s](run.device.Frames()[screens[s].afterFrame])) << s;
  }
  for (const std::size_t anyKey : {0, 1, 4}) EXPECT_TRUE(screens[anyKey].keys.empty());

  // The keys that move first, then the key line's by its words.
  const std::vector<std::string_view> reading = {"Av Pág"_cp,  "Re Pág"_cp, "Inicio",  "Fin",
                                                 "Ayuda",      "Página"_cp, "Sumario", "Marcar",
                                                 "Va a marca", "Salir"};
  EXPECT_EQ(Names(screens[3]), reading);
  // Names alone would not catch a name tied to the wrong key, so the first moving key and the
  // first and last of the key line are compared by key as well.
  EXPECT_EQ(screens[3].keys[0].key, KeyPress::Extended(scan_code::kPageDown));
  EXPECT_EQ(screens[3].keys[4].key, KeyPress('A'));
  EXPECT_EQ(screens[3].keys[9].key, kEsc);
  const std::vector<std::string_view> contents = {"\x18",      "\x19",       "Av Pág"_cp,
                                                  "Re Pág"_cp, "Intro",      "Página"_cp,
                                                  "Marcar",    "Va a marca", "Salir"};
  EXPECT_EQ(Names(screens[2]), contents);
  EXPECT_EQ(screens[2].keys[4].key, kEnter);
}

// The contents screen reached by answering N, the bookmark at page 5 and six entries: two
// batches.
struct ContentsRun : IssueRun {
  ContentsRun() : IssueRun(testing::SampleIssue(10, {1, 2, 3, 4, 6, 8}, 5)) {}
  // The space leaves the title and N turns the bookmark down, which leads to the contents; key is
  // the first one pressed there.
  RunResult Press(KeyPress key) { return Run({' ', 'N', key}); }
};

constexpr std::array<int, 16> kListRows = {5,  6,  7,  8,  9,  10, 11, 12,
                                           13, 14, 15, 16, 17, 18, 19, 20};

TEST(ContentsKeys, EveryKeyItNamesReachesItsCommand) {
  ContentsRun named;
  // Run just to collect the keys that the contents screen told the device. The list is a reference
  // into this run, so named must stay alive to the end of the test.
  named.Press(kEnter);
  ASSERT_GE(named.device.Screens().size(), 3u);
  const auto& keys = named.device.Screens()[2].keys;
  ContentsRun still;
  // No name in the list stands for x; the screen it leaves is the picture that the key expected to
  // do nothing is held against.
  still.Press('x');
  const Frame before = still.device.LastFrame();

  const auto onContents = [](const IssueRun& run) {
    return IssueRun::OnContents(run.device.LastFrame());
  };
  // Some checks capture onContents and before by reference, so both must stand above the table.
  // The up arrow and Re Pág both stay on the contents and are told apart by the beep: one for the
  // arrow, none for Re Pág.
  const std::vector<std::pair<std::string_view, Effect>> effects = {
      {"\x18",
       {"a beep at the first batch",
        [&](const IssueRun& run, const RunResult&) {
          return onContents(run) && run.device.Beeps().size() == 1;
        }}},
      {"\x19",
       {"the second batch",
        [](const IssueRun& run, const RunResult&) {
          const Frame& shown = run.device.LastFrame();
          return std::any_of(kListRows.begin(), kListRows.end(),
                             [&](int r) { return RowHolds(shown, r, "Seccion 5"); });
        }}},
      {"Av Pág"_cp, OnPage("page 1", "1")},
      {"Re Pág"_cp,
       {"nothing",
        [&](const IssueRun& run, const RunResult&) {
          return run.device.LastFrame() == before && run.device.Beeps().empty();
        }}},
      {"Intro", OnPage("page 1", "1")},
      {"Página"_cp,
       {"the go-to field",
        [](const IssueRun& run, const RunResult&) {
          return RowText(run.device.LastFrame(), 24, 5, 15) == "Ir a Pagina";
        }}},
      {"Marcar",
       {"the bookmark taken away",
        [](const IssueRun& run, const RunResult&) { return run.state.markedPage == 0; }}},
      {"Va a marca", OnPage("the marked page", "5")},
      {"Salir", {"the end", Left}},
  };
  // Equal counts here, and a case found for each name below: a key added to the screen without a
  // case fails.
  ASSERT_EQ(keys.size(), effects.size());
  for (const auto& key : keys) {
    const auto effect = std::find_if(effects.begin(), effects.end(),
                                     [&](const auto& e) { return e.first == key.name; });
    ASSERT_NE(effect, effects.end()) << "no case for " << Cp437ToUtf8(key.name);
    // A new run each time, since Marcar takes away the bookmark that Va a marca needs.
    ContentsRun run;
    const RunResult result = run.Press(key.key);
    EXPECT_TRUE(effect->second.done(run, result))
        << Cp437ToUtf8(key.name) << ": " << effect->second.what;
  }
}

}  // namespace
}  // namespace lector
