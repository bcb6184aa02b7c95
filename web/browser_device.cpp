#include "browser_device.h"

#include <emscripten.h>

namespace lector {
namespace {

// The page's side (page.js) is Module.lectorPage; these are its whole interface to the device.

// Both pictures of the frame, with and without the cursor, so that the page blinks the
// cursor and the blinking text itself; and the cells and cursor for the page's test hook.
EM_JS(void, PaintOnPage,
      (const uint8_t* shown, const uint8_t* hidden, bool blinks, const uint8_t* cells,
       int cursorColumn, int cursorRow, int startLine, int endLine),
      {
        Module.lectorPage.paint(HEAPU8.subarray(shown, shown + 720 * 400 * 4),
                                HEAPU8.subarray(hidden, hidden + 720 * 400 * 4), blinks,
                                HEAPU8.subarray(cells, cells + 4000),
                                {column : cursorColumn, row : cursorRow, startLine, endLine});
      });

// A key as character + 256 * scan code, -1 when timeoutMs passed first, -2 when the page goes.
EM_ASYNC_JS(int, WaitForKeyOnPage, (int timeoutMs),
            { return await Module.lectorPage.nextKey(timeoutMs); });

EM_ASYNC_JS(void, SleepOnPage, (int milliseconds),
            { await Module.lectorPage.sleep(milliseconds); });

EM_JS(void, BeepOnPage, (), { Module.lectorPage.beep(); });

constexpr int kTimedOut = -1;
constexpr int kPageGone = -2;

bool SameFrame(const Frame& a, const Frame& b) {
  return a.cells == b.cells && a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
         a.cursorShape == b.cursorShape;
}

}  // namespace

void BrowserDevice::Present(const Frame& frame) {
  if (shown_ && SameFrame(*shown_, frame)) return;
  shown_ = frame;
  std::array<uint8_t, kScreenColumns * kScreenRows * 2> cells;
  bool blinks = frame.cursorShape.Visible();
  for (std::size_t i = 0; i < frame.cells.size(); ++i) {
    cells[2 * i] = frame.cells[i].character;
    cells[2 * i + 1] = frame.cells[i].attribute;
    blinks = blinks || (frame.cells[i].attribute & 0x80) != 0;
  }
  withCursor_ = render::RenderFrame(frame);
  // Most screens have nothing that blinks: one picture then serves both phases.
  if (blinks) {
    Frame hidden = frame;
    hidden.cursorShape = CursorShape{14, 0};
    withoutCursor_ = render::RenderFrame(hidden, {.blinkHidden = true});
  }
  const render::Image& other = blinks ? withoutCursor_ : withCursor_;
  PaintOnPage(withCursor_.rgba.data(), other.rgba.data(), blinks, cells.data(), frame.cursorColumn,
              frame.cursorRow, frame.cursorShape.startLine, frame.cursorShape.endLine);
}

std::optional<KeyPress> BrowserDevice::NextKey(int timeoutMs) {
  const int code = WaitForKeyOnPage(timeoutMs);
  if (code == kPageGone) throw PageClosed{};
  if (code == kTimedOut) return std::nullopt;
  return KeyPress(static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8));
}

KeyPress BrowserDevice::ReadKey() {
  if (waiting_) {
    const KeyPress key = *waiting_;
    waiting_.reset();
    return key;
  }
  return *NextKey(-1);
}

bool BrowserDevice::KeyAvailable() {
  if (!waiting_) waiting_ = NextKey(kAvailableWaitMs);
  return waiting_.has_value();
}

void BrowserDevice::Pause(uint16_t milliseconds) {
  SleepOnPage(milliseconds);
}

void BrowserDevice::Beep() {
  BeepOnPage();
}

}  // namespace lector
