#include "unpack_command.h"

#include <functional>
#include <iostream>

#include "check_command.h"
#include "cli_text.h"
#include "data/issue_export.h"
#include "data/issue_folder.h"
#include "data/issue_unpack.h"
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

// An output that would land on one of the issue's own files, said on standard error.
bool RefusedOutput(const std::string& command, const UnpackOptions& options) {
  if (options.output.empty()) return false;
  const std::string clash = IssueFileClash(options.output, options.folder);
  if (!clash.empty()) std::cerr << "zine " << command << ": " << clash << "\n";
  return !clash.empty();
}

// The issue's errors on standard error; true when it has none.
bool ReportErrors(const std::string& folder, const CheckReport& report) {
  std::cerr << FindingLines(folder, report, true);
  return !report.HasErrors();
}

// Runs the writing, or says which page could not be read; false then.
bool WriteIssue(const std::string& command, const std::string& folder, const std::string& path,
                const std::function<void(std::ostream&)>& write) {
  try {
    return WriteOutput(command, path, write);
  } catch (const IssueReadError& error) {
    std::cerr << "zine " << command << ": " << Shown(folder + "/" + error.what()) << "\n";
    return false;
  }
}

}  // namespace

int RunUnpack(const UnpackOptions& options) {
  if (RefusedOutput("unpack", options)) return 1;
  const std::string folder = FolderShown(options.folder);
  OpenIssue issue(options.folder);
  const bool sound = ReportErrors(folder, issue.Check());
  const ReadableIssue readable = issue.Readable();
  std::vector<std::string> lost;
  const bool written = WriteIssue("unpack", folder, options.output,
                                  [&](std::ostream& out) { lost = UnpackIssue(readable, out); });
  for (const std::string& item : lost) {
    std::cerr << "zine unpack: not carried over: " << Shown(folder + "/" + item) << "\n";
  }
  return sound && written ? 0 : 1;
}

int RunExportText(const UnpackOptions& options) {
  if (RefusedOutput("export text", options)) return 1;
  const std::string folder = FolderShown(options.folder);
  OpenIssue issue(options.folder);
  const bool sound = ReportErrors(folder, issue.Check());
  const ReadableIssue readable = issue.Readable();
  const bool written = WriteIssue("export text", folder, options.output,
                                  [&](std::ostream& out) { ExportText(readable, out); });
  return sound && written ? 0 : 1;
}

}  // namespace lector::zine
