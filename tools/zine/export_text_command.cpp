/*
 * Adds the `text` subcommand: once parsed, its folder and output go to WriteIssueOut, with
 * ExportText as the step that writes the issue.
 */
#include "export_text_command.h"

#include <memory>

#include "data/issue_export.h"
#include "issue_output.h"

namespace lector::zine {
namespace {

int RunExportText(const IssueOutputOptions& options) {
  // WriteIssueOut supplies both the issue and the stream; its result is the exit status.
  return WriteIssueOut("export text", options, [](const ReadableIssue& issue, std::ostream& out) {
    ExportText(issue, out);
  });
}

}  // namespace

Command AddExportTextCommand(CLI::App& exportCommand) {
  auto [command, options] = NewCommand<IssueOutputOptions>(
      exportCommand, "text",
      "The whole issue as UTF-8 plain text: name, contents, then every page.");
  AddFolderAndOutput(*command, options->folder, options->output, "the text file");
  return Runs(command, options, RunExportText);
}

}  // namespace lector::zine
