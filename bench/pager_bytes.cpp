/*
 * Runs less on a temporary copy of the text inside a pseudo-terminal and counts the bytes it sends
 * back. The parent plays the user: it types a key group at the master end, then reads until the
 * output stops, so that each count belongs to the keys just sent. The file stays in place until
 * the child has been reaped.
 */
#include "pager_bytes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lector {
namespace {

// Reads until the pager has written nothing for quietMs; a pager draws a page in one burst.
std::size_t DrainUntilQuiet(int master, int quietMs) {
  std::size_t bytes = 0;
  char buffer[4096];
  pollfd ready{master, POLLIN, 0};
  // The wait starts afresh after each read, so quietMs bounds the gap between bursts, not the
  // whole drain. A closed terminal ends it too.
  while (::poll(&ready, 1, quietMs) > 0) {
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    bytes += static_cast<std::size_t>(count);
  }
  return bytes;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    // Without a colon the whole rest is the last folder: "/usr/bin:/bin" gives "/usr/bin", then
    // "/bin".
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(std::string(rest.substr(0, colon))) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::size_t>> PagerBytes(const std::string& text, const char* term,
                                                   const std::vector<std::string>& keyGroups) {
  if (!OnPath("less")) return std::nullopt;
  std::string file = (std::filesystem::temp_directory_path() / "lector-pager-XXXXXX").string();
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  std::ofstream(file, std::ios::binary) << text;

  winsize size{};
  size.ws_col = 80;
  size.ws_row = 22;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::filesystem::remove(file);
    return std::nullopt;
  }
  if (child == 0) {
    // A plain less: no user options, no history file, no input filter.
    ::clearenv();
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::setenv("TERM", term, 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LESSHISTFILE", "-", 1);
    ::execlp("less", "less", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The first screen is drained and not counted; left unread, it would be added to the first key
  // group.
  DrainUntilQuiet(master, 300);
  std::vector<std::size_t> written;
  for (const std::string& keys : keyGroups) {
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    written.push_back(DrainUntilQuiet(master, 80));
  }
  // The pager's quit key; one that is gone already is ended below all the same.
  const ssize_t quit = ::write(master, "q", 1);
  (void)quit;
  DrainUntilQuiet(master, 100);
  ::close(master);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove(file);
  // A write that failed or fell short ended the loop early; a partial list would not match the
  // groups, so none is returned.
  if (written.size() != keyGroups.size()) return std::nullopt;
  return written;
}

}  // namespace lector
