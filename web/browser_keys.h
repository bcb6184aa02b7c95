// Browser keyboard events as PC keys, the codes the terminal device gives for the same keys.
#pragma once

#include <optional>
#include <string_view>

#include "console/console_device.h"

namespace lector {

// The PC key for a keydown whose KeyboardEvent.key is `key`, with key_modifier bits held; none
// for a key the reader has no use for, which the browser keeps for itself (Tab, F3, F5, F6, F11,
// F12, Alt+Left and Right, Ctrl+Page Up, Ctrl and Alt with a character, anything with Meta).
std::optional<KeyPress> KeyFromBrowser(std::string_view key, int modifiers);

}  // namespace lector
