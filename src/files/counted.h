// A count with its noun, so that every message that counts agrees: "1 byte", "2 bytes".
#pragma once

#include <string>
#include <string_view>

namespace lector {

inline std::string Counted(long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace lector
