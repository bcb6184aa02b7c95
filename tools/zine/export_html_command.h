// `zine export html`: an issue as a static site that needs no server and no script to read:
// the contents in index.html and every page's reading screen as real text in the VGA font and
// palette, 9 x 16 pixels a cell, as the renderer draws it.
#pragma once

#include <stdexcept>
#include <string>

#include "command.h"
#include "console/console_device.h"

namespace lector::zine {

struct ExportHtmlOptions {
  std::string folder;
  std::string outFolder;
  // Write into an OUTDIR that holds files no export of ours wrote: names the export writes are
  // replaced, nothing else is removed.
  bool force = false;
};

// Why an export stopped, for the user.
struct ExportHtmlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Command AddExportHtmlCommand(CLI::App& exportCommand);

// The file of page p in the site.
std::string PageFileName(int page);

// The screen as a <pre> of 25 lines, each cell's colours from spans of the stylesheet's classes.
std::string ScreenHtml(const Frame& frame);

// Writes the site through a scratch folder in OUTDIR and replaces the pages of an earlier export
// there, removing those the issue no longer has. Returns the exit status: 0 written, 1 failed
// (OUTDIR holds others' files and no --force, among others; nothing written).
int RunExportHtml(const ExportHtmlOptions& options);

}  // namespace lector::zine
