/*
 * Plays terminal output into a grid of cells, so that a test can judge what would be on the screen
 * instead of comparing bytes. Feed cuts the stream into characters, control bytes and escape
 * sequences: characters go to Put, CSI sequences to Csi, and colours and styles from there to Sgr,
 * which changes only the pen that later characters and erases copy. Cursor, pen, pending wrap and
 * an unfinished sequence carry over from one Feed to the next. Sequences with no case here are
 * collected in unknown_ and do not throw, so a test has to look at that list.
 */
#include "support/vt_screen.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"

namespace lector::testing {

VtScreen::VtScreen(int columns, int rows, bool repeatsAnyGlyph)
    : columns_(columns),
      rows_(rows),
      repeatsAnyGlyph_(repeatsAnyGlyph),
      cells_(static_cast<std::size_t>(columns * rows)) {}

const VtCell& VtScreen::At(int column, int row) const {
  // The cells lie row after row: with 80 columns, column 3 of row 2 is index 1 * 80 + 3 - 1 = 82.
  // An index outside the whole grid makes at() throw.
  return cells_.at(static_cast<std::size_t>((row - 1) * columns_ + column - 1));
}

std::string VtScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) AppendUtf8(text, At(column, row).glyph);
  return text;
}

void VtScreen::Clear() {
  // Erased cells take the pen's background, as in xterm.
  VtCell blank;
  blank.background = pen_.background;
  std::fill(cells_.begin(), cells_.end(), blank);
}

void VtScreen::EraseLine(int from, int to) {
  // Works on the cursor's row and leaves the cursor where it is. The index is not checked here, so
  // callers pass columns already within the row.
  VtCell blank;
  blank.background = pen_.background;
  for (int column = from; column <= to; ++column) {
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column - 1)] = blank;
  }
}

void VtScreen::NextRow() {
  // A scroll would lose the top row: no device should cause one.
  if (row_ < rows_) {
    ++row_;
  } else {
    // The cells keep their places and the cursor stays on the last row, so later text overwrites
    // that row; the entry is the trace a test can find.
    unknown_.emplace_back("a scroll");
  }
}

void VtScreen::Put(char32_t glyph) {
  // A glyph in the last column leaves the cursor there, and the move to the next row waits until
  // another glyph comes: on 80 columns, a y at column 80 of row 2 followed by a z puts the z at
  // column 1 of row 3.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 1;
    NextRow();
  }
  VtCell cell = pen_;
  cell.glyph = glyph;
  cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] = cell;
  if (column_ == columns_) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
  lastGlyph_ = glyph;
}

void VtScreen::Feed(std::string_view input) {
  // Bytes held back by the last call go in front, so "\x1b[3" in one feed and "1m" in the next act
  // as one "\x1b[31m".
  std::string bytes = partial_ + std::string(input);
  partial_.clear();
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[pos]);
    // CSI b repeats only a character that comes right before it.
    if (byte < 0x20 && byte != 0x1B) lastGlyph_.reset();
    if (byte == 0x1B) {
      if (pos + 1 >= bytes.size()) {
        partial_ = bytes.substr(pos);
        return;
      }
      if (bytes[pos + 1] == '7' || bytes[pos + 1] == '8') {
        if (bytes[pos + 1] == '7') {
          saved_ = {column_, row_, pendingWrap_, pen_};
        } else {
          column_ = saved_.column, row_ = saved_.row, pendingWrap_ = saved_.pendingWrap;
          pen_ = saved_.pen;
        }
        pos += 2;
        continue;
      }
      if (bytes[pos + 1] != '[') {
        unknown_.push_back(bytes.substr(pos, 2));
        pos += 2;
        continue;
      }
      // The sequence runs up to a final byte from 0x40 to 0x7E. For "\x1b[31m" Csi gets the
      // parameters "31", the final byte m and all five bytes for its report.
      std::size_t end = pos + 2;
      while (end < bytes.size() &&
             (static_cast<uint8_t>(bytes[end]) < 0x40 || static_cast<uint8_t>(bytes[end]) > 0x7E)) {
        ++end;
      }
      if (end >= bytes.size()) {
        partial_ = bytes.substr(pos);
        return;
      }
      Csi(std::string_view(bytes).substr(pos + 2, end - pos - 2), bytes[end],
          std::string_view(bytes).substr(pos, end - pos + 1));
      pos = end + 1;
    } else if (byte == '\r') {
      column_ = 1;
      pendingWrap_ = false;
      ++pos;
    } else if (byte == '\n') {
      NextRow();
      pendingWrap_ = false;
      ++pos;
    } else if (byte == '\b') {
      if (column_ > 1) --column_;
      pendingWrap_ = false;
      ++pos;
    } else if (byte == '\a') {
      ++bells_;
      ++pos;
    } else if (byte < 0x20) {
      unknown_.push_back(std::string(1, static_cast<char>(byte)));
      ++pos;
    } else {
      const Utf8Read read = ReadUtf8(bytes, pos);
      if (read.outcome == Utf8Read::kCutShort) {
        partial_ = bytes.substr(pos);
        return;
      }
      // A terminal shows U+FFFD for bytes that are not UTF-8; no device should send them.
      if (read.outcome == Utf8Read::kInvalid) unknown_.push_back(bytes.substr(pos, read.length));
      // DecodeUtf8 moves pos past the character, so this branch has no step of its own.
      Put(DecodeUtf8(bytes, pos));
    }
  }
}

