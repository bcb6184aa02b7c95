// zine check on issues of 16, 1,000 and 32,767 pages: the check's time and pages a second, and
// the whole command's time and peak memory as a process of its own; beside them the same check
// reading one page record at a time, as the reader reads pages, which is what reading in large
// blocks saves. Reports only; never fails on a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/issue_folder.h"
#include "data/issue_writer.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

// An issue of full pages of text and a hundred sections, written once per size.
const fs::path& IssueFolder(int pages) {
  static std::map<int, fs::path> folders;
  auto& folder = folders[pages];
  if (!folder.empty()) return folder;
  std::string name = (fs::temp_directory_path() / "check-bench-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
  folder = name;
  Issue issue;
  issue.record.issueName.Assign("Banco de pruebas");
  issue.record.pageCount = static_cast<int16_t>(pages);
  const std::string line = "Una linea de texto de revista, larga como las de verdad, con su punto.";
  for (int p = 0; p < pages; ++p) {
    issue.pages.push_back(MakePage(std::vector<std::string>(kPageLines, line)));
  }
  for (int k = 0; k < std::min(pages, kMaxEntries); ++k) {
    ContentsEntry entry;
    entry.title.Assign("Seccion " + std::to_string(k + 1));
    entry.author.Assign("Autor");
    entry.description.Assign("Descripcion");
    entry.startPage = static_cast<int16_t>(1 + k * pages / std::min(pages, kMaxEntries));
    issue.entries.push_back(entry);
  }
  if (!WriteIssue(folder, issue).empty()) throw std::runtime_error("cannot write the issue");
  std::atexit([] {
    for (const auto& [count, path] : folders) fs::remove_all(path);
  });
  return folder;
}

// `zine check FOLDER` as a process of its own: its peak resident memory in kB.
long RunZineCheck(const fs::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(LECTOR_ZINE_PATH, "zine", "check", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void BM_CheckIssue(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const fs::path& folder = IssueFolder(pages);
  for (auto _ : state) {
    const CheckReport report = CheckIssueFolder(folder);
    if (report.HasErrors()) state.SkipWithError("the issue has errors");
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.SetBytesProcessed(state.iterations() * pages * kPageRecordSize);
}
BENCHMARK(BM_CheckIssue)->Arg(16)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The whole command, from exec to exit: time and peak memory.
void BM_ZineCheckProcess(benchmark::State& state) {
  const fs::path& folder = IssueFolder(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) {
    const long kb = RunZineCheck(folder);
    if (kb < 0) state.SkipWithError("zine check failed");
    peak = std::max(peak, kb);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ZineCheckProcess)
    ->Arg(16)
    ->Arg(1000)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pages alone, one read of 1,579 bytes for each.
void BM_CheckPagesRecordByRecord(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const fs::path path = IssueFolder(pages) / kPagesFileName;
  std::vector<uint8_t> record(kPageRecordSize);
  for (auto _ : state) {
    IssueChecker checker;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (int page = 1; ::read(fd, record.data(), record.size()) == kPageRecordSize; ++page) {
      checker.CheckPages(page, record);
    }
    ::close(fd);
    benchmark::DoNotOptimize(checker.Finish());
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_CheckPagesRecordByRecord)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lector
