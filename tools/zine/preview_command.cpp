/*
 * Builds an issue source into a temporary folder and runs the reader on it, rebuilding whenever
 * the source is saved. RunPreview makes the first build, then hands a Preview to ReadInTerminal,
 * which owns the terminal and turns each way out of the reader into an exit status. While the
 * reader waits, the watched descriptor calls Preview::SourceReady; a good rebuild leaves the
 * reader by an exception, and Preview::Read starts it again at the old place. Lifetimes carry the
 * cleanup: the signal mask outlives the scratch folder, which outlives the Preview, which outlives
 * the terminal device.
 */
#include "preview_command.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "build_command.h"
#include "console/console.h"
#include "data/issue_check.h"
#include "files/program_end.h"
#include "files/shown_name.h"
#include "issue_install.h"
#include "reader/main_loop.h"
#include "reader/startup.h"
#include "terminal/terminal_device.h"

namespace lector::zine {

Command AddPreviewCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<PreviewOptions>(
      zine, "preview",
      "Build the issue source SOURCE into a private scratch folder and read it in the terminal "
      "as lector does. Each time SOURCE is saved it is built again and the reader comes back to "
      "the same page, or the contents, without the opening; a build with errors leaves the last "
      "good issue on screen and shows its first error under the screen (on row 24 until a key "
      "where the terminal has no room). Esc leaves; the errors still standing go to standard "
      "error, and the scratch folder, bookmark and all, is removed.");
  command->add_option("SOURCE", options->source, "the issue source")->required();
  // The range also rejects an explicit 0, so 0 in the options means that no page was asked for.
  // Whether the issue has page N is known only once it is built, so RunPreview checks that.
  command->add_option("-p,--page", options->page, "open page N at once, without the opening")
      ->check(CLI::Range(1, kMaxPageCount));
  return Runs(command, options, RunPreview);
}

/* ===== Watching the source ===== */

namespace {

// Where inotify is missing: how often the file is looked at.
constexpr long kPollMs = 50;

}  // namespace

SourceWatch::SourceWatch(const std::string& path, Way way) : path_(path), way_(way) {
  const std::filesystem::path file(path);
  name_ = file.filename().string();
  if (way_ == Way::kNotify) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    // A plain write reports IN_CLOSE_WRITE when the writer closes the file, not at each write, so
    // a half-written source is not built for every chunk. A rename over the file reports
    // IN_MOVED_TO.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
    // Falling back changes way_ itself, so the next block sets up the timer and Saved() and
    // Using() follow the way really in use.
    if (fd_ < 0) way_ = Way::kPoll;
  }
  if (way_ == Way::kPoll) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The first expiry and the interval are both 50 * 1000000 = 50000000 ns. A tv_nsec must stay
    // below 1000000000, so a period of a second or more would need tv_sec too.
    const itimerspec every{{0, kPollMs * 1000000}, {0, kPollMs * 1000000}};
    if (fd_ < 0 || ::timerfd_settime(fd_, 0, &every, nullptr) != 0) {
      throw std::runtime_error("cannot watch " + path + ": " + std::strerror(errno));
    }
    // The state to compare with, so that the first tick does not report an old file as saved.
    last_ = Look();
  }
}

SourceWatch::~SourceWatch() {
  ::close(fd_);
}

SourceWatch::Stamp SourceWatch::Look() const {
  struct stat status {};
  // A file that cannot be looked at gives the default stamp, whose size of -1 no real file has.
  // Its vanishing and its return therefore both count as changes.
  if (::stat(path_.c_str(), &status) != 0) return {};
  return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size,
          static_cast<long long>(status.st_ino)};
}

bool SourceWatch::Saved() {
  if (way_ == Way::kPoll) {
    uint64_t ticks = 0;
    // The descriptor does not block: with no tick due the read fails and nothing is compared. A
    // successful read resets the timer's count, so several missed ticks cost one look.
    if (::read(fd_, &ticks, sizeof ticks) < 0) return false;
    const Stamp now = Look();
    const bool changed = now != last_;
    last_ = now;
    return changed;
  }
  bool saved = false;
  alignas(inotify_event) char events[4096];
  // Reads until the queue is empty, so one save that gives several events is told once and the
  // descriptor does not stay readable.
  for (ssize_t got; (got = ::read(fd_, events, sizeof events)) > 0;) {
    for (const char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events lost to a full queue may have been the file's.
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name)) {
        saved = true;
      }
      // Events vary in length: len counts the name with its padding of null bytes, and is added to
      // the fixed head to reach the next event.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return saved;
}

