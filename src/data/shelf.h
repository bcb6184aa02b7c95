// A shelf: a folder whose folders each hold an issue. The reader's chooser and zine's shelf
// commands find its issues and order them alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lector {

// The letter a byte of code page 437 sorts and searches as: ASCII letters in lower case, the
// accented letters as their bare lower-case letter (é as e, Ñ as n); every other byte as itself.
uint8_t FoldedLetter(uint8_t byte);

// Whether a comes before b as a person sorts names: runs of digits by their value, letters by
// FoldedLetter; names that fold alike fall back to their bytes, so the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

struct ShelfIssue {
  // Its folder; for an issue in an archive or image, the file's path and the folder inside.
  std::filesystem::path folder;
  std::string name;  // the issue's name from VARIAS.DAT (code page 437); empty where unreadable
  int16_t pageCount = 0;               // the page count VARIAS.DAT gives; 0 where unreadable
  std::filesystem::path packedFile{};  // the archive or image it is in; empty for a folder
  std::string inside{};                // the folder inside that, "" for its root
  // What it is listed and sorted by: the issue's name, else the folder's.
  std::string Title() const;
};

// Whether the folder holds any file of an issue (in any case of its name).
bool HoldsIssue(const std::filesystem::path& folder);

// The issue in the folder as the head of its VARIAS.DAT gives it, read once: its name and page
// count, empty and 0 where the file is missing, unreadable or shorter than its record.
ShelfIssue ShelfIssueAt(const std::filesystem::path& folder);
// Its name alone.
std::string IssueNameIn(const std::filesystem::path& folder);

// The issues in the folders directly inside the shelf and in its archives and images (hidden
// ones left out), by NaturalLess of their titles, then of their folders. A shelf that cannot be
// listed sets `error`; a file that is no archive, or a damaged one, is passed over.
std::vector<ShelfIssue> ShelfIssues(const std::filesystem::path& shelf, std::error_code& error);

}  // namespace lector
