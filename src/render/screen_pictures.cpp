#include "render/screen_pictures.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace lector::render {
namespace {

constexpr int kCells = kScreenColumns * kScreenRows;

// The cursor's cell index, or -1 where no cursor shows.
int CursorCell(const Frame& frame) {
  if (!CursorOnScreen(frame)) return -1;
  return (frame.cursorRow - 1) * kScreenColumns + frame.cursorColumn - 1;
}

// The smallest box that holds the cells marked.
PixelBox BoxOf(const std::array<bool, kCells>& marked) {
  int left = kScreenColumns, top = kScreenRows, right = -1, bottom = -1;
  for (int i = 0; i < kCells; ++i) {
    if (!marked[i]) continue;
    const int column = i % kScreenColumns, row = i / kScreenColumns;
    left = std::min(left, column);
    right = std::max(right, column);
    top = std::min(top, row);
    bottom = std::max(bottom, row);
  }
  if (right < 0) return {};
  return {left * kCellWidth, top * kCellHeight, (right + 1) * kCellWidth,
          (bottom + 1) * kCellHeight};
}

}  // namespace

ScreenPictures::ScreenPictures() {
  hiddenStale_.fill(true);
  const std::size_t bytes = static_cast<std::size_t>(kImageWidth) * kImageHeight * 4;
  shown_.rgba.resize(bytes);
  hidden_.rgba.resize(bytes);
}

PixelBox ScreenPictures::Show(const Frame& frame) {
  std::array<bool, kCells> changed{};
  const int cursor = CursorCell(frame);
  if (!last_) {
    changed.fill(true);
  } else {
    for (int i = 0; i < kCells; ++i) changed[i] = frame.cells[i] != last_->cells[i];
    // A cursor that moves, changes shape or goes: its old cell is drawn again without it.
    const int lastCursor = CursorCell(*last_);
    if (lastCursor != cursor || last_->cursorShape != frame.cursorShape) {
      if (lastCursor >= 0) changed[lastCursor] = true;
      if (cursor >= 0) changed[cursor] = true;
    }
  }
  std::array<bool, kCells> blinking{};
  for (int i = 0; i < kCells; ++i) {
    blinking[i] = LookOf(frame.cells[i].attribute, false).blink;
    if (!changed[i]) continue;
    DrawCell(shown_, i % kScreenColumns + 1, i / kScreenColumns + 1, frame.cells[i], {});
    hiddenStale_[i] = true;
  }
  if (cursor >= 0) {
    blinking[cursor] = true;
    if (changed[cursor]) DrawCursor(shown_, frame, {});
  }
  // Most screens blink nothing, and then nobody looks at the dark phase: it is brought up to
  // date only when something blinks, which halves the drawing of a page turn.
  if (std::find(blinking.begin(), blinking.end(), true) != blinking.end()) {
    for (int i = 0; i < kCells; ++i) {
      if (!hiddenStale_[i]) continue;
      DrawCell(hidden_, i % kScreenColumns + 1, i / kScreenColumns + 1, frame.cells[i],
               {.blinkHidden = true});
      hiddenStale_[i] = false;
    }
  }
  blinking_ = BoxOf(blinking);
  last_ = frame;
  return BoxOf(changed);
}

}  // namespace lector::render
