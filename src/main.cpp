// lector: reads the issue in the current directory (or the one named), full-screen in the
// terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "data/startup.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/terminal_device.h"
#include "reader/leave.h"
#include "reader/main_loop.h"

namespace {

constexpr const char* kUsage =
    "usage: lector [FOLDER]\n"
    "\n"
    "Reads the issue whose PANTALLA.DAT, titulos.DAT and VARIAS.DAT are in FOLDER (by default\n"
    "the current directory), full-screen in the terminal; a changed bookmark is saved there.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
constexpr const char* kVersion = "lector 0.2.0\n";

// What the command line asks for: an exit status now, or a reading (in FOLDER, if given).
struct CommandLine {
  std::optional<int> exitNow;
  const char* folder = nullptr;
};

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc > 2 || (first.starts_with('-') && first != "--help" && first != "--version")) {
    std::fputs(kUsage, stderr);
    line.exitNow = 2;
  } else if (first == "--help" || first == "--version") {
    std::fputs(first == "--help" ? kUsage : kVersion, stdout);
    line.exitNow = 0;
  } else if (argc == 2) {
    line.folder = argv[1];
  }
  return line;
}

void PrintReason(const std::string& reason) {
  if (!reason.empty()) std::fprintf(stderr, "lector: %s\n", reason.c_str());
}

// Gives the terminal back before anything is printed. One that could not be given back may
// still show the reader's screen with no cursor: the user is told how to put it right, and a
// run that would have ended well ends with 1.
int GiveBack(std::optional<lector::TerminalDevice>& device, int status) {
  const std::optional<std::string> failure = device->Release();
  device.reset();
  if (!failure) return status;
  std::fprintf(stderr,
               "lector: the terminal could not be restored (%s); type reset to restore it\n",
               failure->c_str());
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.exitNow) return *line.exitNow;
  if (line.folder != nullptr && ::chdir(line.folder) != 0) {
    std::fprintf(stderr, "lector: %s: %s\n", line.folder, std::strerror(errno));
    return 2;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("lector: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  lector::ReaderState state;
  std::optional<lector::TerminalDevice> device;
  try {
    device.emplace();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lector: %s\n", error.what());
    return 1;
  }
  lector::Console console(*device);
  try {
    lector::RunReader(console, state);
  } catch (const lector::ProgramEnd& end) {
    // The terminal goes back first, so that a report stays readable in the shell.
    const int status = GiveBack(device, end.status);
    if (!end.report.empty()) {
      std::fwrite(end.report.data(), 1, end.report.size(), stdout);
      std::fflush(stdout);
    }
    PrintReason(end.reason);
    return status;
  } catch (const lector::TerminalSignal& ended) {
    const bool saved = lector::SaveMarkQuietly(state);
    const int status = GiveBack(device, 128 + ended.signal);
    // As a save given up with Esc says it; the status is still the signal's.
    if (!saved) PrintReason(lector::UnsavedMarkReason(state.issueFile));
    return status;
  } catch (const std::exception& error) {
    const int status = GiveBack(device, 70);
    std::fprintf(stderr, "lector: %s\n", error.what());
    return status;
  }
}
