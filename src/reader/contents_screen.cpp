#include "reader/contents_screen.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "reader/leave.h"
#include "reader/page_field.h"
#include "reader/page_view.h"
#include "reader/screen_keys.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace lector::literals;

constexpr int16_t kBatchSize = 4;

// The list window inside the box, above the rule.
constexpr uint8_t kListLeft = 15, kListTop = 5, kListRight = 67, kListBottom = 20;
constexpr uint8_t kListRows = kListBottom - kListTop + 1;

void SetListWindow(Console& console) {
  console.SetWindow(kListLeft, kListTop, kListRight, kListBottom);
}

std::string Separator() {
  std::string rule = "\xC7";  // ╟
  rule.append(56, '\xC4');    // ─
  rule += '\xB6';             // ╢
  return rule;
}

// What the screen's keys act on; a command gives true when the screen ends.
struct ContentsView {
  ReaderState& state;
  int16_t paddedCount;
  int16_t firstShown = 1;
  bool redraw = true;
};

using ContentsKey = KeyRow<bool (*)(Console&, ContentsView&)>;

// The go-to field on row 24; true when a page of the issue was chosen.
bool GoToPage(Console& console, ContentsView& view) {
  ReaderState& state = view.state;
  console.SetWindow(1, 1, 80, 25);
  WriteAt(console, 5, 24, "Ir a Pagina ", TextStyle::kBar);
  const int16_t number = ReadPageNumber(console, state, 18, 24, 4);
  const bool chosen = number > 0 && number < state.pageCount + 1;
  if (chosen) {
    state.currentPage = number;
  } else {
    Beep(console);
  }
  console.MoveCursor(1, 24);
  SetNormalColours(console);
  console.ClearLineEnd();
  SetListWindow(console);
  // The next batch then rolls in from the bottom like every other, not over the old one.
  if (!chosen) console.MoveCursor(1, kListRows);
  return chosen;
}

// Up and Down scroll by a batch, with a beep at either end.
bool EarlierEntries(Console& console, ContentsView& view) {
  if (view.firstShown > 1) {
    view.firstShown = static_cast<int16_t>(view.firstShown - kBatchSize);
    view.redraw = true;
  } else {
    Beep(console);
  }
  return false;
}

bool LaterEntries(Console& console, ContentsView& view) {
  if (view.firstShown + 3 < view.paddedCount) {
    view.firstShown = static_cast<int16_t>(view.firstShown + kBatchSize);
    view.redraw = true;
  } else {
    Beep(console);
  }
  return false;
}

bool StartReading(Console& /*console*/, ContentsView& view) {
  view.state.currentPage = 1;
  return true;
}

bool GoToMark(Console& console, ContentsView& view) {
  if (view.state.markedPage == 0) {
    Beep(console);
    return false;
  }
  // Not checked against the page count: the page display's read judges it.
  view.state.currentPage = view.state.markedPage;
  return true;
}

// "M:Marcar" here takes the bookmark away.
bool ClearMark(Console& /*console*/, ContentsView& view) {
  view.state.markedPage = 0;
  return false;
}

// Does not return; its messages go into the list window, which is still active.
bool Leave(Console& console, ContentsView& view) {
  LeaveReader(console, view.state);
}

// Page Up does nothing here, as on the PC; it is named beside Page Down all the same.
bool StayPut(Console& /*console*/, ContentsView& /*view*/) {
  return false;
}

// In the key line's order; the keys without an item follow.
constexpr std::array<ContentsKey, 9> kContentsKeys = {{
    {.key = 'P', .command = GoToPage, .keyLine = "P:Página"_cp},
    {.key = 'M', .command = ClearMark, .keyLine = "M:Marcar"},
    {.key = 'V', .command = GoToMark, .keyLine = "V:Va a marca"},
    {.key = key_code::kEsc, .command = Leave, .keyLine = "Esc:Salir"},
    {.key = KeyPress::Extended(scan_code::kPageDown),
     .command = StartReading,
     .keyLine = "Av pag:Primera página"_cp,
     .name = "Av Pág"_cp},
    {.key = KeyPress::Extended(scan_code::kUp), .command = EarlierEntries, .name = "\x18"},  // ↑
    {.key = KeyPress::Extended(scan_code::kDown), .command = LaterEntries, .name = "\x19"},  // ↓
    {.key = KeyPress::Extended(scan_code::kPageUp), .command = StayPut, .name = "Re Pág"_cp},
    {.key = key_code::kEnter, .command = StartReading, .name = "Intro"},
}};

