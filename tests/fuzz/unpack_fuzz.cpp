// zine unpack: any issue that zine check finds no error in unpacks to a source that builds into
// the same bytes.
//
// Input: a byte for the page count (1 to 8), one for the entries (0 to 100), then the bytes of
// the issue record, the entries and the pages, repeated as needed to fill them; the page count
// and the bookmark are then put right, so that every input is an issue without errors. Seeds:
// make_corpus.sh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/issue_check.h"
#include "data/issue_source.h"
#include "data/issue_unpack.h"
#include "data/issue_writer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int pages = 1 + data[0] % 8;
  const int entries = data[1] % (lector::kMaxEntries + 1);
  data += 2, size -= 2;
  std::size_t next = 0;
  const auto fill = [&](std::vector<uint8_t>& file, std::size_t bytes) {
    file.resize(bytes);
    for (uint8_t& b : file) b = size == 0 ? 0 : data[next++ % size];
  };
  lector::IssueFileBytes files;
  fill(files.issue, lector::kIssueRecordSize);
  fill(files.contents, static_cast<std::size_t>(entries) * lector::kContentsEntrySize);
  fill(files.pages, static_cast<std::size_t>(pages) * lector::kPageRecordSize);
  lector::IssueRecord record =
      lector::DecodeIssue(std::span(files.issue).first<lector::kIssueRecordSize>());
  record.pageCount = static_cast<int16_t>(pages);
  record.markedPage = static_cast<int16_t>((record.markedPage & 0x7FFF) % (pages + 1));
  const auto encoded = lector::Encode(record);
  files.issue.assign(encoded.begin(), encoded.end());

  const lector::IssueBytes view{&files.pages, &files.contents, &files.issue};
  lector::fuzz::Check(!lector::CheckIssueBytes(view).HasErrors(), "a sound issue checks clean");
  const lector::UnpackedIssue unpacked = lector::UnpackIssue(view);
  const lector::CompiledIssue compiled = lector::CompileIssueSource(unpacked.source);
  lector::fuzz::Check(compiled.Ok() && unpacked.lost.empty(), "the unpacked source builds whole");
  const lector::IssueFileBytes again = lector::EncodeIssue(compiled.issue);
  lector::fuzz::Check(
      again.pages == files.pages && again.contents == files.contents && again.issue == files.issue,
      "unpacked and built again, the same bytes");
  return 0;
}
