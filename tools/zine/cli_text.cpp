/*
 * Fits command output to the terminal: it finds the width, wraps text to a width, and redraws a
 * progress line in place. TerminalColumns asks about standard output and Progress about standard
 * error, so redirecting one does not affect the other.
 */
#include "cli_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "console/cp437.h"

namespace lector::zine {
namespace {

// A floor for any width found: a terminal of 20 columns is treated as 40.
constexpr int kNarrowest = 40;
constexpr int kDefaultColumns = 80;

}  // namespace

int TerminalColumns() {
  int columns = 0;
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
  }
  // Reached when output is no terminal, or when the terminal reports 0 columns.
  if (columns <= 0) {
    const char* given = std::getenv("COLUMNS");
    const std::string_view text = given != nullptr ? given : "";
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), columns);
    // The whole value must be a number: "100x" would parse as 100 but stops short of the end, so
    // it is dropped.
    if (status != std::errc{} || end != text.data() + text.size()) columns = 0;
  }
  if (columns <= 0) columns = kDefaultColumns;
  return std::max(columns, kNarrowest);
}

std::string Wrapped(std::string_view text, int width) {
  std::string out;
  std::size_t used = 0;
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') {
      out += '\n';
      used = 0;
      ++pos;
      continue;
    }
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    const std::size_t length = Utf8Characters(word);
    // The 1 is the joining space. At width 10, "one two" uses 7, and "three" would make 13, so it
    // starts a new line. A word longer than the limit stays whole on its own line.
    if (used > 0 && used + 1 + length > limit) {
      out += '\n';
      used = 0;
    }
    if (used > 0) {
      out += ' ';
      ++used;
    }
    out += word;
    used += length;
    pos = end;
  }
  return out;
}

Progress::Progress(std::string what, std::size_t total)
    : what_(std::move(what)), total_(total), shown_(::isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() {
  if (!shown_ || width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stderr);
}

void Progress::Step(std::size_t done) {
  if (!shown_) return;
  // A few times a second is enough for the eye and costs nothing beside the work.
  const auto now = std::chrono::steady_clock::now();
  // The first and last steps are always drawn, however soon they come.
  if (done != total_ && width_ != 0 && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const std::string line = what_ + " " + std::to_string(done) + " of " + std::to_string(total_);
  std::fprintf(stderr, "\r%s", line.c_str());
  // Spaces cover what a longer earlier line left behind; width_ keeps the longest length for this
  // and for the destructor's wipe.
  if (line.size() < width_) std::fprintf(stderr, "%*s", static_cast<int>(width_ - line.size()), "");
  std::fflush(stderr);
  width_ = std::max(width_, line.size());
}

}  // namespace lector::zine
