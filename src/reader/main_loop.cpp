#include "reader/main_loop.h"

#include <algorithm>
#include <string>

#include "console/cp437.h"
#include "files/program_end.h"
#include "reader/contents_screen.h"
#include "reader/help_panel.h"
#include "reader/leave.h"
#include "reader/opening.h"
#include "reader/page_field.h"
#include "reader/page_view.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

void NextPage(Console& console, ReaderState& state) {
  // Counted in int so that the last int16 page does not wrap to a negative one.
  if (state.currentPage + 1 <= state.pageCount) {
    ++state.currentPage;
    ShowPage(console, state, state.currentPage);
  } else {
    Beep(console);
  }
}

void PreviousPage(Console& console, ReaderState& state) {
  --state.currentPage;
  if (state.currentPage < 1) ShowContents(console, state);
  ShowPage(console, state, state.currentPage);
}

void GoToPage(Console& console, ReaderState& state) {
  WriteAt(console, 16, 24, "Ir a Pagina ", TextStyle::kBar);
  const int16_t number = ReadPageNumber(console, state, 29, 24, 4);
  if (number >= 1 && number <= state.pageCount) {
    if (number != state.currentPage) {
      state.currentPage = number;
      ShowPage(console, state, state.currentPage);
    }
  } else {
    Beep(console);
  }
  console.MoveCursor(1, 24);
  SetNormalColours(console);
  console.ClearLineEnd();
}

void Mark(Console& console, ReaderState& state) {
  WriteAt(console, 78, 25, "*", TextStyle::kAsIs);
  state.markedPage = state.currentPage;
}

void GoToMark(Console& console, ReaderState& state) {
  if (state.markedPage != 0) state.currentPage = state.markedPage;
  ShowPage(console, state, state.currentPage);
}

// A key without a character arrives as 0, which does nothing, then as its scan code, which
// acts as the character with that code: Page Down (81) as Q, Del (83) as S, and so on.
void CarryOut(Console& console, ReaderState& state, uint8_t code) {
  switch (code) {
    case 'S':
    case 's':
      ShowContents(console, state);
      ShowPage(console, state, state.currentPage);
      break;
    case key_code::kEnter:
    case 'Q':
      NextPage(console, state);
      break;
    case 'I':
      PreviousPage(console, state);
      break;
    case 'P':
    case 'p':
      GoToPage(console, state);
      break;
    case 'O':
      state.currentPage = state.pageCount;
      ShowPage(console, state, state.currentPage);
      break;
    case 'G':
      state.currentPage = 1;
      ShowPage(console, state, state.currentPage);
      break;
    case 'M':
    case 'm':
      Mark(console, state);
      break;
    case 'V':
    case 'v':
      GoToMark(console, state);
      break;
    case 'A':
    case 'a':
      ShowHelp(console);
      ShowPage(console, state, state.currentPage);
      break;
    default:
      break;
  }
}

void RunCommandLoop(Console& console, ReaderState& state) {
  do {
    state.lastKey = console.ReadKeyCode();
    CarryOut(console, state, state.lastKey);
  } while (state.lastKey != key_code::kEsc);
}

}  // namespace

void AskForMark(Console& console, ReaderState& state) {
  console.ClearWindow();
  ShowCursor(console);
  console.SetForeground(10);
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
  LeaveReader(console, state);
}

}  // namespace lector
