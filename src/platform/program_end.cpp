/*
 * Ends the program by throwing ProgramEnd, with both strings moved into it.
 */
#include "platform/program_end.h"

#include <utility>

namespace lector {

void EndProgram(int status, std::string report, std::string reason) {
  throw ProgramEnd{status, std::move(report), std::move(reason)};
}

}  // namespace lector
