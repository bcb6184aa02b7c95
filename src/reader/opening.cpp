#include "reader/opening.h"

#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {

void PlayOpening(Console& console, const ReaderState& state) {
  HideCursor(console);
  int16_t colourIndex = 1;
  const AdapterKind kind = DetectAdapter(console);
  console.SetBackground(0);
  console.ClearWindow();

  const Str74 name = state.issueName;
  const auto n = static_cast<int16_t>(name.Text().size());
  const auto col = static_cast<int16_t>(40 - n / 2);
  console.SetForeground(15);
  console.MoveCursor(static_cast<uint8_t>(col), 12);
  console.WriteText(name.Text());

  int16_t left = static_cast<int16_t>(col - 3);
  int16_t top = 11;
  int16_t right = static_cast<int16_t>(col + n + 2);
  int16_t bottom = 13;
  do {
    // A name of 74 characters leaves no room for even the first frame.
    if (left < 1 || right > kScreenColumns) break;
    if (kind == AdapterKind::kMonochrome) {
      console.SetForeground(2);
    } else {
      colourIndex = static_cast<int16_t>((colourIndex + 1) % 15);
      console.SetForeground(static_cast<uint8_t>(colourIndex));
    }
    DrawBox(console, left, top, right, bottom, false);
    left = static_cast<int16_t>(left - 2);
    --top;
    right = static_cast<int16_t>(right + 2);
    ++bottom;
    // Names of 72 and 73 characters would ask for a negative pause, which is over a minute.
    if (left >= 0) console.Pause(static_cast<uint16_t>(left * 10));
  } while (left >= 3 && right <= 77 && top >= 3 && bottom <= 22);

  console.ReadKeyCode();
}

}  // namespace lector
