#include "check_command.h"

#include <iostream>
#include <memory>

#include "cli_text.h"
#include "console/cp437.h"
#include "console/hex.h"
#include "data/issue_folder.h"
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

int RunCheck(const FoldersOptions& options) {
  bool anyError = false;
  JsonWriter json;
  json.BeginObject().Key("folders").BeginArray();
  for (const std::string& given : options.folders) {
    const std::string folder = FolderShown(given);
    const CheckReport report = CheckIssueFolder(given);
    anyError = anyError || report.HasErrors();
    if (options.json) {
      JsonFolder(json, folder, report);
      continue;
    }
    std::cout << FindingLines(folder, report) << Shown(folder) << ": "
              << Counted(report.pages, "page", "pages") << ", "
              << Counted(report.entries, "entry", "entries") << ": " << CountsText(report) << "\n";
  }
  if (options.json) std::cout << json.EndArray().EndObject().Take() << "\n";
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
