/*
 * Encodes an issue held in memory and writes it out as three files. WriteIssue has EncodeIssue
 * build all the bytes before it opens a file, then writes pages, contents and issue record in that
 * order, stopping at the first failure. An empty string means success.
 */
#include "data/issue_writer.h"

#include <fcntl.h>

#include <cstring>

#include "files/whole_file.h"

namespace lector {
namespace {

template <typename Record>
void AppendRecords(std::vector<uint8_t>& bytes, const std::vector<Record>& records) {
  for (const Record& record : records) {
    // Records go back to back with no header or gap: two pages make 2 * 1579 = 3158 bytes.
    const auto encoded = Encode(record);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
}

std::string WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const int code =
      WriteFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
  return code == 0 ? std::string() : path.string() + ": " + std::strerror(code);
}

}  // namespace

PageRecord MakePage(const std::vector<std::string>& lines) {
  PageRecord page;
  // A new Str74 holds zeros, while page lines are padded with blanks, so this must come before any
  // text is assigned.
  for (auto& line : page.lines) line.chars.fill(' ');
  for (std::size_t k = 0; k < lines.size() && k < page.lines.size(); ++k) {
    page.lines[k].Assign(lines[k]);
  }
  return page;
}

IssueFileBytes EncodeIssue(const Issue& issue) {
  IssueFileBytes files;
  AppendRecords(files.pages, issue.pages);
  AppendRecords(files.contents, issue.entries);
  AppendRecords(files.issue, std::vector<IssueRecord>{issue.record});
  return files;
}

std::string WriteIssue(const std::filesystem::path& folder, const Issue& issue) {
  const IssueFileBytes files = EncodeIssue(issue);
  std::string error = WriteBytes(folder / kPagesFileName, files.pages);
  if (error.empty()) error = WriteBytes(folder / kContentsFileName, files.contents);
  if (error.empty()) error = WriteBytes(folder / kIssueFileName, files.issue);
  return error;
}

}  // namespace lector