std::span<const ScreenKey> ContentsScreenKeys() {
  static const std::vector<ScreenKey> keys = screen_keys::NamedKeys(kContentsKeys);
  return keys;
}

void DrawContentsFrame(Console& console) {
  PaintScreen(console, " SUMARIO GENERAL DE CONTENIDOS", "");
  WriteAt(console, 5, 25, screen_keys::KeyLine(kContentsKeys, 4), TextStyle::kBar);
  DrawBox(console, 12, 3, 69, 23, false);
  WriteAt(console, 12, 21, Separator(), TextStyle::kAsIs);

  // The arrows are black on the bar's grey, the words in the bar colours.
  console.MoveCursor(17, 22);
  SetBarColours(console);
  console.SetForeground(pc_colour::kBlack);
  console.WriteText("\x18");  // ↑
  SetBarColours(console);
  console.WriteText(" ENTRADAS ANTERIORES ");
  console.MoveCursor(43, 22);
  SetBarColours(console);
  console.WriteText(" ENTRADAS SIGUIENTES ");
  SetBarColours(console);
  console.SetForeground(pc_colour::kBlack);
  console.WriteText("\x19");  // ↓
}

// Rows past the entries up to the next multiple of four show as empty lines.
int16_t PadToBatch(ReaderState& state) {
  int16_t paddedCount = state.entryCount;
  while (paddedCount % kBatchSize != 0) {
    ++paddedCount;
    ContentsEntry& filler = state.Entry(paddedCount);
    filler.title.Assign("");
    filler.author.Assign("");
    filler.description.Assign("");
    filler.startPage = -1;
  }
  return paddedCount;
}

// Only line ends move through the window, so a batch rolls in from the bottom over the last.
void WriteBatch(Console& console, ReaderState& state, int16_t firstShown) {
  for (int16_t i = firstShown; i < firstShown + kBatchSize; ++i) {
    const ContentsEntry& entry = state.Entry(i);
    const bool numbered = entry.startPage > 0;
    console.WriteLine("");
    SetHighlightColours(console);
    if (numbered) {
      console.WriteText("Página "_cp);
      console.WriteText(std::to_string(entry.startPage));
    }
    SetNormalColours(console);
    if (numbered) console.WriteText(".- ");
    console.WriteLine(entry.title.Text());
    if (numbered) console.WriteText("por ");
    console.WriteLine(entry.author.Text());
    console.SetForeground(pc_colour::kGreen);
    console.WriteLine(entry.description.Text());
  }
}

}  // namespace

void ShowContents(Console& console, ReaderState& state) {
  console.ShowingScreen(ScreenId::kContents, ContentsScreenKeys());
  // Not reset on the way out by an exception: a preview's rerun reads where the reader was.
  state.onContents = true;
  DrawContentsFrame(console);
  SetListWindow(console);
  ContentsView view{.state = state, .paddedCount = PadToBatch(state)};
  bool finished = false;
  while (!finished) {
    if (view.redraw) WriteBatch(console, state, view.firstShown);
    view.redraw = false;
    const uint8_t code = console.ReadKeyCode();
    const KeyPress key = code == 0 ? KeyPress::Extended(console.ReadKeyCode()) : KeyPress(code);
    if (const ContentsKey* row = screen_keys::RowOfKey(kContentsKeys, key)) {
      finished = row->command(console, view);
    }
  }

  state.onContents = false;
  console.SetWindow(1, 1, 80, 25);
  DrawReadingFrame(console);
}

}  // namespace lector
