// The least a page turn can cost on this machine: a program that does nothing but wait for a key
// on a raw terminal and answer it with frames it holds, turn by turn the bytes the reader
// wrote. Its key to frame and CPU are the floor beneath the reader's and less's in turn_bench.
// Given a pages file as well, it also does what any reader of an issue must for a key: it waits
// on the terminal and a signal pipe at once, and reads the page's record from the file before it
// answers; that is the reading floor, the least beneath a painter of the reader's.
// Usage: lector_frame_echo FORTH BACK [PAGES]; Esc alone leaves.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "data/records.h"

namespace {

std::string Contents(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The reader's own work around a key: the wait on the terminal and the signal pipe, and the
// page's record read at its place.
struct ReadingWork {
  int pages = -1;
  std::array<int, 2> signalPipe{-1, -1};

  bool Wait() const {
    if (pages < 0) return true;
    pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0;
  }
  bool ReadPage(int turn) const {
    if (pages < 0) return true;
    std::array<char, lector::kPageRecordSize> record;
    const auto at = static_cast<off_t>(turn % 2 * lector::kPageRecordSize);
    return ::pread(pages, record.data(), record.size(), at) == static_cast<ssize_t>(record.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string frames[2] = {Contents(argv[1]), Contents(argv[2])};
  ReadingWork work;
  if (argc == 4) {
    work.pages = ::open(argv[3], O_RDONLY | O_CLOEXEC);
    if (work.pages < 0 || ::pipe2(work.signalPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) return 1;
  }
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  // The opening and each lead key get a frame too, as the reader's do; frames alternate, so
  // that the turns forth get the bytes of a turn forth.
  bool written = WriteAll(frames[1]);
  char key[256];
  for (int turn = 0; written && work.Wait(); ++turn) {
    const ssize_t n = ::read(STDIN_FILENO, key, sizeof key);
    if (n <= 0 || (n == 1 && key[0] == '\x1b')) break;
    written = work.ReadPage(turn) && WriteAll(frames[turn % 2]);
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return 0;
}
