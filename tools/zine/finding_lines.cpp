/*
 * Turns a check's report into text, a line for each finding and then one for each omitted kind,
 * with Shown applied before the newline is added.
 */
#include "finding_lines.h"

namespace lector::zine {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

// Stops at one character, so "/" stays the root rather than becoming empty; "a//" gives "a".
std::string FolderShown(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FindingLine(const std::string& folder, const Finding& finding) {
  // Without a file, the line names the folder alone: "DIR: error: ...".
  std::string line = folder + (finding.file.empty() ? "" : "/" + finding.file) + ": ";
  if (!finding.location.empty()) line += finding.location + ": ";
  return Shown(line + SeverityName(finding.severity) + ": " + finding.message) + "\n";
}

std::string FindingLines(const std::string& folder, const CheckReport& report, bool errorsOnly) {
  std::string lines;
  for (const Finding& finding : report.findings) {
    if (!errorsOnly || finding.severity == Severity::kError) lines += FindingLine(folder, finding);
  }
  for (const auto& [key, kind] : report.omitted) {
    // The same filter as above, so errors-only output counts no omitted warnings.
    if (errorsOnly && kind.severity != Severity::kError) continue;
    lines += Shown(folder + (kind.file.empty() ? "" : "/" + kind.file) + ": " +
                   SeverityName(kind.severity) + ": " + std::to_string(kind.count) + " more like " +
                   kind.code + ", not listed") +
             "\n";
  }
  return lines;
}

}  // namespace lector::zine
