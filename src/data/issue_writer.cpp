#include "data/issue_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace lector {
namespace {

template <typename Record>
std::string WriteRecords(const std::filesystem::path& path, const std::vector<Record>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Record& record : records) {
    const auto bytes = Encode(record);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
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

std::string WriteIssue(const std::filesystem::path& folder, const Issue& issue) {
  std::string error = WriteRecords(folder / kPagesFileName, issue.pages);
  if (error.empty()) error = WriteRecords(folder / kContentsFileName, issue.entries);
  if (error.empty()) {
    error = WriteRecords(folder / kIssueFileName, std::vector<IssueRecord>{issue.record});
  }
  return error;
}

}  // namespace lector
