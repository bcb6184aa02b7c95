#include "check_command.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli_text.h"
#include "console/cp437.h"
#include "console/hex.h"
#include "data/issue_folder.h"

namespace lector::zine {

namespace {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Read read = ReadUtf8(text, pos);
    if (read.outcome != Utf8Read::kCharacter) return false;
    pos += read.length;
  }
  return true;
}

std::string JsonFolderName(const std::string& folder) {
  return JsonPath("folder", folder);
}

std::string JsonFolder(const std::string& folder, const CheckReport& report) {
  const std::string name = JsonFolderName(folder);
  std::string out = "{" + name + ",\"pages\":" + std::to_string(report.pages) +
                    ",\"entries\":" + std::to_string(report.entries) +
                    ",\"errors\":" + std::to_string(report.errors) +
                    ",\"warnings\":" + std::to_string(report.warnings) + ",\"findings\":[";
  for (std::size_t k = 0; k < report.findings.size(); ++k) {
    const Finding& f = report.findings[k];
    out += std::string(k ? "," : "") + "{" + name + ",\"file\":" + Json(f.file) +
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

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = DecodeUtf8(text, pos);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsTerminalControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

std::string JsonPath(std::string_view key, const std::string& path) {
  std::string out = Json(key) + ":" + Json(path);
  if (IsUtf8(path)) return out;
  out += "," + Json(std::string(key) + "_hex") + ":\"";
  out += HexBytes(path);
  return out + "\"";
}

std::string FolderShown(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FindingLine(const std::string& folder, const Finding& finding) {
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
    if (errorsOnly && kind.severity != Severity::kError) continue;
    lines += Shown(folder + (kind.file.empty() ? "" : "/" + kind.file) + ": " +
                   SeverityName(kind.severity) + ": " + std::to_string(kind.count) + " more like " +
                   kind.code + ", not listed") +
             "\n";
  }
  return lines;
}

namespace {

int RunCheck(const FoldersOptions& options) {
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
    std::cout << FindingLines(folder, report) << Shown(folder) << ": "
              << Counted(report.pages, "page", "pages") << ", "
              << Counted(report.entries, "entry", "entries") << ": " << CountsText(report) << "\n";
  }
  if (options.json) std::cout << "{\"folders\":[" << json << "]}\n";
  std::cout.flush();
  return anyError ? 1 : 0;
}

}  // namespace

Command AddCheckCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<FoldersOptions>(
      zine, "check",
      "Check the issue in each folder against what the reader does with its files: one line "
      "per finding, then a summary line per folder. Exit status 1 when any folder has an "
      "error.");
  command->add_option("DIR", options->folders, "the folders of the issues")->required();
  command->add_flag("--json", options->json, "print the findings as one JSON document");
  return Runs(command, options, RunCheck);
}

}  // namespace lector::zine
