// The console device of a web page: frames painted on the page's canvas by the renderer, keys
// from the page's keyboard events, waits that give the browser back its thread (Asyncify).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console_device.h"
#include "render/screen_pictures.h"

namespace lector {

// The page is going away (closed, reloaded, navigated from): the wait that meets it throws
// this, so that the run ends as a hang-up ends it in a terminal, the bookmark saved.
struct PageClosed {};

// Tells the page the issue's name (code page 437), for the tab's title.
void NameIssueOnPage(std::string_view name);

class BrowserDevice : public ConsoleDevice {
 public:
  void Present(const Frame& frame) override;
  KeyPress ReadKey() override;
  void WaitForKey() override;
  bool KeyAvailable() override;
  void Pause(uint16_t milliseconds) override;
  void Beep() override;
  // A VGA in its colour text mode.
  uint8_t VideoMode() override { return kColourMode; }
  // The page's bar of buttons shows the keys.
  void ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) override;

 private:
  // The next key: waited for, or only one typed already.
  std::optional<KeyPress> NextKey(bool wait);

  std::optional<KeyPress> waiting_;  // taken from the page by a look or a wait, not yet read
  render::ScreenPictures pictures_;
};

}  // namespace lector
