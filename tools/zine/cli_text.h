// What zine's commands share at the command line: counts in words, the width that help is wrapped
// to, and progress on long work.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "files/counted.h"

namespace lector::zine {

// The columns of the terminal on standard output, else $COLUMNS, else 80; at least 40.
int TerminalColumns();

// The text in lines of at most `width` characters (UTF-8 counted as characters), broken at
// blanks; a word longer than the width stands on a line of its own.
std::string Wrapped(std::string_view text, int width);

// One line on standard error, rewritten in place, while work of many steps goes on; shown only
// when standard error is a terminal, so that logs and pipes get nothing, and cleared at the end.
class Progress {
 public:
  Progress(std::string what, std::size_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void Step(std::size_t done);

 private:
  std::string what_;
  std::size_t total_;
  bool shown_;
  std::size_t width_ = 0;  // of the line on the screen, to clear it
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace lector::zine
