#include "issue_output.h"

#include <iostream>

#include "cli_text.h"
#include "data/issue_folder.h"
#include "files.h"
#include "finding_lines.h"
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

// An output that would land on one of the issue's own files, said on standard error; true then.
bool RefusedOutput(const std::string& command, const std::string& folder,
                   const std::string& output) {
  if (output.empty()) return false;
  const std::string clash = IssueFileClash(output, folder);
  if (!clash.empty()) std::cerr << "zine " << command << ": " << Shown(clash) << "\n";
  return !clash.empty();
}

}  // namespace

int WriteIssueOut(const std::string& command, const IssueOutputOptions& options,
                  const std::function<void(const ReadableIssue&, std::ostream&)>& write) {
  if (RefusedOutput(command, options.folder, options.output)) return 1;
  const std::string folder = FolderShown(options.folder);
  OpenIssue issue(options.folder);
  const CheckReport report = issue.Check();
  std::cerr << FindingLines(folder, report, true);
  const ReadableIssue readable = issue.Readable();
  try {
    const bool written =
        WriteOutput(command, options.output, [&](std::ostream& out) { write(readable, out); });
    return written && !report.HasErrors() ? 0 : 1;
  } catch (const IssueReadError& error) {
    std::cerr << "zine " << command << ": " << Shown(folder + "/" + error.what()) << "\n";
    return 1;
  }
}

}  // namespace lector::zine
