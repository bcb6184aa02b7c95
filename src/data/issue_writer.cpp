#include "data/issue_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace lector {
namespace {

template <typename Record>
void AppendRecords(std::vector<uint8_t>& bytes, const std::vector<Record>& records) {
  for (const Record& record : records) {
    const auto encoded = Encode(record);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
}

std::string WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return path.string() + ": " + std::strerror(errno);
  return {};
}

}  // namespace

PageRecord MakePage(const std::vector<std::string>& lines) {
  PageRecord page;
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
