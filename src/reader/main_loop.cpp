#include "reader/main_loop.h"

#include <algorithm>
#include <string>

#include "console/cp437.h"
#include "files/program_end.h"
#include "reader/contents_screen.h"
#include "reader/opening.h"
#include "reader/page_view.h"
#include "reader/reading_keys.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

// Each code the console gives is looked up on its own: a key without a character arrives as 0,
// which no row takes, then as its scan code, which does what the character of that code does.
[[noreturn]] void RunCommandLoop(Console& console, ReaderState& state) {
  for (;;) {
    console.ShowingScreen(ScreenId::kReading, ReadingScreenKeys());
    const uint8_t code = console.ReadKeyCode();
    if (const ReadingKey* row = screen_keys::RowOfCode(ReadingKeys(), code)) {
      row->command(console, state);
    }
  }
}

}  // namespace

void AskForMark(Console& console, ReaderState& state) {
  console.ShowingScreen(ScreenId::kBookmarkQuestion, {});
  console.ClearWindow();
  ShowCursor(console);
  console.SetForeground(pc_colour::kLightGreen);
  DrawBox(console, 12, 6, 68, 10, false);
  WriteAt(console, 20, 23, "Esta publicación ha sido generada mediante"_cp, TextStyle::kHighlight);
  WriteAt(console, 20, 24, "el programa V.O.Z.I. de Tarbusko.", TextStyle::kHighlight);
  WriteAt(console, 15, 8, "¿Desea ir directamente a pagina con marca [S/N] ? "_cp,
          TextStyle::kAsIs);
  state.lastKey = console.ReadKeyCode();
  HideCursor(console);
  if (state.lastKey == 'S' || state.lastKey == 's') {
    state.currentPage = state.markedPage;
  } else {
    ShowContents(console, state);
  }
}

void RunReader(Console& console, ReaderState& state) {
  // The console starts with the break check off: Ctrl+Break and Ctrl+C only give code 3.
  console.ClearWindow();
  CheckDataFiles(console, state);
  LoadMagazine(state);
  if (state.openAtPage != 0 && state.openAtPage > state.pageCount) {
    const int pages = std::max<int>(state.pageCount, 0);
    EndProgram(2, {},
               "--page " + std::to_string(state.openAtPage) + " is past the end of the issue (" +
                   std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
  }
  if (state.skipOpening) {
    HideCursor(console);
  } else {
    PlayOpening(console, state);
  }
  SetNormalColours(console);
  if (state.openAtContents) {
    state.currentPage = 0;
    ShowContents(console, state);
  } else if (state.openAtPage != 0) {
    state.currentPage = state.openAtPage;
  } else if (state.markedPage == 0) {
    state.currentPage = 0;
    ShowContents(console, state);
  } else {
    AskForMark(console, state);
  }
  DrawReadingFrame(console);
  ShowPage(console, state, state.currentPage);
  SetNormalColours(console);
  RunCommandLoop(console, state);
}

}  // namespace lector
