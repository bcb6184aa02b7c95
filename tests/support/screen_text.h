// A frame as text, for tests that compare a whole screen: its 25 rows as the glyphs a PC
// screen shows (code page 437 as UTF-8), and its 25 rows of attributes, one letter a cell.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console_device.h"

namespace lector::testing {

// The rows' glyphs, one line each, blanks at the end of a row left out.
std::string ScreenText(const Frame& frame);

// One letter a cell. On black, the foreground as a hex digit ('7' grey, 'f' white); the
// schemes on blue and grey by name: 'N' normal, 'H' highlight, 'G' green, 'D' dark green,
// 'B' bar, 'K' black on the bar's grey. Any other attribute shows as '?'.
std::string AttributeMap(const Frame& frame);

// The frame against the expected text and attribute map, written as above; on failure,
// every row that differs, expected over actual, with a mark under the first difference.
::testing::AssertionResult ScreenIs(const Frame& frame, std::string_view text,
                                    std::string_view attributes);

}  // namespace lector::testing
