// The one way the program ends: unwinding to main (or to a test) with the exit status, so that
// destructors run and the terminal is given back before the process exits.
#pragma once

#include <string>

namespace lector {

struct ProgramEnd {
  int status = 0;
  // A line to print on standard output once the terminal is back, such as a file error's report.
  std::string report;
  // What failed, for standard error ("PANTALLA.DAT: no such file"); empty after a clean end.
  std::string reason;
};

[[noreturn]] void EndProgram(int status, std::string report = {}, std::string reason = {});

}  // namespace lector
