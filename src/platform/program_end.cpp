#include "platform/program_end.h"

#include <utility>

namespace lector {

void EndProgram(int status, std::string report) {
  throw ProgramEnd{status, std::move(report)};
}

}  // namespace lector
