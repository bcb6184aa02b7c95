// How the searches and the sort of names compare letters with case and accents aside: one table,
// over Latin-1's letters, which hold every accented letter of code page 437. zine search, the
// reader's shelf and the web shelf's search (export web writes the table into its data) fold
// alike.
#pragma once

#include <string_view>

namespace lector {

// No character from here on folds.
inline constexpr char32_t kFoldsBelow = 0x100;

// The bare letters of U+00C0 to U+00FF, '.' for what has none (× Þ ß ÷ þ).
inline constexpr std::string_view kLatin1Bare =
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUY..aaaaaaaceeeeiiiidnooooo.ouuuuy.y";

// The bare letter of an accented letter (é as e, Ð as D, æ as a), its case kept; any other
// character as itself.
constexpr char32_t BareLetter(char32_t c) {
  if (c < 0xC0 || c >= kFoldsBelow || kLatin1Bare[c - 0xC0] == '.') return c;
  return static_cast<char32_t>(kLatin1Bare[c - 0xC0]);
}

// The small letter of a capital of ASCII or Latin-1 (É as é); any other character as itself.
constexpr char32_t SmallLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

// What a search that ignores case and accents compares a character as.
constexpr char32_t FoldedCharacter(char32_t c) {
  return SmallLetter(BareLetter(c));
}

}  // namespace lector
