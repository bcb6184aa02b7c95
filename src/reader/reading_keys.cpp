/*
 * Binds the reading screen's keys to their commands in one table, from which the key loop, the
 * help panel and the key line all draw. A command receives the console and the shared ReaderState;
 * those that move change currentPage first and then have ShowPage draw it. Bookmark changes stay
 * in the state until the reader ends.
 */
#include "reader/reading_keys.h"

#include <array>
#include <vector>

#include "console/cp437.h"
#include "reader/contents_screen.h"
#include "reader/help_panel.h"
#include "reader/leave.h"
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
  // From page 1 this gives 0, which is no page: ShowContents then has the user choose one, so
  // currentPage is valid again before ShowPage reads it.
  --state.currentPage;
  if (state.currentPage < 1) ShowContents(console, state);
  ShowPage(console, state, state.currentPage);
}

void FirstPage(Console& console, ReaderState& state) {
  state.currentPage = 1;
  ShowPage(console, state, state.currentPage);
}

void LastPage(Console& console, ReaderState& state) {
  state.currentPage = state.pageCount;
  ShowPage(console, state, state.currentPage);
}

void GoToPage(Console& console, ReaderState& state) {
  WriteAt(console, 16, 24, "Ir a Pagina ", TextStyle::kBar);
  const int16_t number = ReadPageNumber(console, state, 29, 24, 4);
  // Both -1 (Enter on the untouched field) and 0 (an empty one) fail here and beep; the current
  // page's own number passes but draws nothing.
  if (number >= 1 && number <= state.pageCount) {
    if (number != state.currentPage) {
      state.currentPage = number;
      ShowPage(console, state, state.currentPage);
    }
  } else {
    Beep(console);
  }
  // Whatever was typed, the prompt and field are wiped from row 24, as ShowPage may not have run.
  console.MoveCursor(1, 24);
  SetNormalColours(console);
  console.ClearLineEnd();
}

void Contents(Console& console, ReaderState& state) {
  ShowContents(console, state);
  // ShowContents leaves only the frame drawn, so the page must follow.
  ShowPage(console, state, state.currentPage);
}

void Mark(Console& console, ReaderState& state) {
  // The star is written directly because the page is not redrawn; ShowPage later derives it from
  // markedPage.
  WriteAt(console, 78, 25, "*", TextStyle::kAsIs);
  state.markedPage = state.currentPage;
}

void GoToMark(Console& console, ReaderState& state) {
  if (state.markedPage != 0) state.currentPage = state.markedPage;
  ShowPage(console, state, state.currentPage);
}

void Help(Console& console, ReaderState& state) {
  ShowHelp(console);
  // Writes the page text back over the panel.
  ShowPage(console, state, state.currentPage);
}

constexpr KeyPress Extended(uint8_t scan) {
  return KeyPress::Extended(scan);
}

// Row order is visible to the user: help lines and key line items follow it. Enter has no keyLine,
// so it appears in the help only.
constexpr std::array<ReadingKey, 11> kReadingKeys = {{
    {.key = 'A', .command = Help, .help = "A: Esta ayuda.", .keyLine = "A:Ayuda"},
    {.key = 'P',
     .command = GoToPage,
     .help = "P: Salta a la página que se indique."_cp,
     .keyLine = "P:Página"_cp},
    {.key = 'S',
     .command = Contents,
     .help = "S: Va al sumario general del fanzine.",
     .keyLine = "S:Sumario"},
    {.key = 'M', .command = Mark, .help = "M: Marca la página actual."_cp, .keyLine = "M:Marcar"},
    {.key = 'V',
     .command = GoToMark,
     .help = "V: Salta a la página marcada."_cp,
     .keyLine = "V:Va a marca"},
    {.key = key_code::kEnter, .command = NextPage, .help = "Enter: Pasa a la siguiente página."_cp},
    {.key = Extended(scan_code::kHome),
     .command = FirstPage,
     .help = "Inicio (Home): Va a la primera página."_cp,
     .name = "Inicio"},
    {.key = Extended(scan_code::kEnd),
     .command = LastPage,
     .help = "Fin (End): Va a la última página."_cp,
     .name = "Fin"},
    {.key = Extended(scan_code::kPageUp),
     .command = PreviousPage,
     .help = "Re Pag: Va a la página anterior."_cp,
     .name = "Re Pág"_cp},
    {.key = Extended(scan_code::kPageDown),
     .command = NextPage,
     .help = "Av Pag: Va a la página siguiente."_cp,
     .name = "Av Pág"_cp},
    {.key = key_code::kEsc,
     .command = LeaveReader,
     .help = "Esc: Sale al DOS.",
     .keyLine = "Esc:Salir"},
}};

}  // namespace

std::span<const ReadingKey> ReadingKeys() {
  return kReadingKeys;
}

std::span<const ScreenKey> ReadingScreenKeys() {
  // Built on the first call and kept, so the returned span stays valid while the key loop asks for
  // it before every key.
  static const std::vector<ScreenKey> keys = screen_keys::NamedKeys(kReadingKeys);
  return keys;
}

}  // namespace lector