void VtScreen::LoadCapture(std::string_view capture) {
  int row = 1;
  std::size_t start = 0;
  while (start <= capture.size() && row <= rows_) {
    // After the last line find gives npos, which min cuts to the size; start then becomes size + 1
    // and the loop ends. Each line is fed without its newline and with the cursor set by hand, so
    // a full row causes no wrap.
    const std::size_t end = std::min(capture.find('\n', start), capture.size());
    row_ = row;
    column_ = 1;
    pendingWrap_ = false;
    Feed(capture.substr(start, end - start));
    ++row;
    start = end + 1;
  }
}

namespace {

// Splits at semicolons, an empty field counting as 0: "" gives {0} and "5;" gives {5, 0}. The
// result therefore has at least one value, which Csi relies on when it reads n[0].
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  values.push_back(any ? value : 0);
  return values;
}

}  // namespace

void VtScreen::Csi(std::string_view parameters, char final, std::string_view whole) {
  const bool isPrivate = !parameters.empty() && parameters[0] == '?';
  const std::vector<int> n = Numbers(isPrivate ? parameters.substr(1) : parameters);
  const int first = n[0];
  const int count = std::max(1, first);
  // Taken out before the sequence is looked at, so that a CSI sequence of whatever kind, even a
  // change of colour, ends what a later b could repeat.
  const std::optional<char32_t> last = std::exchange(lastGlyph_, std::nullopt);
  if (final == 'b' && parameters.find_first_not_of("0123456789") == std::string_view::npos) {
    // tmux ignores it after any character but ASCII.
    if (!last || (*last >= 0x80 && !repeatsAnyGlyph_)) {
      unknown_.emplace_back(whole);
      return;
    }
    for (int k = 0; k < count; ++k) Put(*last);
    lastGlyph_.reset();
    return;
  }
  if (isPrivate && (final == 'h' || final == 'l')) {
    const bool on = final == 'h';
    if (first == 25) {
      cursorVisible_ = on;
    } else if (first == 1049) {
      // Only recorded: the cells are neither swapped nor cleared.
      alternate_ = on;
    } else {
      unknown_.emplace_back(whole);
    }
    return;
  }
  // The space belongs to the sequence's end, but Feed hands over everything before the final byte,
  // so it arrives as the last parameter character.
  if (!parameters.empty() && parameters.back() == ' ' && final == 'q') {
    cursorStyle_ = first;
    return;
  }
  // A pending wrap waits through a change of pen; a move or an erase cancels it.
  if (final != 'm') pendingWrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(std::max(1, first), 1, rows_);
      // Row comes before column, and a missing one is 1: "\x1b[7H" goes to column 1 of row 7.
      column_ = std::clamp(n.size() > 1 ? std::max(1, n[1]) : 1, 1, columns_);
      break;
    case 'A':
      row_ = std::max(1, row_ - count);
      break;
    case 'B':
      row_ = std::min(rows_, row_ + count);
      break;
    case 'C':
      column_ = std::min(columns_, column_ + count);
      break;
    case 'D':
      column_ = std::max(1, column_ - count);
      break;
    case 'G':
      column_ = std::clamp(count, 1, columns_);
      break;
    case 'J':
      if (first == 2) {
        Clear();
      } else {
        unknown_.emplace_back(whole);
      }
      break;
    case 'K':
      if (first == 0) {
        EraseLine(column_, columns_);
      } else if (first == 1) {
        EraseLine(1, column_);
      } else if (first == 2) {
        EraseLine(1, columns_);
      } else {
        unknown_.emplace_back(whole);
      }
      break;
    case 'X':
      // Clipped at the row's end; the cursor stays.
      EraseLine(column_, std::min(columns_, column_ + count - 1));
      break;
    case 'm':
      Sgr(n);
      break;
    default:
      unknown_.emplace_back(whole);
  }
}

// Values apply from left to right, so "0;31;47" resets the pen before it sets both colours. The
// bright codes follow the normal eight: 93 becomes 11.
void VtScreen::Sgr(const std::vector<int>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      pen_ = VtCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 25) {
      pen_.blink = false;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.foreground = v - 30;
    } else if (v >= 90 && v <= 97) {
      pen_.foreground = v - 90 + 8;
    } else if (v == 39) {
      pen_.foreground = kDefault;
    } else if (v >= 40 && v <= 47) {
      pen_.background = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen_.background = v - 100 + 8;
    } else if (v == 49) {
      pen_.background = kDefault;
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      int colour = kDefault;
      if (values[i + 1] == 5 && i + 2 < values.size()) {
        colour = values[i + 2];
        i += 2;
      } else if (values[i + 1] == 2 && i + 4 < values.size()) {
        colour = kRgb | (values[i + 2] << 16) | (values[i + 3] << 8) | values[i + 4];
        i += 4;
      }
      (v == 38 ? pen_.foreground : pen_.background) = colour;
    } else {
      unknown_.push_back("SGR " + std::to_string(v));
    }
  }
}

}  // namespace lector::testing
