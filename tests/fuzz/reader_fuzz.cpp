// The reader on an issue and keys of the fuzzer's making; see reader_run.h for the input and
// the checks.
#include <cstddef>
#include <cstdint>

#include "fuzz/reader_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const lector::fuzz::IssueFolder folder;
  const auto input = lector::fuzz::ReaderInputFrom(lector::fuzz::Pieces(data, size, 4));
  lector::fuzz::RunReaderAndCheck(folder, input, lector::PosixSystemCalls());
  return 0;
}
