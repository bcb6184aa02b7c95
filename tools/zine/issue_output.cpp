#include "issue_output.h"

#include <iostream>

#include "check_command.h"
#include "cli_text.h"
#include "files.h"
#include "output_check.h"

namespace lector::zine {
namespace {

// Writes what `write` puts out to the file, or to standard output (no path, or "-"), as it
// comes; false with a message on failure.
bool WriteOutput(const std::string& command, const std::string& path,
                 const std::function<void(std::ostream&)>& write) {
  const std::string error = WriteStreamed(path.empty() ? "-" : path, write);
  if (error.empty()) return true;
  std::cerr << "zine " << command << ": cannot write " << Shown(error) << "\n";
  return false;
}

}  // namespace

bool RefusedOutput(const std::string& command, const std::string& folder,
                   const std::string& output) {
  if (output.empty()) return false;
  const std::string clash = IssueFileClash(output, folder);
  if (!clash.empty()) std::cerr << "zine " << command << ": " << clash << "\n";
  return !clash.empty();
}

bool ReportErrors(const std::string& folder, const CheckReport& report) {
  std::cerr << FindingLines(folder, report, true);
  return !report.HasErrors();
}

bool WriteIssue(const std::string& command, const std::string& folder, const std::string& path,
                const std::function<void(std::ostream&)>& write) {
  try {
    return WriteOutput(command, path, write);
  } catch (const IssueReadError& error) {
    std::cerr << "zine " << command << ": " << Shown(folder + "/" + error.what()) << "\n";
    return false;
  }
}

}  // namespace lector::zine
