/*
 * Registers the command and writes the built-in starter source either to standard output or to a
 * file that must not exist yet. RunNew sends both through WriteAll and turns a failure into a
 * message and status 1 with Fail. A file it created but could not finish is removed again.
 */
#include "new_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "files/shown_name.h"

namespace lector::zine {

Command AddNewCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<NewOptions>(
      zine, "new",
      "Write a starter issue source to SOURCE: a name, two entries, three pages that show every "
      "directive with a comment saying what it does, accents, frames and blocks. It builds as it "
      "is; change it, and read it with zine preview SOURCE. A file already at SOURCE is left "
      "alone.");
  command->add_option("SOURCE", options->source, "the source to write; - for standard output")
      ->required();
  return Runs(command, options, RunNew);
}

namespace {

int Fail(const std::string& message) {
  std::cerr << "zine new: " << Shown(message) << "\n";
  return 1;
}

// One write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is repeated; a write of zero bytes counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

int RunNew(const NewOptions& options) {
  // No success message here, as it would mix with the source on standard output.
  if (options.source == "-") {
    return WriteAll(STDOUT_FILENO, kStarterSource) ? 0 : Fail(std::strerror(errno));
  }
  // O_EXCL: never over a file, nor through a link someone left at the name.
  const int fd = ::open(options.source.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    return Fail(options.source + " already exists; nothing written (name another file, or " +
                "remove this one first)");
  }
  if (fd < 0) return Fail("cannot write " + options.source + ": " + std::strerror(errno));
  const bool written = WriteAll(fd, kStarterSource);
  // Kept before close, which may overwrite errno.
  const int error = errno;
  // close comes first in the test so that it runs even after a failed write; its own failure also
  // counts, since some write errors show only then.
  if (::close(fd) != 0 || !written) {
    ::unlink(options.source.c_str());
    return Fail("cannot write " + options.source + ": " + std::strerror(written ? errno : error));
  }
  std::cout << Shown(options.source) << ": a starter issue; read it with: zine preview "
            << Shown(options.source) << "\n";
  return 0;
}

}  // namespace lector::zine
