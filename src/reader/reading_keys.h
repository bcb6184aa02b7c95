// The reading screen's keys: what each does, its help line and its item on the key line.
#pragma once

#include <span>

#include "console/console.h"
#include "reader/screen_keys.h"
#include "reader/startup.h"

namespace lector {

using ReadingKey = KeyRow<void (*)(Console&, ReaderState&)>;

// In the help panel's order; the key line has the rows with an item, in the same order.
std::span<const ReadingKey> ReadingKeys();
// The keys the reading screen tells the device of.
std::span<const ScreenKey> ReadingScreenKeys();

}  // namespace lector
