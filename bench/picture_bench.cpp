// What a picture of a screen costs: rendering a frame to pixels, encoding the PNG, a whole
// `zine shot` of a page (copying the issue, running the reader, rendering, encoding) and a page
// of the web export. Reports only; never fails on a time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/issue_source.h"
#include "data/issue_writer.h"
#include "export_html_command.h"
#include "render/renderer.h"
#include "shot_formats.h"
#include "shot_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

// The demo issue, built once into a scratch folder that goes when the run ends.
struct DemoIssueFolder {
  DemoIssueFolder() {
    std::ifstream in(std::string(LECTOR_SOURCE_DIR) + "/examples/demo/demo.txt");
    std::stringstream source;
    source << in.rdbuf();
    const CompiledIssue compiled = CompileIssueSource(source.str());
    std::string pattern = (fs::temp_directory_path() / "lector-bench-XXXXXX").string();
    if (!compiled.Ok() || ::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("no demo issue");
    }
    path = pattern;
    if (!WriteIssue(path, compiled.issue).empty()) throw std::runtime_error("demo not written");
  }
  ~DemoIssueFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

const fs::path& DemoFolder() {
  static const DemoIssueFolder folder;
  return folder.path;
}

Frame DemoPage(int page) {
  const zine::IssueCopy issue(DemoFolder());
  ScriptedDevice device(issue.KeysToPage(page));
  issue.Run(device);
  return device.LastFrame();
}

void BM_RenderFrame(benchmark::State& state) {
  const Frame frame = DemoPage(3);
  for (auto _ : state) benchmark::DoNotOptimize(render::RenderFrame(frame));
}

void BM_EncodePng(benchmark::State& state) {
  const render::Image image = render::RenderFrame(DemoPage(3));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = zine::PngBytes(image, static_cast<int>(state.range(0))).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ShotOfAPage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zine::PngBytes(render::RenderFrame(DemoPage(9)), 1));
  }
}

void BM_ScreenHtml(benchmark::State& state) {
  const Frame frame = DemoPage(3);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = zine::ScreenHtml(frame).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodePng)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShotOfAPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenHtml)->Unit(benchmark::kMicrosecond);

}  // namespace lector
