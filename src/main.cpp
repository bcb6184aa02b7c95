// lector: reads the issue in the current directory, full-screen in the terminal.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "data/startup.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/terminal_device.h"
#include "reader/leave.h"
#include "reader/main_loop.h"

int main() {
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
    device.reset();
    if (!end.report.empty()) {
      std::fwrite(end.report.data(), 1, end.report.size(), stdout);
      std::fflush(stdout);
    }
    return end.status;
  } catch (const lector::TerminalSignal& ended) {
    lector::SaveMarkQuietly(state);
    device.reset();
    return 128 + ended.signal;
  } catch (const std::exception& error) {
    device.reset();
    std::fprintf(stderr, "lector: %s\n", error.what());
    return 70;
  }
}
