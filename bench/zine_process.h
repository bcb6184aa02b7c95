// zine run as a process of its own, as a keeper runs it, for the figures of whole commands.
#pragma once

#include <string>
#include <vector>

namespace lector {

// `zine ARGS...` with its output thrown away: its peak resident memory in kB, or -1 where it
// exits otherwise than with the status.
long RunZine(std::vector<std::string> args, int status = 0);

}  // namespace lector
