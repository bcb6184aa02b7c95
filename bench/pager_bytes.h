// What `less` writes for the same page texts: run in a pseudo-terminal of 80 x 22, so that one
// Space shows exactly one page of 21 lines under its prompt line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lector {

// The bytes less writes after each group of keys, typed one group at a time once the previous
// output has settled. Nullopt when less cannot be run here.
std::optional<std::vector<std::size_t>> PagerBytes(const std::string& text, const char* term,
                                                   const std::vector<std::string>& keyGroups);

}  // namespace lector
