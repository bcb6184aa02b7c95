// The kind of display, the cursor shapes and the three colour schemes every screen uses.
#pragma once

#include "console/console.h"

namespace lector {

// A monochrome display is video mode 7; any other is a colour one.
enum class AdapterKind { kMonochrome, kColour };

inline constexpr CursorShape kHiddenCursor{14, 0};
inline constexpr CursorShape kMonochromeCursor{12, 13};
inline constexpr CursorShape kColourCursor{6, 7};

// Asked of the hardware every time, so a change of display mode takes effect at the next call.
AdapterKind DetectAdapter(Console& console);
void HideCursor(Console& console);
void ShowCursor(Console& console);

// Title and footer bars, panel frames, the page-number field.
void SetBarColours(Console& console);
// The cleared screen and highlighted texts.
void SetHighlightColours(Console& console);
// Page text and ordinary text.
void SetNormalColours(Console& console);

}  // namespace lector
