/*
 * Puts a libvterm terminal behind the cell and cursor queries of the other test terminal, so both
 * can be judged by the same checks. Open binds the library's functions once for the process,
 * creates and resets a terminal, and returns an object holding both. Feed hands bytes to that
 * terminal, and At and the cursor methods read its state afresh on each call, changing libvterm's
 * zero-based, row-first positions to one-based columns and rows. Where the header is absent at
 * build time, stubs keep callers linking and Open returns null.
 */
#include "support/libvterm_screen.h"

#if __has_include(<vterm.h>)
#include <dlfcn.h>
#include <vterm.h>
#define LECTOR_HAS_VTERM 1
#endif

namespace lector::testing {

#ifdef LECTOR_HAS_VTERM

struct LibvtermScreen::Library {
  // decltype takes the signatures from the header without using the functions, so the tests need
  // no link against libvterm.
  decltype(&vterm_new) create = nullptr;
  decltype(&vterm_free) destroy = nullptr;
  decltype(&vterm_set_utf8) setUtf8 = nullptr;
  decltype(&vterm_input_write) write = nullptr;
  decltype(&vterm_obtain_screen) screen = nullptr;
  decltype(&vterm_screen_reset) reset = nullptr;
  decltype(&vterm_screen_get_cell) cell = nullptr;
  decltype(&vterm_obtain_state) state = nullptr;
  decltype(&vterm_state_get_cursorpos) cursor = nullptr;

  static const Library* Load() {
    // The static runs this once. A failed load is remembered as well, so later calls return null
    // without trying again.
    static const Library* loaded = []() -> const Library* {
      // The handle stays open: the pointers bound below are called for as long as any screen
      // lives.
      void* handle = ::dlopen("libvterm.so.0", RTLD_NOW);
      if (handle == nullptr) return nullptr;
      static Library library;
      auto bind = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        return function != nullptr;
      };
      // The chain stops at the first symbol not found, and a partly bound table is not handed out.
      const bool all = bind(library.create, "vterm_new") && bind(library.destroy, "vterm_free") &&
                       bind(library.setUtf8, "vterm_set_utf8") &&
                       bind(library.write, "vterm_input_write") &&
                       bind(library.screen, "vterm_obtain_screen") &&
                       bind(library.reset, "vterm_screen_reset") &&
                       bind(library.cell, "vterm_screen_get_cell") &&
                       bind(library.state, "vterm_obtain_state") &&
                       bind(library.cursor, "vterm_state_get_cursorpos");
      return all ? &library : nullptr;
    }();
    return loaded;
  }
};

namespace {

// The default flags are tested first, because a default colour in libvterm also carries an indexed
// or RGB value. Red 170, green 85, blue 0 becomes kRgb | 0xAA5500.
int Colour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefault;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return kRgb | colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

}  // namespace

std::unique_ptr<LibvtermScreen> LibvtermScreen::Open(int columns, int rows) {
  const Library* library = Library::Load();
  if (library == nullptr) return nullptr;
  // libvterm takes rows before columns, the reverse of Open.
  VTerm* terminal = library->create(rows, columns);
  library->setUtf8(terminal, 1);
  // The screen layer needs a reset before its first use; 1 asks for a hard one.
  library->reset(library->screen(terminal), 1);
  return std::unique_ptr<LibvtermScreen>(new LibvtermScreen(*library, terminal));
}

LibvtermScreen::LibvtermScreen(const Library& library, void* terminal)
    : library_(library), terminal_(terminal) {}

LibvtermScreen::~LibvtermScreen() {
  library_.destroy(static_cast<VTerm*>(terminal_));
}

void LibvtermScreen::Feed(std::string_view bytes) {
  library_.write(static_cast<VTerm*>(terminal_), bytes.data(), bytes.size());
}

VtCell LibvtermScreen::At(int column, int row) const {
  VTermScreenCell cell{};
  // Column 5 of row 2 is asked for as row 1, column 4.
  library_.cell(library_.screen(static_cast<VTerm*>(terminal_)), VTermPos{row - 1, column - 1},
                &cell);
  VtCell shown;
  // A cell with nothing written has 0 for its first character and is shown as a space. Combining
  // characters after the first are left out.
  shown.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  shown.foreground = Colour(cell.fg, true);
  shown.background = Colour(cell.bg, false);
  shown.bold = cell.attrs.bold != 0;
  shown.blink = cell.attrs.blink != 0;
  shown.reverse = cell.attrs.reverse != 0;
  return shown;
}

int LibvtermScreen::CursorColumn() const {
  VTermPos position{};
  library_.cursor(library_.state(static_cast<VTerm*>(terminal_)), &position);
  return position.col + 1;
}

int LibvtermScreen::CursorRow() const {
  VTermPos position{};
  library_.cursor(library_.state(static_cast<VTerm*>(terminal_)), &position);
  return position.row + 1;
}

#else

struct LibvtermScreen::Library {};

std::unique_ptr<LibvtermScreen> LibvtermScreen::Open(int, int) {
  return nullptr;
}
LibvtermScreen::~LibvtermScreen() = default;
void LibvtermScreen::Feed(std::string_view) {}
VtCell LibvtermScreen::At(int, int) const {
  return {};
}
int LibvtermScreen::CursorColumn() const {
  return 0;
}
int LibvtermScreen::CursorRow() const {
  return 0;
}

#endif

}  // namespace lector::testing
