// The title screen: the name and frames spreading out around it.
#pragma once

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

void PlayOpening(Console& console, const ReaderState& state);

}  // namespace lector
