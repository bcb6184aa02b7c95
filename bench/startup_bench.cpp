// The reader's start beside less's, and the tools' cost beside their work, on issues of 16, 1,000
// and 32,767 pages built by zine from one source each:
// - exec to first frame and peak memory of lector (80 x 25) and of less (80 x 23) showing the
//   same page texts, on a pseudo-terminal, TERM=xterm-256color, in interleaved rounds (medians);
// - zine build's peak memory against the largest file it writes;
// - zine shot's time and peak memory for one picture.
// Where LECTOR_BENCH_BEFORE_READER or LECTOR_BENCH_BEFORE_ZINE name other builds of the programs,
// their figures come beside, from the same rounds. Reports only; never fails on a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/records.h"
#include "figures.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 7;
// The first frame has ended when nothing more comes for this long; the opening's first pause is
// ten times longer.
constexpr int kQuietMs = 30;

// A source of full pages of text, different on each, and up to a hundred sections.
std::string SourceText(int pages) {
  std::string text = "@issue Banco de pruebas\n";
  const int sections = std::min(pages, kMaxEntries);
  int next = 0;
  for (int p = 0; p < pages; ++p) {
    if (next < sections && p == next * pages / sections) {
      text += "@entry Seccion " + std::to_string(++next) +
              "\n@author Autor\n@description Descripcion\n";
    }
    for (int k = 0; k < kPageLines; ++k) {
      text += "Pagina " + std::to_string(p + 1) + ", linea " + std::to_string(k + 1) +
              ": texto de revista, larga como las de verdad.\n";
    }
  }
  return text;
}

// The page texts as less shows them: 21 lines a page.
std::string PageText(int pages) {
  std::string text;
  for (int p = 0; p < pages; ++p) {
    for (int k = 0; k < kPageLines; ++k) {
      text += "Pagina " + std::to_string(p + 1) + ", linea " + std::to_string(k + 1) +
              ": texto de revista, larga como las de verdad.\n";
    }
  }
  return text;
}

// Another build of a program to measure beside ours, if named.
const char* Before(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && *path != '\0' ? path : nullptr;
}

// The peak resident memory of a process's own image, in kB: VmHWM, which starts again at exec,
// where the rusage figure keeps the peak of the large process that forked it.
long PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Follows a child that asked to be traced until it exits, stopped once at its exit to read its
// peak; its exit status, or -1.
int WaitNotingPeak(pid_t child, long& kb) {
  int got = 0;
  if (::waitpid(child, &got, 0) != child || !WIFSTOPPED(got)) return -1;  // at its exec
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  int signal = 0;
  for (;;) {
    ::ptrace(PTRACE_CONT, child, nullptr, signal);
    if (::waitpid(child, &got, 0) != child) return -1;
    if (WIFEXITED(got)) return WEXITSTATUS(got);
    if (WIFSIGNALED(got)) return -1;
    signal = 0;
    if (got >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      kb = PeakOf(child);
    } else {
      signal = WSTOPSIG(got);
    }
  }
}

struct Run {
  double ms = -1;  // to the end of what was timed
  long kb = -1;    // peak resident memory
};

// A program as a process of its own, output thrown away: its time to exit and peak memory, or
// -1s where it does not exit with `status`.
Run RunProgram(const char* path, std::vector<std::string> args, int status = 0) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const double start = NowMs();
  // Sharing this process's memory until the exec, which then has none of it to drop.
  const pid_t child = ::vfork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(path, argv.data());
    ::_exit(127);
  }
  long kb = -1;
  if (WaitNotingPeak(child, kb) != status) return {};
  return {NowMs() - start, kb};
}

struct Issue {
  fs::path source, folder, text;
};

