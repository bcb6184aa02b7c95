// zine check over any three files: never a crash, and the counts add up to what is listed and
// what is only counted; unpack and export read the same files without a crash.
//
// Input (fuzz_support.h): PANTALLA.DAT, titulos.DAT and VARIAS.DAT, then a piece whose first byte
// says by its bits 0, 1 and 2 that one of them is missing. Seeds: make_corpus.sh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/issue_check.h"
#include "data/issue_export.h"
#include "data/issue_unpack.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto pieces = lector::fuzz::Pieces(data, size, 4);
  const uint8_t missing = pieces[3].empty() ? 0 : static_cast<uint8_t>(pieces[3][0]);
  std::vector<uint8_t> files[3];
  const std::vector<uint8_t>* given[3] = {};
  for (int k = 0; k < 3; ++k) {
    files[k].assign(pieces[k].begin(), pieces[k].end());
    if ((missing & (1 << k)) == 0) given[k] = &files[k];
  }
  const lector::IssueBytes issue{given[0], given[1], given[2]};

  const lector::CheckReport report = lector::CheckIssueBytes(issue);
  long counted = static_cast<long>(report.findings.size());
  for (const auto& [key, kind] : report.omitted) counted += kind.count;
  lector::fuzz::Check(counted == report.errors + report.warnings,
                      "the findings counted are the findings listed and omitted");
  lector::UnpackIssue(issue);
  lector::ExportText(issue);
  return 0;
}
