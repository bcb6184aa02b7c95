#include "files/shown_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lector {
namespace {

// What both programs print of a name: what a terminal would act on, or cannot decode, as \xHH;
// every character as it is.
TEST(ShownName, ShowsWhatATerminalWouldActOnAsHex) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"niño ☺ 🙂 a\\b", "niño ☺ 🙂 a\\b"},
      {"\x1b[2J\a\t\n\r\x7f", "\\x1b[2J\\x07\\x09\\x0a\\x0d\\x7f"},
      {"\xc2\x9bm", "\\xc2\\x9bm"},           // C1 CSI, written as UTF-8
      {"\xc2\xa0", "\xc2\xa0"},               // the first character past C1
      {"y\xff\xfez", "y\\xff\\xfez"},         // bytes no character starts with
      {"\xc0\xaf", "\\xc0\\xaf"},             // an overlong '/'
      {"\xed\xa0\x80z", "\\xed\\xa0\\x80z"},  // a surrogate
      {"x\xe2\x82", "x\\xe2\\x82"},           // cut short
      {"\xe2\x82x", "\\xe2\\x82x"},           // broken by the byte after
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text), shown) << text;
}

}  // namespace
}  // namespace lector