// Built once per size, by zine itself.
const Issue& IssueOf(int pages) {
  static std::map<int, Issue> issues;
  static fs::path root;
  if (root.empty()) {
    std::string name = (fs::temp_directory_path() / "startup-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = name;
    std::atexit([] { fs::remove_all(root); });
  }
  Issue& issue = issues[pages];
  if (!issue.folder.empty()) return issue;
  const std::string stem = std::to_string(pages);
  issue = {root / (stem + ".txt"), root / stem, root / (stem + "-pages.txt")};
  std::ofstream(issue.source) << SourceText(pages);
  std::ofstream(issue.text) << PageText(pages);
  if (RunProgram(LECTOR_ZINE_PATH, {"zine", "build", issue.source, issue.folder}).ms < 0) {
    throw std::runtime_error("zine build failed");
  }
  return issue;
}

// The program on a pseudo-terminal of the size given, in the folder: from its exec to the last
// byte of its first frame, and its peak memory by then.
Run FirstFrame(const char* path, const std::vector<std::string>& args, const fs::path& folder,
               unsigned short rows) {
  // The child notes when it execs.
  auto* execAt = static_cast<double*>(
      ::mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char term[] = "TERM=xterm-256color";
  char pathVariable[] = "PATH=/usr/bin:/bin";
  char lessHistory[] = "LESSHISTFILE=-";
  char* environment[] = {term, pathVariable, lessHistory, nullptr};
  winsize size{rows, 80, 0, 0};
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  // Not a fork: an exec after one would first drop the copy of this large process's memory.
  const pid_t child = ::vfork();
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    *execAt = NowMs();
    ::execve(path, argv.data(), environment);
    ::_exit(127);
  }
  ::close(slave);
  double last = -1;
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, last < 0 ? 5000 : kQuietMs) <= 0) break;
    if (::read(master, buffer, sizeof buffer) <= 0) break;
    last = NowMs();
  }
  const long kb = PeakOf(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(master);
  const Run run{last < 0 ? -1 : last - *execAt, kb};
  ::munmap(execAt, sizeof(double));
  return run;
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  const Issue& issue = IssueOf(static_cast<int>(state.range(0)));
  const bool withLess = ::access("/usr/bin/less", X_OK) == 0;
  const char* before = Before("LECTOR_BENCH_BEFORE_READER");
  std::vector<double> lector, less, lectorMb, lessMb, beforeMs, beforeMb;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      if (before != nullptr) {
        const Run old = FirstFrame(before, {"lector"}, issue.folder, 25);
        beforeMs.push_back(old.ms);
        beforeMb.push_back(static_cast<double>(old.kb) / 1024.0);
      }
      const Run reader = FirstFrame(LECTOR_READER_PATH, {"lector"}, issue.folder, 25);
      if (reader.ms < 0) state.SkipWithError("lector wrote nothing");
      lector.push_back(reader.ms);
      lectorMb.push_back(static_cast<double>(reader.kb) / 1024.0);
      if (!withLess) continue;
      const Run pager =
          FirstFrame("/usr/bin/less", {"less", issue.text.string()}, issue.folder, 23);
      if (pager.ms < 0) state.SkipWithError("less wrote nothing");
      less.push_back(pager.ms);
      lessMb.push_back(static_cast<double>(pager.kb) / 1024.0);
    }
  }
  state.counters["lector_ms"] = Median(lector);
  state.counters["lector_MB"] = Median(lectorMb);
  if (before != nullptr) {
    state.counters["before_ms"] = Median(beforeMs);
    state.counters["before_MB"] = Median(beforeMb);
  }
  if (!withLess) return;
  state.counters["less_ms"] = Median(less);
  state.counters["less_MB"] = Median(lessMb);
  state.counters["ms_vs_less"] = Median(lector) / Median(less);
  state.counters["MB_vs_less"] = Median(lectorMb) / Median(lessMb);
}
BENCHMARK(BM_ExecToFirstFrame)
    ->Arg(16)
    ->Arg(1000)
    ->Arg(32767)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Peak memory against the largest file written, PANTALLA.DAT.
void BM_ZineBuildProcess(benchmark::State& state) {
  const Issue& issue = IssueOf(static_cast<int>(state.range(0)));
  const fs::path folder = issue.folder.string() + "-again";
  const char* before = Before("LECTOR_BENCH_BEFORE_ZINE");
  long peak = 0, beforePeak = 0;
  for (auto _ : state) {
    const Run run =
        RunProgram(LECTOR_ZINE_PATH, {"zine", "build", "--force", issue.source, folder});
    if (run.ms < 0) state.SkipWithError("zine build failed");
    peak = std::max(peak, run.kb);
    if (before != nullptr) {
      state.PauseTiming();
      beforePeak = std::max(
          beforePeak, RunProgram(before, {"zine", "build", "--force", issue.source, folder}).kb);
      state.ResumeTiming();
    }
  }
  if (before != nullptr)
    state.counters["before_peak_MB"] = static_cast<double>(beforePeak) / 1024.0;
  const auto largest = static_cast<double>(fs::file_size(folder / kPagesFileName));
  fs::remove_all(folder);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  state.counters["largest_file_MB"] = largest / (1024.0 * 1024.0);
  state.counters["peak_vs_largest"] = static_cast<double>(peak) * 1024.0 / largest;
}
BENCHMARK(BM_ZineBuildProcess)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

// One PNG of a page, the whole command.
void BM_ZineShotProcess(benchmark::State& state) {
  const Issue& issue = IssueOf(static_cast<int>(state.range(0)));
  const fs::path picture = issue.folder.string() + "-shot.png";
  const char* before = Before("LECTOR_BENCH_BEFORE_ZINE");
  const std::vector<std::string> args = {"zine", "shot", issue.folder, "--page",
                                         "3",    "-o",   picture};
  long peak = 0;
  std::vector<double> beforeMs;
  for (auto _ : state) {
    const Run run = RunProgram(LECTOR_ZINE_PATH, args);
    if (run.ms < 0) state.SkipWithError("zine shot failed");
    peak = std::max(peak, run.kb);
    if (before != nullptr) {
      state.PauseTiming();
      beforeMs.push_back(RunProgram(before, args).ms);
      state.ResumeTiming();
    }
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  if (before != nullptr) state.counters["before_ms"] = Median(beforeMs);
}
BENCHMARK(BM_ZineShotProcess)->Arg(16)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lector
