/*
 * Checks KeyNamed against one table that pairs key names with the key press expected for each, or
 * with nothing where the name must be refused.
 */
#include "terminal/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lector {
namespace {

struct NameCase {
  std::string name;
  // Empty when KeyNamed must give no key; a bare character or number stands for a plain key code,
  // KeyPress::Extended for a scan code.
  std::optional<KeyPress> key;
};

TEST(KeyNamedTest, GivesThePcKeyForEachName) {
  // Names are case-sensitive (PgDn is known, Pgdn is not), yet M-s and M-S both give scan code 31.
  // C- with a letter gives its place in the alphabet, so C-z is 26. In M-- the second hyphen is
  // the key itself.
  const std::vector<NameCase> cases = {
      {"x", 'x'},
      {"1", '1'},
      {"Enter", 13},
      {"Escape", 27},
      {"Esc", 27},
      {"BSpace", 8},
      {"Space", ' '},
      {"Down", KeyPress::Extended(scan_code::kDown)},
      {"NPage", KeyPress::Extended(scan_code::kPageDown)},
      {"PgDn", KeyPress::Extended(scan_code::kPageDown)},
      {"PgUp", KeyPress::Extended(scan_code::kPageUp)},
      {"Home", KeyPress::Extended(scan_code::kHome)},
      {"F1", KeyPress::Extended(scan_code::kF1)},
      {"F10", KeyPress::Extended(scan_code::kF10)},
      {"F12", KeyPress::Extended(134)},
      {"S-F3", KeyPress::Extended(86)},
      {"C-F4", KeyPress::Extended(97)},
      {"M-F9", KeyPress::Extended(112)},
      {"C-c", 3},
      {"C-z", 26},
      {"M-q", KeyPress::Extended(16)},
      {"M-s", KeyPress::Extended(31)},
      {"M-m", KeyPress::Extended(50)},
      {"M-1", KeyPress::Extended(120)},
      {"M-0", KeyPress::Extended(129)},
      {"C-PPage", KeyPress::Extended(132)},
      {"C-Home", KeyPress::Extended(119)},
      {"M-Up", KeyPress::Extended(152)},
      {"S-F11", KeyPress::Extended(135)},
      {"M-S", KeyPress::Extended(31)},
      {"M--", KeyPress::Extended(130)},
      {"", std::nullopt},
      {"Pgdn", std::nullopt},
      {"F0", std::nullopt},
      {"F11x", std::nullopt},
      {"F13", std::nullopt},
      {"X-F1", std::nullopt},
      {"C-1", std::nullopt},
      {"S-x", std::nullopt},
  };
  // EXPECT_EQ lets the remaining names run after a mismatch, and the brackets keep the empty name
  // visible in the message.
  for (const NameCase& c : cases) EXPECT_EQ(KeyNamed(c.name), c.key) << "[" << c.name << "]";
}

}  // namespace
}  // namespace lector
