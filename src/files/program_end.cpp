#include "files/program_end.h"

#include <cstdio>
#include <utility>

#include "files/shown_name.h"

namespace lector {

void EndProgram(int status, std::string report, std::string reason) {
  throw ProgramExit{status, std::move(report), std::move(reason)};
}

void PrintEnd(const ProgramExit& end) {
  if (!end.report.empty()) {
    std::fwrite(end.report.data(), 1, end.report.size(), stdout);
    std::fflush(stdout);
  }
  PrintFailure(end.reason);
}

void PrintFailure(std::string_view reason) {
  // Reasons carry file and folder names, which may hold anything.
  if (!reason.empty()) std::fprintf(stderr, "lector: %s\n", Shown(reason).c_str());
}

}  // namespace lector
