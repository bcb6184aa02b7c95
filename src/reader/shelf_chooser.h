// The shelf chooser: a list of the issues in the folders of a folder, each opened as the reader
// opens an issue alone, and the list again when its reading ends.
#pragma once

#include <filesystem>
#include <vector>

#include "console/console_device.h"
#include "data/shelf.h"
#include "files/program_end.h"

namespace lector {

// The issues to choose from in the folder: none where it holds a file of an issue itself (it is
// read as that issue, damaged or not) or where it cannot be listed.
std::vector<ShelfIssue> IssuesToChoose(const std::filesystem::path& folder);

// Shows the chooser over the issues (folders relative to the current directory, or absolute)
// until Esc leaves with status 0. An issue that zine check finds errors in is marked with a !
// beside its row once the row comes in sight, and the first error is told while it is
// highlighted. Each reading gets a console and a state of its own, in its
// folder; then the current directory is the shelf again. What a reading's end had to tell is
// appended to `told`, its reason under the issue's folder name, for main to print once the
// terminal is back. A signal ends it all, the reading's bookmark saved quietly (or why not, in
// `told`).
[[noreturn]] void RunShelf(ConsoleDevice& device, const std::vector<ShelfIssue>& issues,
                           std::vector<ProgramExit>& told);

}  // namespace lector
