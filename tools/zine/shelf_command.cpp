/*
 * Lists the issues in the folders, archives or images given, with what the check of each one
 * finds. GivenIssues turns one argument into issues or a reason why not. RunShelf gathers the
 * issues of all arguments, sorts them as one list, then checks and prints them one by one. An
 * argument that cannot be used does not stop the others but decides the exit status.
 */
#include "shelf_command.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli_text.h"
#include "data/issue_folder.h"
#include "data/issue_search.h"
#include "data/packed_issue.h"
#include "finding_lines.h"
#include "json_writer.h"

namespace lector::zine {

namespace fs = std::filesystem;

namespace {

// The issues of an archive or image, or why there are none.
std::vector<ShelfIssue> PackedShelf(const fs::path& file, std::string& problem) {
  try {
    std::vector<ShelfIssue> issues = PackedIssues(file);
    if (issues.empty()) problem = "no issue in it, nor in the folders inside it";
    return issues;
  } catch (const PackedError& error) {
    // The reason without the file's name, which the caller puts first.
    const std::string reason = error.what(), named = file.string() + ": ";
    // Cut off where the message starts with it, since RunShelf prints the path itself and it would
    // show twice.
    problem = reason.starts_with(named) ? reason.substr(named.size()) : reason;
    return {};
  }
}

}  // namespace

std::vector<ShelfIssue> GivenIssues(const std::string& given, std::string& problem) {
  const fs::path folder = FolderShown(given);
  std::error_code error;
  // Asked before the test for a folder, which an archive would fail as "not a folder".
  if (IsPackedFile(folder)) return PackedShelf(folder, problem);
  if (!fs::is_directory(folder, error)) {
    problem = fs::exists(folder, error) ? "not a folder" : "no such folder";
    return {};
  }
  // An issue's own folder stands for that issue alone; folders inside it are not looked at.
  if (HoldsIssue(folder)) return {ShelfIssueAt(folder)};
  std::vector<ShelfIssue> issues = ShelfIssues(folder, error);
  // Whatever was found before the error is still returned beside the problem, so a caller can get
  // both.
  if (error) {
    problem = "cannot read the folder: " + error.message();
  } else if (issues.empty()) {
    problem = "no issue here, nor in the folders inside";
  }
  return issues;
}

namespace {

struct Listed {
  ShelfIssue issue;
  CheckReport report;
};

std::string NameShown(const ShelfIssue& issue) {
  return issue.name.empty() ? "(no name)" : ShownText(issue.name);
}

// An issue without a name gets null here, so that a program can tell it from one whose name reads
// "(no name)".
void JsonIssue(JsonWriter& json, const Listed& listed) {
  const CheckReport& report = listed.report;
  json.BeginObject().Path("folder", listed.issue.folder.string()).Key("name");
  if (listed.issue.name.empty()) {
    json.Null();
  } else {
    json.String(ShownText(listed.issue.name));
  }
  json.Key("pages").Number(report.pages).Key("entries").Number(report.entries);
  json.Key("errors").Number(report.errors).Key("warnings").Number(report.warnings).EndObject();
}

// Status 2 outranks 1: a list with both an unusable folder and an issue with errors ends with 2.
int RunShelf(const FoldersOptions& options) {
  bool unusable = false;
  std::vector<ShelfIssue> issues;
  for (const std::string& given : options.folders) {
    std::string problem;
    std::vector<ShelfIssue> found = GivenIssues(given, problem);
    if (!problem.empty()) {
      std::cerr << "zine shelf: " << Shown(FolderShown(given) + ": " + problem) << "\n";
      unusable = true;
    }
    // Added even when there was a problem, so that the issues which could be found are still
    // listed.
    issues.insert(issues.end(), found.begin(), found.end());
  }
  // The shelves given together make one list, in the order each shelf has on its own.
  std::stable_sort(issues.begin(), issues.end(), [](const ShelfIssue& a, const ShelfIssue& b) {
    // Issues with the same title are ordered by folder, so their order does not hang on that of
    // the arguments.
    const std::string x = a.Title(), y = b.Title();
    if (x != y) return NaturalLess(x, y);
    return NaturalLess(a.folder.string(), b.folder.string());
  });

  bool anyError = false;
  JsonWriter json;
  json.BeginObject().Key("issues").BeginArray();
  for (const ShelfIssue& issue : issues) {
    // Checked one at a time inside the loop, so that in text form each line comes out as soon as
    // its issue is done.
    const Listed listed{issue, CheckIssueFolder(issue.folder)};
    anyError = anyError || listed.report.HasErrors();
    if (options.json) {
      JsonIssue(json, listed);
      continue;
    }
    std::cout << Shown(issue.folder.string()) << ": " << NameShown(issue) << ": "
              << Counted(listed.report.pages, "page", "pages") << ", "
              << Counted(listed.report.entries, "entry", "entries") << ": "
              << CountsText(listed.report) << "\n";
  }
  // The JSON is a single document, so it is printed once every issue is in it. An empty list still
  // gives a complete document.
  if (options.json) std::cout << json.EndArray().EndObject().Take() << "\n";
  std::cout.flush();
  if (unusable) return 2;
  return anyError ? 1 : 0;
}

}  // namespace

Command AddShelfCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<FoldersOptions>(
      zine, "shelf",
      "List the issues in each folder, one line per issue sorted by name as a person sorts "
      "names (numbers by their value, accents and case aside): folder, name, pages, entries "
      "and what zine check finds. A folder that holds an issue's files is that issue; one that "
      "does not is a shelf, and its folders' issues are listed. Exit status 1 when some issue "
      "has errors, 2 when a folder holds no issue or cannot be read.");
  command->add_option("DIR", options->folders, "the folders of the issues, or shelves of them")
      ->required();
  command->add_flag("--json", options->json, "print the list as one JSON document");
  return Runs(command, options, RunShelf);
}

}  // namespace lector::zine
