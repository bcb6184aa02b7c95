// A page turn of the reader beside one of less, each on a pseudo-terminal of its own,
// TERM=xterm-256color, the demo issue and its page texts (less on 80 x 22, so that a key shows
// one page of 21 lines): key to frame, from the key's bytes written to the frame's last byte
// read back, and CPU time per turn, user and system, from a run with the turns against one
// without. Pages go forth and back. Beside them, the floor: a program that only answers each key
// with the bytes the reader wrote for it (floor/frame_echo.cpp), which no reader can beat on
// this machine; and the reading floor, the same program waiting as the reader waits, on the
// terminal and a signal pipe, and reading the page's record before each answer: what is left
// beneath the reader's own drawing and painting. Where LECTOR_BENCH_BEFORE_READER names another
// build of the reader, its figures come beside, from the same rounds. Reports only; never fails on
// a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_pages.h"
#include "figures.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr int kTurns = 100;
constexpr int kRounds = 3;
// A frame has ended when nothing more comes for this long.
constexpr int kQuietMs = 30;

// Reads until the program has written nothing for quietMs; the time of the last byte, or -1.
// The bytes go to `kept` where it is given.
double LastByteAt(int master, int quietMs, int firstMs = 2000, std::string* kept = nullptr) {
  double last = -1;
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, last < 0 ? firstMs : quietMs) <= 0) break;
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    if (kept != nullptr) kept->append(buffer, static_cast<std::size_t>(count));
    last = NowMs();
  }
  return last;
}

struct Program {
  std::vector<std::string> args;
  unsigned short rows;
  std::vector<std::string> lead;  // keys to the first page, each followed by its frame
  std::string forth, back, leave;
};

struct Session {
  std::vector<double> keyToFrameMs;
  double cpuMs = -1;
  std::string turnBytes[2];  // what the first turn forth and the first back wrote
};

