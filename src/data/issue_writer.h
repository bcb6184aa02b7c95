// Writes the three files of an issue from records in memory, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/records.h"

namespace lector {

struct Issue {
  IssueRecord record;
  std::vector<ContentsEntry> entries;
  std::vector<PageRecord> pages;
};

// The three files' bytes: PANTALLA.DAT, titulos.DAT, VARIAS.DAT.
struct IssueFileBytes {
  std::vector<uint8_t> pages;
  std::vector<uint8_t> contents;
  std::vector<uint8_t> issue;
};
IssueFileBytes EncodeIssue(const Issue& issue);

// A page whose lines are the given texts (CP437 bytes), padded with blanks.
PageRecord MakePage(const std::vector<std::string>& lines);

// Writes PANTALLA.DAT, titulos.DAT and VARIAS.DAT into the folder, which must exist. Returns
// an empty string, or what went wrong.
std::string WriteIssue(const std::filesystem::path& folder, const Issue& issue);

}  // namespace lector
