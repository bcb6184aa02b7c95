#include "check_command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli_text.h"
#include "console/cp437.h"
#include "console/hex.h"
#include "data/issue_folder.h"
#include "data/packed_issue.h"
#include "data/shelf.h"
#include "finding_lines.h"
#include "json_writer.h"

namespace lector::zine {

namespace {

void JsonFolder(JsonWriter& json, const std::string& folder, const CheckReport& report) {
  json.BeginObject().Path("folder", folder);
  json.Key("pages").Number(report.pages).Key("entries").Number(report.entries);
  json.Key("errors").Number(report.errors).Key("warnings").Number(report.warnings);
  json.Key("findings").BeginArray();
  for (const Finding& f : report.findings) {
    json.BeginObject().Path("folder", folder).Key("file").String(f.file);
    json.Key("location").String(f.location).Key("severity").String(SeverityName(f.severity));
    json.Key("code").String(f.code).Key("message").String(f.message).EndObject();
  }
  json.EndArray().Key("omitted").BeginArray();
  for (const auto& [key, kind] : report.omitted) {
    json.BeginObject().Key("file").String(kind.file);
    json.Key("severity").String(SeverityName(kind.severity)).Key("code").String(kind.code);
    json.Key("count").Number(kind.count).EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// What a shelf's check adds up: its issues, those with errors, and all their findings' counts.
struct ShelfTotals {
  std::string folder;
  int issues = 0;
  int withErrors = 0;
  CheckReport counts;  // errors and warnings only

  void Add(const CheckReport& report) {
    ++issues;
    withErrors += report.HasErrors() ? 1 : 0;
    counts.errors += report.errors;
    counts.warnings += report.warnings;
  }
};

// The issues of a folder that holds none itself but folders that do, in the order zine shelf
// lists them; none for an issue's folder, or one that is no shelf, checked as an issue.
std::vector<ShelfIssue> ShelfIn(const std::string& folder) {
  std::error_code error;
  // An archive or image of one issue is checked as that issue; a damaged one, as an issue too.
  if (IsPackedFile(folder)) {
    std::vector<ShelfIssue> issues = PackedIssuesOrNone(folder);
    if (issues.size() == 1) issues.clear();
    return issues;
  }
  if (HoldsIssue(folder) || !fs::is_directory(folder, error)) return {};
  std::vector<ShelfIssue> issues = ShelfIssues(folder, error);
  if (error) issues.clear();
  return issues;
}

// One issue checked: its findings and summary line printed, or its object added to the JSON.
CheckReport CheckOne(const std::string& folder, bool asJson, JsonWriter& json) {
  const CheckReport report = CheckIssueFolder(folder);
  if (asJson) {
    JsonFolder(json, folder, report);
  } else {
    std::cout << FindingLines(folder, report) << Shown(folder) << ": "
              << Counted(report.pages, "page", "pages") << ", "
              << Counted(report.entries, "entry", "entries") << ": " << CountsText(report) << "\n";
  }
  return report;
}

void JsonShelf(JsonWriter& json, const ShelfTotals& shelf) {
  json.BeginObject().Path("folder", shelf.folder).Key("issues").Number(shelf.issues);
  json.Key("with_errors").Number(shelf.withErrors);
  json.Key("errors").Number(shelf.counts.errors).Key("warnings").Number(shelf.counts.warnings);
  json.EndObject();
}

int RunCheck(const FoldersOptions& options) {
  bool anyError = false;
  std::vector<ShelfTotals> shelves;
  JsonWriter json;
  json.BeginObject().Key("folders").BeginArray();
  for (const std::string& given : options.folders) {
    const std::string folder = FolderShown(given);
    const std::vector<ShelfIssue> issues = ShelfIn(folder);
    if (issues.empty()) {
      anyError = CheckOne(folder, options.json, json).HasErrors() || anyError;
      continue;
    }
    ShelfTotals& shelf = shelves.emplace_back();
    shelf.folder = folder;
    for (const ShelfIssue& issue : issues) {
      shelf.Add(CheckOne(issue.folder.string(), options.json, json));
    }
    anyError = anyError || shelf.withErrors > 0;
    if (options.json) continue;
    std::cout << Shown(folder) << ": " << Counted(shelf.issues, "issue", "issues") << ", "
              << shelf.withErrors << " with errors: " << CountsText(shelf.counts) << "\n";
  }
  if (options.json) {
    json.EndArray().Key("shelves").BeginArray();
    for (const ShelfTotals& shelf : shelves) JsonShelf(json, shelf);
    std::cout << json.EndArray().EndObject().Take() << "\n";
  }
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
