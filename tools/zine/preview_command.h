// `zine preview`: an issue's source built into a scratch folder and read in the terminal,
// built again and shown again at the same screen whenever the source is saved.
#pragma once

#include <string>

#include "command.h"

namespace lector::zine {

struct PreviewOptions {
  std::string source;
  int page = 0;  // 0: the reader's own start, with the opening
};

Command AddPreviewCommand(CLI::App& zine);

// Returns the exit status: the reader's (0 after Esc), 1 when the first build fails or the
// terminal cannot be had, 128 + N after signal N.
int RunPreview(const PreviewOptions& options);

// Tells when a file is saved: through inotify on its folder (an editor may save by renaming a
// new file over it), or by looking at it every few milliseconds where inotify is missing.
class SourceWatch {
 public:
  enum class Way { kNotify, kPoll };
  // Throws std::runtime_error where neither way can be had.
  explicit SourceWatch(const std::string& path, Way way = Way::kNotify);
  ~SourceWatch();
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  // Readable when there may be news.
  int Fd() const { return fd_; }
  Way Using() const { return way_; }
  // Whether the file was saved since the last call; takes in what the descriptor holds.
  bool Saved();

 private:
  struct Stamp {
    long long seconds = 0, nanoseconds = 0, size = -1, inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp Look() const;

  std::string path_;
  std::string name_;  // in its folder, for inotify's events
  Way way_;
  int fd_ = -1;
  Stamp last_;
};

}  // namespace lector::zine
