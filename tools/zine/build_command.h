// `zine build`: an issue's source text to its three data files.
#pragma once

#include <string>

#include "command.h"
#include "data/issue_source.h"

namespace lector::zine {

struct BuildOptions {
  std::string source;
  std::string folder;
  std::string zip;  // a zip archive to write the issue into, in place of the folder
  bool force = false;
  bool strict = false;  // warnings fail the build
};

Command AddBuildCommand(CLI::App& zine);

// Returns the exit status: 0 done (warnings allowed), 1 failed (nothing written).
int RunBuild(const BuildOptions& options);

// The source at `path` (- for standard input) compiled as it is read, never held whole;
// readError says why it could not be read, where it could not.
struct SourceCompile {
  CompiledIssue compiled;
  std::string readError;
};
SourceCompile CompileSourceFile(const std::string& path);

// The errors and warnings as compilers tell them ("NAME:LINE:COLUMN: error: ..."), in one list
// in line order, a line each; only the first few of each kind of a source with many.
std::string FindingsText(const std::string& shownSource, const CompiledIssue& compiled);

}  // namespace lector::zine
