#include "unpack_command.h"

#include <iostream>
#include <memory>

#include "check_command.h"
#include "data/issue_folder.h"
#include "data/issue_unpack.h"
#include "issue_output.h"

namespace lector::zine {

Command AddUnpackCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<UnpackOptions>(
      zine, "unpack",
      "Write the source that `zine build` compiles back into the issue's files, byte for "
      "byte.");
  AddFolderAndOutput(*command, options->folder, options->output, "the source file");
  return Runs(command, options, RunUnpack);
}

int RunUnpack(const UnpackOptions& options) {
  if (RefusedOutput("unpack", options.folder, options.output)) return 1;
  const std::string folder = FolderShown(options.folder);
  OpenIssue issue(options.folder);
  const bool sound = ReportErrors(folder, issue.Check());
  const ReadableIssue readable = issue.Readable();
  std::vector<std::string> lost;
  const bool written = WriteIssue("unpack", folder, options.output,
                                  [&](std::ostream& out) { lost = UnpackIssue(readable, out); });
  for (const std::string& item : lost) {
    std::cerr << "zine unpack: not carried over: " << Shown(folder + "/" + item) << "\n";
  }
  return sound && written ? 0 : 1;
}

}  // namespace lector::zine
