#include "reader/contents_screen.h"

#include <string>

#include "console/cp437.h"
#include "reader/leave.h"
#include "reader/page_field.h"
#include "reader/page_view.h"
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

void DrawContentsFrame(Console& console) {
  PaintScreen(console, " SUMARIO GENERAL DE CONTENIDOS", "");
  WriteAt(console, 5, 25,
          "P:Página    M:Marcar    V:Va a marca    Esc:Salir    Av pag:Primera página"_cp,
          TextStyle::kBar);
  DrawBox(console, 12, 3, 69, 23, false);
  WriteAt(console, 12, 21, Separator(), TextStyle::kAsIs);

  // The arrows are black on the bar's grey, the words in the bar colours.
  console.MoveCursor(17, 22);
  SetBarColours(console);
  console.SetForeground(0);
  console.WriteText("\x18");  // ↑
  SetBarColours(console);
  console.WriteText(" ENTRADAS ANTERIORES ");
  console.MoveCursor(43, 22);
  SetBarColours(console);
  console.WriteText(" ENTRADAS SIGUIENTES ");
  SetBarColours(console);
  console.SetForeground(0);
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
    console.SetForeground(2);
    console.WriteLine(entry.description.Text());
  }
}

// The go-to field on row 24; true when a page of the issue was chosen.
bool GoToPage(Console& console, ReaderState& state) {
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

// The key after a 0: Up and Down scroll by a batch (a beep at either end), PgDn starts
// reading at page 1. True when the screen ends.
bool ExtendedKey(Console& console, ReaderState& state, int16_t paddedCount, int16_t& firstShown,
                 bool& redraw) {
  switch (console.ReadKeyCode()) {
    case scan_code::kUp:
      if (firstShown > 1) {
        firstShown = static_cast<int16_t>(firstShown - kBatchSize);
        redraw = true;
      } else {
        Beep(console);
      }
      return false;
    case scan_code::kDown:
      if (firstShown + 3 < paddedCount) {
        firstShown = static_cast<int16_t>(firstShown + kBatchSize);
        redraw = true;
      } else {
        Beep(console);
      }
      return false;
    case scan_code::kPageDown:
      state.currentPage = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

void ShowContents(Console& console, ReaderState& state) {
  // Not reset on the way out by an exception: a preview's rerun reads where the reader was.
  state.onContents = true;
  DrawContentsFrame(console);
  SetListWindow(console);
  const int16_t paddedCount = PadToBatch(state);
  int16_t firstShown = 1;
  bool redraw = true;
  bool finished = false;

  while (!finished) {
    if (redraw) WriteBatch(console, state, firstShown);
    const uint8_t key = console.ReadKeyCode();
    redraw = false;
    switch (key) {
      case 'P':
      case 'p':
        finished = GoToPage(console, state);
        break;
      case 0:
        finished = ExtendedKey(console, state, paddedCount, firstShown, redraw);
        break;
      case key_code::kEnter:
        state.currentPage = 1;
        finished = true;
        break;
      case key_code::kEsc:
        // Does not return; its messages go into the list window, which is still active.
        LeaveReader(console, state);
      case 'V':
      case 'v':
        if (state.markedPage == 0) {
          Beep(console);
        } else {
          // Not checked against the page count: the page display's read judges it.
          state.currentPage = state.markedPage;
          finished = true;
        }
        break;
      case 'M':
      case 'm':
        state.markedPage = 0;
        break;
      default:
        break;
    }
  }

  state.onContents = false;
  console.SetWindow(1, 1, 80, 25);
  DrawReadingFrame(console);
}

}  // namespace lector
