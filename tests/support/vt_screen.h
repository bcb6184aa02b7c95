// A small terminal for tests: it takes the bytes a terminal device writes (or a tmux capture)
// and keeps the cells, pens and cursor a terminal would show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lector::testing {

// A colour as the terminal was told it: kDefault, an ANSI number 0-15, or kRgb | 0xRRGGBB.
inline constexpr int kDefault = -1;
inline constexpr int kRgb = 0x1000000;

struct VtCell {
  char32_t glyph = U' ';
  int foreground = kDefault;
  int background = kDefault;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class VtScreen {
 public:
  // CSI b repeats only an ASCII character, as tmux does, or any, as xterm does.
  VtScreen(int columns, int rows, bool repeatsAnyGlyph = false);

  // Terminal output: text, CR, LF, BS, BEL, ESC 7 and ESC 8 (save and restore the cursor and
  // the pen), and the CSI sequences a screen program uses.
  // Erasing takes the pen's background (back-colour erase), as xterm and tmux do.
  void Feed(std::string_view bytes);
  // The text of `tmux capture-pane -p -e`: one line per row, each with its SGR sequences.
  void LoadCapture(std::string_view capture);

  const VtCell& At(int column, int row) const;  // 1-based
  std::string RowText(int row) const;           // UTF-8, trailing blanks kept
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursorVisible_; }
  int CursorStyle() const { return cursorStyle_; }  // DECSCUSR number, 0 the user's own
  bool Alternate() const { return alternate_; }
  int Bells() const { return bells_; }
  // Sequences this terminal did not understand; a device should send none.
  const std::vector<std::string>& Unknown() const { return unknown_; }

 private:
  void Put(char32_t glyph);
  void NextRow();
  void Csi(std::string_view parameters, char final, std::string_view whole);
  void Sgr(const std::vector<int>& values);
  void Clear();
  void EraseLine(int from, int to);  // columns, inclusive

  int columns_, rows_;
  bool repeatsAnyGlyph_;
  std::vector<VtCell> cells_;
  int column_ = 1, row_ = 1;
  bool pendingWrap_ = false;
  std::optional<char32_t> lastGlyph_;  // what CSI b repeats: only right after a character
  VtCell pen_;
  struct Saved {
    int column = 1, row = 1;
    bool pendingWrap = false;
    VtCell pen;
  } saved_;
  bool cursorVisible_ = true;
  int cursorStyle_ = 0;
  bool alternate_ = false;
  int bells_ = 0;
  std::vector<std::string> unknown_;
  std::string partial_;  // bytes of a sequence or character cut between two feeds
};

}  // namespace lector::testing
