#include "unpack_command.h"

#include <iostream>

#include "check_command.h"
#include "cli_text.h"
#include "data/issue_export.h"
#include "data/issue_folder.h"
#include "data/issue_unpack.h"
#include "output_check.h"

namespace lector::zine {
namespace {

// Writes the text whole to the file, or to standard output (no path, or "-"); false with a
// message on failure.
bool WriteOutput(const std::string& command, const std::string& path, const std::string& text) {
  const std::string error = WriteWholeFile(path.empty() ? "-" : path, text);
  if (error.empty()) return true;
  std::cerr << "zine " << command << ": cannot write " << error << "\n";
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

}  // namespace

int RunUnpack(const UnpackOptions& options) {
  if (RefusedOutput("unpack", options)) return 1;
  const std::string folder = FolderShown(options.folder);
  const LoadedIssue loaded = LoadIssueFolder(options.folder);
  const bool sound = ReportErrors(folder, loaded.Check());
  const UnpackedIssue unpacked = UnpackIssue(loaded.Bytes());
  for (const std::string& lost : unpacked.lost) {
    std::cerr << "zine unpack: not carried over: " << folder << "/" << lost << "\n";
  }
  const bool written = WriteOutput("unpack", options.output, unpacked.source);
  return sound && written ? 0 : 1;
}

int RunExportText(const UnpackOptions& options) {
  if (RefusedOutput("export text", options)) return 1;
  const std::string folder = FolderShown(options.folder);
  const LoadedIssue loaded = LoadIssueFolder(options.folder);
  const bool sound = ReportErrors(folder, loaded.Check());
  const bool written = WriteOutput("export text", options.output, ExportText(loaded.Bytes()));
  return sound && written ? 0 : 1;
}

}  // namespace lector::zine
