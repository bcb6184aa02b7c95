// The issue source compiler on any text: it answers with an issue that keeps the files'
// limits, or with errors on lines of the source; it never accepts half an issue.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/issue_source.h"
#include "fuzz/fuzz_support.h"

using lector::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const lector::CompiledIssue compiled = lector::CompileIssueSource(source);
  // A last line without its line end still counts.
  const auto lines = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
  int previousLine = 0;
  int previousColumn = 0;
  for (const lector::SourceError& error : compiled.errors) {
    Check(error.line >= 1 && error.line <= lines, "an error on a line the source lacks");
    Check(error.line >= previousLine, "errors out of line order");
    Check(error.column >= 1 && error.column <= static_cast<int>(source.size()) + 1,
          "an error at a column the line lacks");
    Check(error.line > previousLine || error.column >= previousColumn,
          "errors of a line out of column order");
    Check(!error.message.empty(), "an error without a message");
    previousLine = error.line;
    previousColumn = error.column;
  }
  if (!compiled.Ok()) return 0;

  const lector::Issue& issue = compiled.issue;
  // The escapes (`@start`, `@...-bytes`) give fields as they are, in range or not, so that any
  // issue can be unpacked: the limits below hold for sources written as text.
  const bool escaped = source.find("@start") != std::string_view::npos ||
                       source.find("-bytes") != std::string_view::npos;
  Check(!issue.pages.empty() && issue.pages.size() <= 32767, "page count out of range");
  Check(issue.record.pageCount == static_cast<int16_t>(issue.pages.size()),
        "VARIAS.DAT's page count is not the pages written");
  Check(issue.record.markedPage >= 0 && issue.record.markedPage <= issue.record.pageCount,
        "bookmark past the last page");
  Check(escaped || issue.record.issueName.length <= lector::kLineLength, "issue name too long");
  Check(issue.entries.size() <= static_cast<std::size_t>(lector::kMaxEntries), "too many entries");
  for (const lector::ContentsEntry& entry : issue.entries) {
    Check(escaped || (entry.startPage >= 1 && entry.startPage <= issue.record.pageCount),
          "an entry starts on no page");
    for (const lector::Str74* text : {&entry.title, &entry.author, &entry.description}) {
      Check(escaped || text->length <= lector::kLineLength, "contents text too long");
    }
  }
  for (const lector::PageRecord& page : issue.pages) {
    for (const lector::Str74& line : page.lines) {
      Check(escaped || line.length <= lector::kLineLength, "page line too long");
      // Bytes that the screen takes as controls never reach a page.
      for (uint8_t c : line.Text()) {
        Check(escaped || (c != 7 && c != 8 && c != 10 && c != 13), "a control byte on a page");
      }
    }
  }
  return 0;
}
