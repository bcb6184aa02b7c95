// The one fold of case and accents: the table of cases that the web shelf's search is held to
// as well, and what the search and the sort of names take from it.
#include "data/letter_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "data/issue_search.h"
#include "support/fold_cases.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

TEST(LetterFold, TheSearchIgnoringCaseFindsWhatTheTableOfCasesSays) {
  const std::vector<testing::FoldCase> cases = testing::FoldCases();
  ASSERT_FALSE(cases.empty());
  for (const testing::FoldCase& c : cases) {
    const std::optional<std::string> line = Utf8ToCp437(c.line);
    ASSERT_TRUE(line) << c.line << " is not all code page 437";
    const auto pattern = SearchPattern::Compile(c.words, {.ignoreCase = true});
    ASSERT_TRUE(pattern) << c.words;
    EXPECT_EQ(pattern->Matches(*line), c.found) << "\"" << c.words << "\" in \"" << c.line << "\"";
  }
}

// What the search's byte tables and the sort's rely on: case and accents come off in either
// order, only below kFoldsBelow, once for all; each letter of the screen folds to a character
// the screen has, an accented one to an ASCII letter.
TEST(LetterFold, FoldsOnceInEitherOrderAndStaysOnTheScreensCharacters) {
  for (char32_t c = 0; c < 0x3000; ++c) {
    const auto code = static_cast<unsigned>(c);
    EXPECT_EQ(SmallLetter(BareLetter(c)), BareLetter(SmallLetter(c))) << std::hex << code;
    EXPECT_EQ(FoldedCharacter(FoldedCharacter(c)), FoldedCharacter(c)) << std::hex << code;
    EXPECT_TRUE(c < kFoldsBelow || FoldedCharacter(c) == c) << std::hex << code;
  }
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const char32_t glyph = kCp437Glyphs[b];
    EXPECT_TRUE(Cp437FromUnicode(SmallLetter(glyph))) << std::hex << b;
    const char32_t bare = SmallLetter(BareLetter(glyph));
    EXPECT_TRUE(bare == SmallLetter(glyph) || (bare >= 'a' && bare <= 'z')) << std::hex << b;
  }
}

}  // namespace
}  // namespace lector
