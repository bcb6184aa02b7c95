/*
 * Turns the display's video mode into cursor shapes and colour pairs. Each colour setter hands
 * SetScheme one pair for colour and one for monochrome, and the chosen pair stays in force on the
 * console until another is set. No answer about the display is kept here between calls.
 */
#include "screen/adapter.h"

namespace lector {
namespace {

// The braced pairs below fill these fields by position, background first, so reordering them would
// reverse the schemes.
struct Scheme {
  uint8_t background;
  uint8_t foreground;
};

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

using namespace pc_colour;

// The backgrounds white and light blue are taken by the console as light grey and blue.
void SetBarColours(Console& console) {
  SetScheme(console, {kLightGrey, kRed}, {kWhite, kBlack});
}
void SetHighlightColours(Console& console) {
  SetScheme(console, {kLightBlue, kYellow}, {kBlack, kWhite});
}
void SetNormalColours(Console& console) {
  SetScheme(console, {kLightBlue, kWhite}, {kBlack, kLightGrey});
}

}  // namespace lector
