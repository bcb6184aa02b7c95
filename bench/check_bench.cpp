// zine check on issues of 16, 1,000 and 32,767 pages: the check's time and pages a second, and
// the whole command's time and peak memory as a process of its own; beside them the same check
// reading one page record at a time, as the reader reads pages, which is what reading in large
// blocks saves; and the peak memory of unpack and export text of that 16-page issue with a
// page file of 2 GB. Reports only; never fails on a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include "zine_process.h"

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

long RunZineCheck(const fs::path& folder) {
  return RunZine({"check", folder.string()});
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

// The 16-page issue with its page file grown to 2 GB of holes, in a folder inside that issue's
// (which goes with it): unpack and export text read only the counted pages, so their peak
// memory is the small issue's.
const fs::path& SparseTailFolder() {
  static const fs::path folder = [] {
    const fs::path path = IssueFolder(16) / "tail";
    fs::create_directory(path);
    for (const std::string_view name : {kPagesFileName, kContentsFileName, kIssueFileName}) {
      fs::copy_file(IssueFolder(16) / name, path / name, fs::copy_options::overwrite_existing);
    }
    fs::resize_file(path / kPagesFileName, std::uintmax_t{2} << 30);
    return path;
  }();
  return folder;
}

void BM_ZineSparseTailProcess(benchmark::State& state) {
  const bool unpack = state.range(0) == 0;
  state.SetLabel(unpack ? "unpack" : "export text");
  std::vector<std::string> args = {"unpack"};
  if (!unpack) args = {"export", "text"};
  args.insert(args.end(), {SparseTailFolder().string(), "-o", "/dev/null"});
  long peak = 0;
  for (auto _ : state) {
    const long kb = RunZine(args, 1);  // status 1: the tail is an error
    if (kb < 0) state.SkipWithError("zine failed");
    peak = std::max(peak, kb);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ZineSparseTailProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lector
