#include "reader/opening.h"

#include "data/issue_check.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {

void PlayOpening(Console& console, const ReaderState& state) {
  console.ShowingScreen(ScreenId::kTitle, {});
  HideCursor(console);
  int16_t colourIndex = 1;
  const AdapterKind kind = DetectAdapter(console);
  console.SetBackground(pc_colour::kBlack);
  console.ClearWindow();

  const Str74 name = state.issueName;
  const auto n = static_cast<int16_t>(name.Text().size());
  const auto col = static_cast<int16_t>(40 - n / 2);
  console.SetForeground(pc_colour::kWhite);
  console.MoveCursor(static_cast<uint8_t>(col), 12);
  console.WriteText(name.Text());

  for (const OpeningFrame& frame : OpeningFrameBoxes(n)) {
    if (kind == AdapterKind::kMonochrome) {
      console.SetForeground(pc_colour::kGreen);
    } else {
      // Every colour but the name's white, in turn.
      colourIndex = static_cast<int16_t>((colourIndex + 1) % pc_colour::kWhite);
      console.SetForeground(static_cast<uint8_t>(colourIndex));
    }
    DrawBox(console, static_cast<int16_t>(frame.left), static_cast<int16_t>(frame.top),
            static_cast<int16_t>(frame.right), static_cast<int16_t>(frame.bottom), false);
    // The wait grows with the room left; names of 72 and 73 characters would ask for a
    // negative one, which is over a minute.
    const int nextLeft = frame.left - 2;
    if (nextLeft >= 0) console.Pause(static_cast<uint16_t>(nextLeft * 10));
  }

  console.ReadKeyCode();
}

}  // namespace lector
