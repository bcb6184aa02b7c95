// The one way the program ends: unwinding to main (or to a test) with the exit status, so that
// destructors run and the terminal is given back before the process exits.
#pragma once

#include <string>

namespace lector {

struct ProgramEnd {
  int status = 0;
  // A line to print on standard output once the terminal is back, such as a file error's report.
  std::string report;
};

[[noreturn]] void EndProgram(int status, std::string report = {});

}  // namespace lector
