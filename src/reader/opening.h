// The title screen: the name and frames spreading out around it.
#pragma once

#include "reader/startup.h"
#include "platform/console.h"

namespace lector {

void PlayOpening(Console& console, const ReaderState& state);

}  // namespace lector
