/*
 * Assigns a short text and then an overlong one to the same fixed-size string, and checks the
 * length, the text and the untouched bytes behind it.
 */
#include "data/records.h"

#include <gtest/gtest.h>

#include <string>

namespace lector {
namespace {

TEST(Str74, AssignKeepsAtMost74CharactersAndTheBytesPastTheText) {
  Str74 text;
  text.chars.fill('#');
  text.Assign("abc");
  EXPECT_EQ(text.length, 3);
  EXPECT_EQ(text.Text(), "abc");
  EXPECT_EQ(text.chars[3], '#');

  text.Assign(std::string(74, 'x') + "yz");
  EXPECT_EQ(text.length, 74);
  EXPECT_EQ(text.Text(), std::string(74, 'x'));
}

}  // namespace
}  // namespace lector
