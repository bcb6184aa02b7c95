#include "export_text_command.h"

#include <memory>

#include "check_command.h"
#include "data/issue_export.h"
#include "data/issue_folder.h"
#include "issue_output.h"

namespace lector::zine {

Command AddExportTextCommand(CLI::App& exportCommand) {
  auto [command, options] = NewCommand<ExportTextOptions>(
      exportCommand, "text",
      "The whole issue as UTF-8 plain text: name, contents, then every page.");
  AddFolderAndOutput(*command, options->folder, options->output, "the text file");
  return Runs(command, options, RunExportText);
}

int RunExportText(const ExportTextOptions& options) {
  if (RefusedOutput("export text", options.folder, options.output)) return 1;
  const std::string folder = FolderShown(options.folder);
  OpenIssue issue(options.folder);
  const bool sound = ReportErrors(folder, issue.Check());
  const ReadableIssue readable = issue.Readable();
  const bool written = WriteIssue("export text", folder, options.output,
                                  [&](std::ostream& out) { ExportText(readable, out); });
  return sound && written ? 0 : 1;
}

}  // namespace lector::zine
