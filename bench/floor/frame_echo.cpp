// The least a page turn can cost on this machine: a program that does nothing but wait for a key
// on a raw terminal and answer it with frames it holds, turn by turn the bytes the reader
// wrote. Its key to frame and CPU are the floor beneath the reader's and less's in turn_bench.
// Usage: lector_frame_echo FORTH BACK; Esc alone leaves.
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string frames[2] = {Contents(argv[1]), Contents(argv[2])};
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  // The opening and each lead key get a frame too, as the reader's do; frames alternate, so
  // that the turns forth get the bytes of a turn forth.
  bool written = WriteAll(frames[1]);
  char key[256];
  for (int turn = 0; written; ++turn) {
    const ssize_t n = ::read(STDIN_FILENO, key, sizeof key);
    if (n <= 0 || (n == 1 && key[0] == '\x1b')) break;
    written = WriteAll(frames[turn % 2]);
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return 0;
}
