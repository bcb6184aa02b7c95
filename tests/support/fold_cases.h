// The table of words searched with case and accents aside, tests/data/fold_cases.tsv, which
// every fold of the searches is held to.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lector::testing {

// One row of the table.
struct FoldCase {
  std::string words;
  std::string line;  // UTF-8, every character one of code page 437
  bool found;
};

inline std::vector<FoldCase> FoldCases() {
  std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/tests/data/fold_cases.tsv");
  std::vector<FoldCase> cases;
  for (std::string row; std::getline(in, row);) {
    if (row.empty() || row.starts_with('#')) continue;
    std::istringstream columns(row);
    FoldCase c;
    std::string found, rest;
    std::getline(columns, c.words, '\t');
    std::getline(columns, c.line, '\t');
    std::getline(columns, found, '\t');
    if ((found != "yes" && found != "no") || std::getline(columns, rest)) {
      ADD_FAILURE() << "not a row of words, line and yes or no: " << row;
      continue;
    }
    c.found = found == "yes";
    cases.push_back(c);
  }
  return cases;
}

}  // namespace lector::testing
