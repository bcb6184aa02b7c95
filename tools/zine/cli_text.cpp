#include "cli_text.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lector::zine {
namespace {

constexpr int kNarrowest = 40;
constexpr int kDefaultColumns = 80;

std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A stream's buffer onto a descriptor, which keeps the reason of the first failed write; what
// follows a failure is dropped.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(held_.data(), held_.data() + held_.size()); }

  // Writes out what is held; the reason of the first failure so far, 0 for none.
  int Flush() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
      const ssize_t put = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error_ = errno;
      } else {
        next += put;
      }
    }
    setp(held_.data(), held_.data() + held_.size());
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (Flush() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() == 0 ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> held_{};
};

}  // namespace

std::string WriteStreamed(const std::string& path,
                          const std::function<void(std::ostream&)>& write) {
  const bool standardOutput = path == "-";
  const std::string shown = standardOutput ? "standard output" : path;
  const int fd = standardOutput
                     ? STDOUT_FILENO
                     : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return shown + ": " + std::strerror(errno);
  DescriptorBuffer buffer(fd);
  int code = 0;
  try {
    std::ostream out(&buffer);
    write(out);
    code = buffer.Flush();
  } catch (...) {
    if (!standardOutput) ::close(fd);
    throw;
  }
  // A full disk can show only at the close (NFS, quotas).
  if (!standardOutput && ::close(fd) != 0 && code == 0) code = errno;
  return code == 0 ? std::string() : shown + ": " + std::strerror(code);
}

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteStreamed(path, [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

std::string Counted(long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

int TerminalColumns() {
  int columns = 0;
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
  }
  if (columns <= 0) {
    const char* given = std::getenv("COLUMNS");
    const std::string_view text = given != nullptr ? given : "";
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), columns);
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
    const std::size_t length = Characters(word);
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
  if (done != total_ && width_ != 0 && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const std::string line = what_ + " " + std::to_string(done) + " of " + std::to_string(total_);
  std::fprintf(stderr, "\r%s", line.c_str());
  if (line.size() < width_) std::fprintf(stderr, "%*s", static_cast<int>(width_ - line.size()), "");
  std::fflush(stderr);
  width_ = std::max(width_, line.size());
}

}  // namespace lector::zine