/* ===== The preview ===== */

namespace {

namespace fs = std::filesystem;

// Out of the reader's wait, once a save has built the issue anew.
struct Rebuilt {};

// The ending signals are held while no device takes them, so that one that comes then ends
// the program only once the scratch folder is gone.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&ending_);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending_, signal);
    Hold();
  }
  ~HeldSignals() { Let(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  // Each call saves the mask it finds, so Hold and Let must alternate: a second Hold in a row
  // would save the blocked mask, and Let would then restore that.
  void Hold() { ::sigprocmask(SIG_BLOCK, &ending_, &previous_); }
  void Let() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t ending_{};
  sigset_t previous_{};
};

// A folder of our own, readable by us alone (mkdtemp), removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/zine-preview.XXXXXX";
    // mkdtemp writes the name it chose over the XXXXXX in place, so pattern holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder like " + pattern + ": " +
                               std::strerror(errno));
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw for a file it cannot remove, which matters in
    // a destructor.
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// When ok is false, first and told say why and pages stays 0. When ok is true, told may still hold
// warnings, which the callers here do not print.
struct Build {
  bool ok = false;
  int16_t pages = 0;
  std::string told;   // the errors and warnings, as zine build tells them
  std::string first;  // the first error, "LINE:COLUMN: message"
};

// The source built into the folder, with the bookmark given where the issue has that page.
Build BuildInto(const fs::path& folder, const std::string& source, std::optional<int16_t> mark) {
  Build build;
  SourceCompile compile = CompileSourceFile(source);
  if (!compile.readError.empty()) {
    build.first = "cannot read " + source + ": " + compile.readError;
    build.told = "zine preview: " + Shown(build.first) + "\n";
    return build;
  }
  Issue& issue = compile.compiled.issue;
  build.told = FindingsText(source, compile.compiled);
  // Returning before the folder is touched keeps the last good issue there for the reader.
  if (!compile.compiled.Ok()) {
    const SourceError& error = compile.compiled.errors.front();
    build.first =
        std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
    return build;
  }
  // A mark past the new end is dropped: with a mark on page 9 and 7 pages left, the record keeps
  // the mark it was compiled with.
  if (mark && *mark <= issue.record.pageCount) issue.record.markedPage = *mark;
  std::error_code error;
  fs::create_directory(folder, error);
  const ExistingFiles existing = IssueFilesByName(folder, error);
  const std::string failed = InstallIssue(folder, issue, existing);
  if (!failed.empty()) {
    build.first = failed;
    build.told = "zine preview: " + Shown(failed) + "\n";
    return build;
  }
  build.ok = true;
  build.pages = issue.record.pageCount;
  return build;
}

class Preview {
 public:
  Preview(const PreviewOptions& options, std::string source, fs::path issue, int16_t pages)
      : options_(options),
        source_(std::move(source)),
        issue_(std::move(issue)),
        pages_(pages),
        watch_(source_) {}

  // The reader, run again after each good build; ends as the reader ends.
  [[noreturn]] void Read(TerminalDevice& device) {
    device_ = &device;
    // The callback holds this, so the Preview must outlive the device's use of it. It is
    // registered once and serves every pass of the loop below.
    device.Watch(watch_.Fd(), [this] { SourceReady(); });
    auto page = static_cast<int16_t>(options_.page);
    bool contents = false;
    for (bool again = false;; again = true) {
      ReaderState state;
      state.openAtPage = page;
      state.openAtContents = contents;
      state.skipOpening = again || options_.page != 0;
      if (::chdir(issue_.c_str()) != 0) {
        EndProgram(1, {}, "cannot enter " + issue_.string() + ": " + std::strerror(errno));
      }
      Console console(device);
      // Set only while RunReader runs: state lives for one pass, and SourceReady reads the
      // bookmark through this pointer.
      reading_ = &state;
      try {
        RunReader(console, state);
      } catch (const Rebuilt&) {
        contents = state.onContents || state.currentPage < 1;
        // SourceReady has already set pages_ to the new count, so a reader on page 9 of an issue
        // cut to 7 pages comes back on page 7.
        page = std::min(state.currentPage, pages_);
      }
      reading_ = nullptr;
    }
  }
  // The errors of the last build, where it failed.
  const std::string& Told() const { return told_; }

