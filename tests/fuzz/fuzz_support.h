// What the fuzz targets share: cutting an input into pieces, and failing a check so that
// the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace lector::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Separates the pieces of an input; no issue file, source or key list we make holds it.
inline constexpr std::string_view kSeparator{"\xFF\x00\xFF\x00", 4};

// The input cut at each separator into exactly `count` pieces: missing ones are empty, and the
// last one takes the rest, separators and all.
inline std::vector<std::string_view> Pieces(const uint8_t* data, std::size_t size,
                                            std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < count) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  pieces.push_back(rest);
  pieces.resize(count);
  return pieces;
}

}  // namespace lector::fuzz
