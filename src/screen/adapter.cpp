/*
 * Chooses cursor shapes and text colours by the kind of display. The three colour setters go
 * through SetScheme, which, like ShowCursor, reads the console's video mode at each call, so no
 * state is kept here.
 */
#include "screen/adapter.h"

namespace lector {
namespace {

struct Scheme {
  uint8_t background;
  uint8_t foreground;
};

// Changes the attribute for later writes and draws nothing: the highlight pair gives 0x1E in
// colour, 0x0F on monochrome.
void SetScheme(Console& console, Scheme colour, Scheme monochrome) {
  const Scheme scheme = DetectAdapter(console) == AdapterKind::kMonochrome ? monochrome : colour;
  console.SetBackground(scheme.background);
  console.SetForeground(scheme.foreground);
}

}  // namespace

AdapterKind DetectAdapter(Console& console) {
  return console.VideoMode() == kMonochromeMode ? AdapterKind::kMonochrome : AdapterKind::kColour;
}

void HideCursor(Console& console) {
  console.SetCursorShape(kHiddenCursor);
}

void ShowCursor(Console& console) {
  console.SetCursorShape(DetectAdapter(console) == AdapterKind::kMonochrome ? kMonochromeCursor
                                                                            : kColourCursor);
}

// The backgrounds 15 and 9 are taken by the console as 7 and 1.
void SetBarColours(Console& console) {
  SetScheme(console, {7, 4}, {15, 0});
}
void SetHighlightColours(Console& console) {
  SetScheme(console, {9, 14}, {0, 15});
}
void SetNormalColours(Console& console) {
  SetScheme(console, {9, 15}, {0, 7});
}

}  // namespace lector
