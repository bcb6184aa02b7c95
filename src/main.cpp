// lector: reads the issue in the current directory (or the one named), full-screen in the
// terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "data/packed_issue.h"
#include "data/shelf.h"
#include "files/packed_files.h"
#include "files/program_end.h"
#include "files/shown_name.h"
#include "reader/leave.h"
#include "reader/main_loop.h"
#include "reader/shelf_chooser.h"
#include "reader/startup.h"
#include "terminal/terminal_device.h"

namespace {

constexpr const char* kUsage =
    "usage: lector [--page N] [FOLDER]\n"
    "\n"
    "Reads the issue whose PANTALLA.DAT, titulos.DAT and VARIAS.DAT are in FOLDER\n"
    "(by default the current directory), full-screen in the terminal; a changed\n"
    "bookmark is saved there. A FOLDER of issue folders shows a list to choose from.\n"
    "FOLDER may be an archive (zip, lzh...) or a diskette image, read in place; its\n"
    "bookmark is then kept in $XDG_STATE_HOME/lector (~/.local/state/lector).\n"
    "\n"
    "  -p, --page N   after the title, open page N without asking about the bookmark\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";
constexpr const char* kVersion = "lector " LECTOR_VERSION "\n";

// What the command line asks for: an exit status now, or a reading (in FOLDER, if given).
struct CommandLine {
  std::optional<int> exitNow;
  const char* folder = nullptr;
  int16_t page = 0;  // 0: as the bookmark has it
};

// A usage error: what is wrong, then the usage, on stderr. The usage fits 80 columns, the
// least terminal the reader runs in.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "lector: %s\n\n%s", lector::Shown(what).c_str(), kUsage);
  return 2;
}

// A page number as a user types it: digits only, from 1 to the most pages an issue holds.
std::optional<int16_t> PageNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(value);
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnd = false;  // after "--", a FOLDER may start with '-'
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (argument == "-h" || argument == "--help")) {
      std::fputs(kUsage, stdout);
      line.exitNow = 0;
      return line;
    } else if (!optionsEnd && (argument == "-V" || argument == "--version")) {
      std::fputs(kVersion, stdout);
      line.exitNow = 0;
      return line;
    } else if (!optionsEnd &&
               (argument == "-p" || argument == "--page" || argument.starts_with("--page="))) {
      std::string_view number = argument.substr(argument.find('=') + 1);
      if (argument.find('=') == std::string_view::npos) {
        if (k + 1 == argc) {
          line.exitNow = UsageError("'" + std::string(argument) + "' needs a page number");
          return line;
        }
        number = argv[++k];
      }
      const std::optional<int16_t> page = PageNumber(number);
      if (!page) {
        line.exitNow = UsageError("'" + std::string(number) + "' is not a page number");
        return line;
      }
      line.page = *page;
    } else if (!optionsEnd && argument.size() > 1 && argument.front() == '-') {
      line.exitNow = UsageError("unknown option '" + std::string(argument) + "'");
      return line;
    } else if (line.folder != nullptr) {
      line.exitNow = UsageError("too many arguments");
      return line;
    } else {
      line.folder = argv[k];
    }
  }
  return line;
}

// tmux's status line takes a row of its window: the 80 x 25 window a user gives the reader
// leaves it 24 rows, and the reader's own notice cannot say why.
void TellTmuxRows() {
  winsize size{};
  if (std::getenv("TMUX") == nullptr || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
      size.ws_row == 0 || size.ws_row >= lector::kScreenRows) {
    return;
  }
  std::fputs(
      "lector: inside tmux, whose status line takes a row, the reader needs a window of 26 "
      "rows, or tmux set status off\n",
      stderr);
}

// A folder with no file of an issue at all was most likely not meant: which it is, and how to
// name another.
void TellNoIssue(const char* folder) {
  if (lector::HoldsIssue(".")) return;
  std::error_code error;
  const std::string named =
      folder != nullptr ? std::string(folder) : std::filesystem::current_path(error).string();
  lector::PrintFailure(named + " holds no issue; lector FOLDER reads the one in FOLDER");
}

