// The files `zine shot` writes: a frame as a PNG picture, as ANSI art with a SAUCE record, or
// as plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console_device.h"
#include "render/renderer.h"

namespace lector::zine {

enum class ShotFormat { kPng, kAnsi, kTerminal, kText };

// "png", "ans", "ansi" or "txt", in any case.
std::optional<ShotFormat> FormatNamed(std::string_view name);

// 8-bit RGB, each pixel of the image as a square of scale x scale.
std::string PngBytes(const render::Image& image, int scale);

// The image at half its width and height, each pixel the mean of the four it stands for: a
// screen's picture small enough for a list of them.
render::Image HalvedImage(const render::Image& image);

// The SAUCE record's fields that the file does not fix.
struct SauceInfo {
  std::string title;  // code page 437, cut to 35 bytes
  std::string date;   // CCYYMMDD
};

// CP437 bytes with SGR colours, the 25 full rows one after another with no line break, then an
// end-of-file byte and the SAUCE record: 80 columns, 25 rows, the IBM VGA font at 9 dots a cell.
std::string AnsiArt(const Frame& frame, bool monochrome, const SauceInfo& sauce);

// The 25 rows for a terminal to show: UTF-8 with SGR colours (bright foregrounds as 90-97),
// each row ending in a reset and a line feed, so that `cat` shows the screen in the shell.
std::string TerminalArt(const Frame& frame, bool monochrome);

// The 25 rows of 80 characters, each ending in a line feed, in UTF-8.
std::string FrameText(const Frame& frame);

}  // namespace lector::zine
