#include "check_command.h"

#include <cstdio>
#include <iostream>

#include "cli_text.h"
#include "data/issue_folder.h"

namespace lector::zine {
namespace {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonFolder(const std::string& folder, const CheckReport& report) {
  std::string out = "{\"folder\":" + Json(folder) + ",\"pages\":" + std::to_string(report.pages) +
                    ",\"entries\":" + std::to_string(report.entries) +
                    ",\"errors\":" + std::to_string(report.errors) +
                    ",\"warnings\":" + std::to_string(report.warnings) + ",\"findings\":[";
  for (std::size_t k = 0; k < report.findings.size(); ++k) {
    const Finding& f = report.findings[k];
    out += std::string(k ? "," : "") + "{\"folder\":" + Json(folder) + ",\"file\":" + Json(f.file) +
           ",\"location\":" + Json(f.location) + ",\"severity\":\"" + SeverityName(f.severity) +
           "\",\"code\":" + Json(f.code) + ",\"message\":" + Json(f.message) + "}";
  }
  out += "],\"omitted\":[";
  bool first = true;
  for (const auto& [key, kind] : report.omitted) {
    out += std::string(first ? "" : ",") + "{\"file\":" + Json(kind.file) + ",\"severity\":\"" +
           SeverityName(kind.severity) + "\",\"code\":" + Json(kind.code) +
           ",\"count\":" + std::to_string(kind.count) + "}";
    first = false;
  }
  return out + "]}";
}

}  // namespace

std::string FolderShown(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FindingLine(const std::string& folder, const Finding& finding) {
  std::string line = folder + (finding.file.empty() ? "" : "/" + finding.file) + ": ";
  if (!finding.location.empty()) line += finding.location + ": ";
  return line + SeverityName(finding.severity) + ": " + finding.message + "\n";
}

std::string FindingLines(const std::string& folder, const CheckReport& report, bool errorsOnly) {
  std::string lines;
  for (const Finding& finding : report.findings) {
    if (!errorsOnly || finding.severity == Severity::kError) lines += FindingLine(folder, finding);
  }
  for (const auto& [key, kind] : report.omitted) {
    if (errorsOnly && kind.severity != Severity::kError) continue;
    lines += folder + (kind.file.empty() ? "" : "/" + kind.file) + ": " +
             SeverityName(kind.severity) + ": " + std::to_string(kind.count) + " more like " +
             kind.code + ", not listed\n";
  }
  return lines;
}

int RunCheck(const CheckOptions& options) {
  bool anyError = false;
  std::string json;
  for (const std::string& given : options.folders) {
    const std::string folder = FolderShown(given);
    const CheckReport report = CheckIssueFolder(given);
    anyError = anyError || report.HasErrors();
    if (options.json) {
      json += (json.empty() ? "" : ",") + JsonFolder(folder, report);
      continue;
    }
    std::cout << FindingLines(folder, report) << folder << ": "
              << Counted(report.pages, "page", "pages") << ", "
              << Counted(report.entries, "entry", "entries") << ": " << CountsText(report) << "\n";
  }
  if (options.json) std::cout << "{\"folders\":[" << json << "]}\n";
  std::cout.flush();
  return anyError ? 1 : 0;
}

}  // namespace lector::zine