// Gives the terminal back before anything is printed. One that could not be given back may
// still show the reader's screen with no cursor: the user is told how to put it right, and a
// run that would have ended well ends with 1.
int GiveBack(std::optional<lector::TerminalDevice>& device, int status) {
  const std::optional<std::string> failure = device->Release();
  device.reset();
  TellTmuxRows();
  if (!failure) return status;
  std::fprintf(stderr,
               "lector: the terminal could not be restored (%s); type reset to restore it\n",
               failure->c_str());
  return status == 0 ? 1 : status;
}

// The issues that FOLDER names: the current directory's after entering it, or an archive's
// or image's (or those of a folder inside one, as ARCHIVE/FOLDER), whose one issue is read
// from memory. An exit status where there is none.
std::optional<int> TakeIssues(const CommandLine& line, std::vector<lector::ShelfIssue>& shelf,
                              std::unique_ptr<lector::PackedReading>& packed) {
  const std::optional<lector::PackedPlace> place =
      line.folder == nullptr ? std::nullopt : lector::PackedPlaceOf(line.folder);
  if (!place) {
    if (line.folder != nullptr && ::chdir(line.folder) != 0) {
      lector::PrintFailure(std::string(line.folder) + ": " + std::strerror(errno));
      return 2;
    }
    shelf = lector::IssuesToChoose(".");
    return std::nullopt;
  }
  try {
    shelf = lector::PackedIssues(place->file);
    if (!place->inside.empty()) {
      std::erase_if(shelf, [&place](const lector::ShelfIssue& issue) {
        return issue.inside != place->inside;
      });
    }
    if (shelf.size() == 1) {
      packed = std::make_unique<lector::PackedReading>(lector::ReadPackedIssue(shelf.front()));
      shelf.clear();
    }
  } catch (const lector::PackedError& error) {
    lector::PrintFailure(error.what());
    return 2;
  }
  if (shelf.empty() && !packed) {
    lector::PrintFailure(std::string(line.folder) + " holds no issue");
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.exitNow) return *line.exitNow;
  std::vector<lector::ShelfIssue> shelf;
  std::unique_ptr<lector::PackedReading> packed;
  if (const std::optional<int> status = TakeIssues(line, shelf, packed)) return *status;
  if (!shelf.empty() && line.page != 0) {
    return UsageError("--page opens one issue; this folder holds a shelf of them");
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("lector: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  lector::ReaderState folderState;
  lector::ReaderState& state = packed ? packed->state : folderState;
  state.openAtPage = line.page;
  std::optional<lector::TerminalDevice> device;
  try {
    device.emplace();
  } catch (const std::exception& error) {
    lector::PrintFailure(error.what());
    return 1;
  }
  lector::Console console(*device);
  // What the readings of a shelf had to tell, told with the end.
  std::vector<lector::ProgramExit> told;
  const auto tell = [&told] {
    for (const lector::ProgramExit& end : told) lector::PrintEnd(end);
  };
  try {
    if (shelf.empty()) {
      lector::RunReader(console, state);
    } else {
      lector::RunShelf(*device, shelf, told);
    }
  } catch (const lector::ProgramExit& end) {
    // The terminal goes back first, so that a report stays readable in the shell.
    const int status = GiveBack(device, end.status);
    tell();
    lector::PrintEnd(end);
    if (shelf.empty() && !packed && status != 0) TellNoIssue(line.folder);
    return status;
  } catch (const lector::TerminalSignal& ended) {
    const bool saved = lector::SaveMarkQuietly(state);
    const int status = GiveBack(device, 128 + ended.signal);
    tell();
    // As a save given up with Esc says it; the status is still the signal's.
    if (!saved) lector::PrintFailure(lector::UnsavedMarkReason(state));
    return status;
  } catch (const std::exception& error) {
    const int status = GiveBack(device, lector::kUnexpectedErrorStatus);
    tell();
    lector::PrintFailure(error.what());
    return status;
  }
}