 private:
  void SourceReady() {
    if (!watch_.Saved()) return;
    // A bookmark set in this reading is kept, as the reader would have saved it.
    std::optional<int16_t> mark;
    // Without a change in this reading mark stays empty, and the rebuilt issue keeps the bookmark
    // from its compile.
    if (reading_ != nullptr && reading_->markedPage != reading_->storedIssue.markedPage) {
      mark = reading_->markedPage;
    }
    Build build = BuildInto(issue_, source_, mark);
    if (!build.ok) {
      told_ = std::move(build.told);
      // Returning instead of throwing lets the reader go on with its present state.
      device_->ShowNote(build.first);
      return;
    }
    told_.clear();
    pages_ = build.pages;
    device_->ShowNote({});
    // Rebuilt does not derive from std::exception, so a handler for that type does not stop it on
    // its way to Read.
    throw Rebuilt{};
  }

  const PreviewOptions& options_;
  std::string source_;
  fs::path issue_;
  int16_t pages_;
  // Must stay declared after source_, from which it is initialised.
  SourceWatch watch_;
  TerminalDevice* device_ = nullptr;
  const ReaderState* reading_ = nullptr;
  std::string told_;
};

int Fail(const std::string& message, int status = 1) {
  std::cerr << "zine preview: " << Shown(message) << "\n";
  return status;
}

// The terminal given back, then what the end has to tell.
int GiveBack(std::optional<TerminalDevice>& device, int status) {
  const std::optional<std::string> failure = device->Release();
  device.reset();
  if (!failure) return status;
  Fail("the terminal could not be restored (" + *failure + "); type reset to restore it");
  // A failed restore turns success into 1 but does not hide another status: 143 stays 143.
  return status == 0 ? 1 : status;
}

// The reading over the built issue, in the terminal; the exit status.
int ReadInTerminal(Preview& preview, HeldSignals& held) {
  std::optional<TerminalDevice> device;
  try {
    device.emplace();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  // The device takes the signals now; those that came meanwhile reach it.
  held.Let();
  int status = 0;
  std::string reason;
  try {
    // Read does not return, so one of the handlers below sets the status. For SIGTERM, 15, that is
    // 128 + 15 = 143.
    preview.Read(*device);
  } catch (const ProgramExit& end) {
    status = end.status;
    reason = end.reason;
    if (!end.report.empty()) std::cout << end.report << "\n";
  } catch (const TerminalSignal& ended) {
    status = 128 + ended.signal;
  } catch (const std::exception& error) {
    status = kUnexpectedErrorStatus;
    reason = error.what();
  }
  // Held again before the device goes, so that no ending signal kills the program between the
  // release and the removal of the scratch folder.
  held.Hold();
  status = GiveBack(device, status);
  // Messages wait until the terminal is given back, so that they land on the ordinary screen.
  if (!reason.empty()) Fail(reason);
  std::cerr << preview.Told();
  return status;
}

}  // namespace

int RunPreview(const PreviewOptions& options) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return Fail("standard input and output must be a terminal");
  }
  std::error_code error;
  const fs::path here = fs::current_path(error);
  // The reader runs in the scratch folder: the source is named from anywhere.
  const std::string source = fs::absolute(options.source, error).string();
  // Declared outside the try block, so it is destroyed after scratch: a signal left pending is
  // delivered once the folder has been removed.
  HeldSignals held;
  try {
    ScratchFolder scratch;
    const fs::path issue = scratch.Path() / "issue";
    Build first = BuildInto(issue, source, std::nullopt);
    if (!first.ok) {
      std::cerr << first.told;
      return 1;
    }
    // Page 0, the default, passes. With 7 pages, --page 8 ends here with status 2, before the
    // terminal is taken.
    if (options.page > first.pages) {
      return Fail("--page " + std::to_string(options.page) + " is past the end of the issue (" +
                      std::to_string(first.pages) + (first.pages == 1 ? " page)" : " pages)"),
                  2);
    }
    Preview preview(options, source, issue, first.pages);
    const int status = ReadInTerminal(preview, held);
    // Read moved the process into the scratch folder; this leaves it before scratch is destroyed.
    if (!here.empty()) fs::current_path(here, error);
    return status;
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}

}  // namespace lector::zine
