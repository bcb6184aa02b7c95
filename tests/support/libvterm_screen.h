// libvterm as a second test terminal, written by others, so that the painter is not judged only
// by our own reading of the sequences. Loaded at run time: the tests build and run without it
// (Debian's libvterm-dev), and say so.
#pragma once

#include <memory>
#include <string_view>

#include "support/vt_screen.h"

namespace lector::testing {

class LibvtermScreen {
 public:
  // Null when libvterm is not on this system.
  static std::unique_ptr<LibvtermScreen> Open(int columns, int rows);
  ~LibvtermScreen();
  LibvtermScreen(const LibvtermScreen&) = delete;
  LibvtermScreen& operator=(const LibvtermScreen&) = delete;

  void Feed(std::string_view bytes);
  VtCell At(int column, int row) const;  // 1-based, in VtScreen's terms
  int CursorColumn() const;
  int CursorRow() const;

 private:
  struct Library;
  LibvtermScreen(const Library& library, void* terminal);
  const Library& library_;
  void* terminal_;
};

}  // namespace lector::testing
