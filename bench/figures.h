// What the process benchmarks measure with: the clock, and the middle of a set of runs.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace lector {

// The monotonic clock, in milliseconds.
inline double NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double Percentile90(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() * 9 / 10];
}

}  // namespace lector
