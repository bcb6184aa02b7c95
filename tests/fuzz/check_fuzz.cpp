// zine check over any three files: never a crash, and the counts add up to what is listed and
// what is only counted.
//
// Input: a byte whose bits 0, 1 and 2 say that VARIAS.DAT, titulos.DAT or PANTALLA.DAT is
// missing; the sizes of VARIAS.DAT and titulos.DAT as little-endian 16-bit numbers; then their
// bytes; the rest is PANTALLA.DAT. The corpus in corpus/check/ is made from issues that zine
// build wrote.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/issue_check.h"
#include "data/issue_export.h"
#include "data/issue_unpack.h"

namespace {

uint16_t Size(const uint8_t*& data, std::size_t& size) {
  if (size < 2) return 0;
  const auto value = static_cast<uint16_t>(data[0] | (data[1] << 8));
  data += 2, size -= 2;
  return value;
}

// The next file, or nothing when it is missing.
const std::vector<uint8_t>* Take(const uint8_t*& data, std::size_t& size, bool missing,
                                 std::size_t wanted, std::vector<uint8_t>& file) {
  if (missing) return nullptr;
  const std::size_t n = wanted < size ? wanted : size;
  file.assign(data, data + n);
  data += n, size -= n;
  return &file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t missing = data[0];
  ++data, --size;
  const uint16_t issueSize = Size(data, size);
  const uint16_t contentsSize = Size(data, size);
  std::vector<uint8_t> issue, contents, pages;
  lector::IssueBytes files;
  files.issue = Take(data, size, (missing & 1) != 0, issueSize, issue);
  files.contents = Take(data, size, (missing & 2) != 0, contentsSize, contents);
  files.pages = Take(data, size, (missing & 4) != 0, size, pages);

  const lector::CheckReport report = lector::CheckIssueBytes(files);
  long counted = static_cast<long>(report.findings.size());
  for (const auto& [key, kind] : report.omitted) counted += kind.count;
  if (counted != report.errors + report.warnings) __builtin_trap();
  // What unpack and export read of a damaged issue must not crash them either.
  lector::UnpackIssue(files);
  lector::ExportText(files);
  return 0;
}