// The program from start to its leaving, with `turns` page turns after the lead.
Session Run(const Program& program, const fs::path& folder, int turns) {
  std::vector<std::string> copy = program.args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char term[] = "TERM=xterm-256color";
  char pathVariable[] = "PATH=/usr/bin:/bin";
  char language[] = "LANG=C.UTF-8";
  char lessHistory[] = "LESSHISTFILE=-";
  char* environment[] = {term, pathVariable, language, lessHistory, nullptr};
  winsize size{program.rows, 80, 0, 0};
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return {};
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), environment);
    ::_exit(127);
  }
  Session session;
  // The reader's opening pauses between its frames: it has ended when a second passes.
  LastByteAt(master, 1000, 5000);
  for (const std::string& key : program.lead) {
    if (::write(master, key.data(), key.size()) < 0) break;
    LastByteAt(master, 300);
  }
  for (int turn = 0; turn < turns; ++turn) {
    const std::string& key = turn % 2 ? program.back : program.forth;
    const double start = NowMs();
    if (::write(master, key.data(), key.size()) < 0) break;
    const double end =
        LastByteAt(master, kQuietMs, 2000, turn < 2 ? &session.turnBytes[turn] : nullptr);
    if (end < 0) break;
    session.keyToFrameMs.push_back(end - start);
  }
  if (::write(master, program.leave.data(), program.leave.size()) > 0) LastByteAt(master, 200);
  // Its CPU time once it has ended; a program that does not end within two seconds is
  // killed, and its run counts for nothing.
  rusage usage{};
  int status = 0;
  pid_t ended = 0;
  for (int wait = 0; wait < 200 && ended == 0; ++wait) {
    ended = ::wait4(child, &status, WNOHANG, &usage);
    if (ended == 0) ::usleep(10'000);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  } else if (ended == child && WIFEXITED(status)) {
    session.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  ::close(master);
  return session;
}

struct Figures {
  std::vector<double> keyToFrameMs;
  std::vector<double> cpuPerTurnUs;
};

// One round: a run without turns and one with, for the CPU of the turns alone. The busy run.
Session Round(const Program& program, const fs::path& folder, Figures& figures) {
  const Session idle = Run(program, folder, 0);
  Session busy = Run(program, folder, kTurns);
  if (idle.cpuMs < 0 || busy.cpuMs < 0 || busy.keyToFrameMs.size() != kTurns) {
    throw std::runtime_error(program.args[0] + " did not take its turns and leave");
  }
  figures.keyToFrameMs.insert(figures.keyToFrameMs.end(), busy.keyToFrameMs.begin(),
                              busy.keyToFrameMs.end());
  figures.cpuPerTurnUs.push_back((busy.cpuMs - idle.cpuMs) * 1e3 / kTurns);
  return busy;
}

// The floor's program, answering with the reader's own bytes for a turn forth and back; where
// `reading`, it also waits and reads each page's record as the reader does.
Program Floor(const Program& reader, const Session& readerRun, const fs::path& folder,
              bool reading) {
  Program floor = reader;
  floor.args = {LECTOR_FRAME_ECHO_PATH};
  for (int k = 0; k < 2; ++k) {
    const fs::path frame = folder / ("turn-" + std::to_string(k) + ".bytes");
    std::ofstream(frame, std::ios::binary) << readerRun.turnBytes[k];
    floor.args.push_back(frame.string());
  }
  if (reading) floor.args.push_back((folder / "PANTALLA.DAT").string());
  return floor;
}

void BM_PageTurnBesideLess(benchmark::State& state) {
  const bool withLess = ::access("/usr/bin/less", X_OK) == 0;
  const char* before = std::getenv("LECTOR_BENCH_BEFORE_READER");
  if (before != nullptr && ::access(before, X_OK) != 0) before = nullptr;
  std::string folder = (fs::temp_directory_path() / "lector-turn-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const Issue issue = DemoIssue();
  if (const std::string error = WriteIssue(folder, issue); !error.empty()) {
    throw std::runtime_error(error);
  }
  const fs::path text = fs::path(folder) / "pages.txt";
  std::ofstream(text, std::ios::binary) << PageText(issue);
  // Any key ends the opening, Enter leaves the contents for page 1; Esc leaves.
  const Program reader{{LECTOR_READER_PATH}, 25, {"\r", "\r"}, "\x1b[6~", "\x1b[5~", "\x1b"};
  Program old = reader;
  if (before != nullptr) old.args = {before};
  const Program less{{"/usr/bin/less", text.string()}, 22, {}, " ", "b", "q"};
  Figures lector, oldLector, pager, floor, readingFloor;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Session readerRun = Round(reader, folder, lector);
      Round(Floor(reader, readerRun, folder, false), folder, floor);
      Round(Floor(reader, readerRun, folder, true), folder, readingFloor);
      if (before != nullptr) Round(old, folder, oldLector);
      if (withLess) Round(less, folder, pager);
    }
  }
  fs::remove_all(folder);
  auto report = [&](const std::string& name, const Figures& figures) {
    state.counters[name + "_ms"] = Median(figures.keyToFrameMs);
    state.counters[name + "_ms_90"] = Percentile90(figures.keyToFrameMs);
    state.counters[name + "_cpu_us"] = Median(figures.cpuPerTurnUs);
  };
  report("lector", lector);
  report("floor", floor);
  report("reading_floor", readingFloor);
  if (before != nullptr) report("before", oldLector);
  // The reader beside each floor: the goal is a bound on these.
  auto beside = [&](const std::string& name, const Figures& under) {
    state.counters["ms_vs_" + name] = Median(lector.keyToFrameMs) / Median(under.keyToFrameMs);
    state.counters["cpu_vs_" + name] = Median(lector.cpuPerTurnUs) / Median(under.cpuPerTurnUs);
  };
  beside("floor", floor);
  beside("reading_floor", readingFloor);
  if (!withLess) return;
  report("less", pager);
  auto ratios = [&](const std::string& name, const Figures& figures) {
    state.counters[name + "ms_vs_less"] = Median(figures.keyToFrameMs) / Median(pager.keyToFrameMs);
    state.counters[name + "cpu_vs_less"] =
        Median(figures.cpuPerTurnUs) / Median(pager.cpuPerTurnUs);
  };
  ratios("", lector);
  ratios("floor_", floor);
}
BENCHMARK(BM_PageTurnBesideLess)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lector
