#include "browser_device.h"

#include <emscripten.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace lector {
namespace {

// The page's side (page.js) is Module.lectorPage; these are its whole interface to the device.

// The frame on the page: both blink phases of the picture (the page keeps views of them, for
// they stay where they are in memory from frame to frame), the box that changed, the box in which
// the phases differ; the rows as text, for the page's text layer; and the cells and cursor for the
// page's test hook.
EM_JS(void, PaintOnPage,
      (const uint8_t* shown, const uint8_t* hidden, const int* changed, const int* blinking,
       const uint8_t* cells, int cursorColumn, int cursorRow, int startLine, int endLine,
       const char* text),
      {
        Module.lectorPage.paint(
            HEAPU8, shown, hidden, HEAP32.subarray(changed >> 2, (changed >> 2) + 4),
            HEAP32.subarray(blinking >> 2, (blinking >> 2) + 4),
            HEAPU8.subarray(cells, cells + 4000),
            {column : cursorColumn, row : cursorRow, startLine, endLine}, UTF8ToString(text));
      });

// A key as character + 256 * scan code; -2 when the page goes.
EM_ASYNC_JS(int, WaitForKeyOnPage, (), { return await Module.lectorPage.nextKey(); });

// The key the page holds now, as WaitForKeyOnPage gives it, or -1 for none.
EM_JS(int, TakeKeyOnPage, (), { return Module.lectorPage.takeKey(); });

EM_ASYNC_JS(void, SleepOnPage, (int milliseconds),
            { await Module.lectorPage.sleep(milliseconds); });

EM_JS(void, BeepOnPage, (), { Module.lectorPage.beep(); });

// The screen by its page's name, and its keys: their names (UTF-8, a line each) and PC codes.
EM_JS(void, ShowScreenOnPage, (const char* screen, const char* names, const int* codes, int count),
      {
        const words = UTF8ToString(names).split("\n");
        const keys = [];
        for (let i = 0; i < count; i++) keys.push([ words[i], HEAP32[(codes >> 2) + i] ]);
        Module.lectorPage.showScreen(UTF8ToString(screen), keys);
      });

EM_JS(void, IssueNameOnPage, (const char* name),
      { Module.lectorPage.issueName(UTF8ToString(name)); });

// By ScreenId.
constexpr std::array<const char*, 6> kScreenNames = {"title",   "question", "contents",
                                                     "reading", "help",     "shelf"};

constexpr int kNoKey = -1;
constexpr int kPageGone = -2;

}  // namespace

void NameIssueOnPage(std::string_view name) {
  IssueNameOnPage(Cp437ToUtf8(name).c_str());
}

void BrowserDevice::Present(const Frame& frame) {
  std::array<uint8_t, kScreenColumns * kScreenRows * 2> cells;
  for (std::size_t i = 0; i < frame.cells.size(); ++i) {
    cells[2 * i] = frame.cells[i].character;
    cells[2 * i + 1] = frame.cells[i].attribute;
  }
  const render::PixelBox changed = pictures_.Show(frame);
  const render::PixelBox blinking = pictures_.Blinking();
  const std::array<int, 4> changedBox = {changed.left, changed.top, changed.right, changed.bottom};
  const std::array<int, 4> blinkingBox = {blinking.left, blinking.top, blinking.right,
                                          blinking.bottom};
  // The 25 rows of 80 characters as Unicode, a line each, as `zine shot --format txt` has them.
  std::string text;
  std::string row(kScreenColumns, ' ');
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      row[c] = static_cast<char>(frame.cells[r * kScreenColumns + c].character);
    }
    if (r > 0) text += '\n';
    text += Cp437ToUtf8(row);
  }
  PaintOnPage(pictures_.Shown().rgba.data(), pictures_.Hidden().rgba.data(), changedBox.data(),
              blinkingBox.data(), cells.data(), frame.cursorColumn, frame.cursorRow,
              frame.cursorShape.startLine, frame.cursorShape.endLine, text.c_str());
}

std::optional<KeyPress> BrowserDevice::NextKey(bool wait) {
  const int code = wait ? WaitForKeyOnPage() : TakeKeyOnPage();
  if (code == kPageGone) throw PageClosed{};
  if (code == kNoKey) return std::nullopt;
  return KeyPress(static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8));
}

KeyPress BrowserDevice::ReadKey() {
  WaitForKey();
  return *std::exchange(waiting_, std::nullopt);
}

void BrowserDevice::WaitForKey() {
  if (!waiting_) waiting_ = NextKey(true);
}

bool BrowserDevice::KeyAvailable() {
  if (!waiting_) waiting_ = NextKey(false);
  return waiting_.has_value();
}

void BrowserDevice::Pause(uint16_t milliseconds) {
  SleepOnPage(milliseconds);
}

void BrowserDevice::ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) {
  std::string names;
  std::vector<int> codes;
  for (const ScreenKey& key : keys) {
    if (!codes.empty()) names += '\n';
    names += Cp437ToUtf8(key.name);
    codes.push_back(key.key.character | (key.key.scanCode << 8));
  }
  ShowScreenOnPage(kScreenNames.at(static_cast<std::size_t>(screen)), names.c_str(), codes.data(),
                   static_cast<int>(codes.size()));
}

void BrowserDevice::Beep() {
  BeepOnPage();
}

}  // namespace lector
