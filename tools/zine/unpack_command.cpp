/*
 * Registers the unpack subcommand, whose run hands WriteIssueOut a callback that writes the issue
 * as source and keeps the list UnpackIssue returns for reporting once the call is over.
 */
#include "unpack_command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "data/issue_unpack.h"
#include "finding_lines.h"
#include "issue_output.h"

namespace lector::zine {
namespace {

// What the source cannot carry is named on standard error, after the source.
int RunUnpack(const IssueOutputOptions& options) {
  std::vector<std::string> lost;
  const int status = WriteIssueOut(
      "unpack", options,
      [&](const ReadableIssue& issue, std::ostream& out) { lost = UnpackIssue(issue, out); });
  // Losses do not change the exit status, which stays what WriteIssueOut returned. If the callback
  // never ran, the list is still empty and nothing is printed.
  for (const std::string& item : lost) {
    std::cerr << "zine unpack: not carried over: "
              << Shown(FolderShown(options.folder) + "/" + item) << "\n";
  }
  return status;
}

}  // namespace

Command AddUnpackCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<IssueOutputOptions>(
      zine, "unpack",
      "Write the source that `zine build` compiles back into the issue's files, byte for "
      "byte.");
  AddFolderAndOutput(*command, options->folder, options->output, "the source file");
  return Runs(command, options, RunUnpack);
}

}  // namespace lector::zine
