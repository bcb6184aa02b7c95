// PC keys by name, as tmux names the keys it types ("Enter", "NPage", "S-F3", "C-c", "M-s",
// "x"), with the shorter PgDn, PgUp, Esc, Backspace, Insert and Delete beside them.
#pragma once

#include <optional>
#include <string_view>

#include "console/console_device.h"

namespace lector {

std::optional<KeyPress> KeyNamed(std::string_view name);

}  // namespace lector
