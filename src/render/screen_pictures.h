// The two blink phases of the screen, kept from frame to frame and drawn again only where the
// frame changed: a page turn redraws the cells it changes, not the whole 720 x 400.
#pragma once

#include <array>
#include <optional>

#include "console/console_device.h"
#include "render/renderer.h"

namespace lector::render {

// A box of pixels, right and bottom excluded; empty where right <= left.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class ScreenPictures {
 public:
  ScreenPictures();

  // Brings the pictures to the frame; the box holds every pixel that changed in Shown, and in
  // Hidden where something blinked in the frame before as well.
  PixelBox Show(const Frame& frame);

  // The frame as RenderFrame draws it: blinking text and the cursor shown.
  const Image& Shown() const { return shown_; }
  // Blinking text and the cursor hidden; kept only while something blinks (Blinking not empty).
  const Image& Hidden() const { return hidden_; }
  // Every pixel in which the two phases differ: the blinking cells and the cursor's.
  PixelBox Blinking() const { return blinking_; }

 private:
  Image shown_;
  Image hidden_;
  std::array<bool, kScreenColumns * kScreenRows> hiddenStale_{};  // cells Hidden has not drawn
  std::optional<Frame> last_;
  PixelBox blinking_;
};

}  // namespace lector::render
