// zine search over a shelf of 100 issues of 1,000 full pages each (2.1 million lines): the
// search unit alone, the same with each issue's check of its heads and sizes before it (what the
// command does), and `zine search` as a process of its own, with a word found on one page of each
// issue and with one found nowhere, and its peak memory over an issue whose page file has grown
// to 2 GB of holes.
// Reports only; never fails on a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "data/issue_folder.h"
#include "data/issue_search.h"
#include "data/issue_writer.h"
#include "data/shelf.h"
#include "zine_process.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

constexpr int kIssues = 100;
constexpr int kPages = 1000;

// Written once; page 500 of each issue holds "disquetera".
const fs::path& Shelf() {
  static const fs::path shelf = [] {
    std::string name = (fs::temp_directory_path() / "search-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    const std::string line =
        *Utf8ToCp437("Una línea de texto de revista, larga como las de verdad, con acentos.");
    for (int n = 1; n <= kIssues; ++n) {
      Issue issue;
      issue.record.issueName.Assign("Revista " + std::to_string(n));
      issue.record.pageCount = kPages;
      for (int p = 1; p <= kPages; ++p) {
        std::vector<std::string> lines(kPageLines, line);
        if (p == kPages / 2) lines[10] = "La disquetera de la redaccion";
        issue.pages.push_back(MakePage(lines));
      }
      for (int k = 0; k < kMaxEntries; ++k) {
        ContentsEntry entry;
        entry.title.Assign("Seccion " + std::to_string(k + 1));
        entry.author.Assign("Autor");
        entry.description.Assign("Descripcion");
        entry.startPage = static_cast<int16_t>(1 + k * kPages / kMaxEntries);
        issue.entries.push_back(entry);
      }
      const fs::path folder = fs::path(name) / ("revista" + std::to_string(n));
      fs::create_directory(folder);
      if (!WriteIssue(folder, issue).empty()) throw std::runtime_error("cannot write an issue");
    }
    std::atexit([] { fs::remove_all(Shelf()); });
    return fs::path(name);
  }();
  return shelf;
}

// The search unit over every issue of the shelf; the matches found.
long long SearchShelf(const SearchPattern& pattern, bool check) {
  std::error_code error;
  long long found = 0;
  for (const ShelfIssue& shelved : ShelfIssues(Shelf(), error)) {
    OpenIssue issue(shelved.folder);
    if (check) benchmark::DoNotOptimize(issue.CheckStructure());
    SearchIssue(issue.Readable(), pattern, [&](const SearchMatch&) { ++found; });
  }
  return found;
}

void BM_SearchShelf(benchmark::State& state) {
  const bool check = state.range(0) != 0;
  state.SetLabel(check ? "with the check" : "search alone");
  const SearchPattern pattern = *SearchPattern::Compile("disquetera", {});
  Shelf();
  for (auto _ : state) {
    if (SearchShelf(pattern, check) != kIssues) state.SkipWithError("wrong matches");
  }
  state.SetItemsProcessed(state.iterations() * kIssues * kPages * kPageLines);
}
BENCHMARK(BM_SearchShelf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first issue of the shelf with its page file grown to 2 GB of holes, in a folder of the
// shelf's own temporary folder that is no issue of it.
const fs::path& SparseTail() {
  static const fs::path folder = [] {
    const fs::path path = Shelf() / ".tail";
    fs::create_directory(path);
    for (const std::string_view name : {kPagesFileName, kContentsFileName, kIssueFileName}) {
      fs::copy_file(Shelf() / "revista1" / name, path / name, fs::copy_options::overwrite_existing);
    }
    fs::resize_file(path / kPagesFileName, std::uintmax_t{2} << 30);
    return path;
  }();
  return folder;
}

// `zine search [-i] WORD FOLDER` from exec to exit, and its peak memory.
void BM_ZineSearchProcess(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const char* labels[] = {"found nowhere", "found in each issue, -i", "the 2 GB tail"};
  state.SetLabel(labels[kind]);
  std::vector<std::string> args = {"search"};
  if (kind == 1) args.insert(args.end(), {"-i", "DISQUETERA"});
  if (kind != 1) args.push_back("ausente");
  args.push_back((kind == 2 ? SparseTail() : Shelf()).string());
  const int want = kind == 0 ? 1 : kind == 1 ? 0 : 2;  // the tail is an error
  long peak = 0;
  for (auto _ : state) {
    const long used = RunZine(args, want);
    if (used < 0) state.SkipWithError("zine search failed");
    peak = std::max(peak, used);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ZineSearchProcess)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lector
