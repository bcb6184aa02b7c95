// `zine build`: an issue's source text to its three data files.
#pragma once

#include <string_view>
#include <vector>

namespace lector::zine {

// The arguments after "build"; returns the exit status: 0 done, 1 failed (nothing written),
// 2 bad arguments.
int RunBuild(const std::vector<std::string_view>& args);

}  // namespace lector::zine
