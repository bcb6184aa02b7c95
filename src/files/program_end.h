// The one way the program ends: unwinding to main (or to a test) with the exit status, so that
// destructors run and the terminal is given back before the process exits.
#pragma once

#include <string>
#include <string_view>

namespace lector {

// What EndProgram throws for main, or a test, to catch.
struct ProgramExit {
  int status = 0;
  // A line to print on standard output once the terminal is back, such as a file error's report.
  std::string report;
  // What failed, for standard error ("PANTALLA.DAT: no such file"); empty after a clean end.
  std::string reason;
};

[[noreturn]] void EndProgram(int status, std::string report = {}, std::string reason = {});

// The status of a run stopped by an error that nothing below main expected (EX_SOFTWARE).
inline constexpr int kUnexpectedErrorStatus = 70;

// What the end carries, told once the screen is given back: the report on standard output, the
// reason on standard error.
void PrintEnd(const ProgramExit& end);
// "lector: REASON" on standard error, shown as Shown shows it; nothing for an empty reason.
void PrintFailure(std::string_view reason);

}  // namespace lector
