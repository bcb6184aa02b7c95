// What the terminal device writes for the reader's common steps: bytes and CPU time of one
// frame diff, against the least possible (the UTF-8 of the changed cells and the moves that
// reach them) and against repainting the whole screen. Reports only; never fails on a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/issue_writer.h"
#include "data/startup.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/scripted_device.h"
#include "platform/terminal_device.h"
#include "reader/main_loop.h"

namespace lector {
namespace {

using namespace lector::literals;

// Pages of text as an issue has them: full lines of words with accents, different on each page.
Issue BenchIssue() {
  static constexpr std::string_view kWords[] = {
      "disquete"_cp, "página"_cp,  "revista"_cp, "música"_cp, "pantalla"_cp, "vídeo"_cp,
      "memoria"_cp,  "sección"_cp, "lector"_cp,  "número"_cp, "el"_cp,       "la"_cp,
      "de"_cp,       "y"_cp,       "que"_cp,     "en"_cp,     "ñandú"_cp,    "código"_cp};
  std::mt19937 random(1);
  Issue issue;
  issue.record.issueName.Assign("Revista de banco de pruebas");
  issue.record.pageCount = 40;
  for (int p = 0; p < 40; ++p) {
    std::vector<std::string> lines;
    for (int k = 0; k < kPageLines; ++k) {
      std::string line = "  ";
      for (;;) {
        const std::string_view word = kWords[random() % std::size(kWords)];
        if (line.size() + word.size() + 1 > 72) break;
        line += word;
        line += ' ';
      }
      lines.push_back(k % 7 == 6 ? std::string() : line);
    }
    issue.pages.push_back(MakePage(lines));
  }
  for (int k = 0; k < 12; ++k) {
    ContentsEntry entry;
    entry.title.Assign("Capitulo " + std::to_string(k + 1) + " de la revista");
    entry.author.Assign("Autor " + std::to_string(k + 1));
    entry.description.Assign("Una descripcion de la seccion numero " + std::to_string(k + 1));
    entry.startPage = static_cast<int16_t>(1 + 3 * k);
    issue.entries.push_back(entry);
  }
  return issue;
}

// The frames the reader presents at each of its waits for the keys, run in-process.
std::vector<Frame> FramesAtKeys(const std::vector<KeyPress>& keys) {
  const auto previous = std::filesystem::current_path();
  std::string folder = (std::filesystem::temp_directory_path() / "lector-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  if (const std::string error = WriteIssue(folder, BenchIssue()); !error.empty()) {
    throw std::runtime_error(error);
  }
  std::filesystem::current_path(folder);
  ScriptedDevice device(keys);
  {
    ReaderState state;
    Console console(device);
    try {
      RunReader(console, state);
    } catch (const ProgramEnd&) {
    } catch (const ScriptEnd&) {
    }
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  std::vector<Frame> frames;
  for (std::size_t n = 0; n < keys.size(); ++n) frames.push_back(device.FrameAtKey(n));
  return frames;
}

// The bytes no diff can go below: each changed cell's UTF-8, and the shortest move to every
// changed cell that does not follow the one before it on its row.
std::size_t LeastBytes(const Frame& before, const Frame& after) {
  std::size_t bytes = 0;
  std::optional<std::pair<int, int>> at;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = after.At(column, row);
      if (cell == before.At(column, row)) continue;
      if (!at || *at != std::pair{column, row}) bytes += CursorMove(at, column, row).size();
      std::string glyph;
      AppendGlyph(glyph, cell.character);
      bytes += glyph.size();
      at = column < kScreenColumns ? std::optional(std::pair{column + 1, row}) : std::nullopt;
    }
  }
  return bytes;
}

const TerminalProfile kProfile{ColourDepth::kAnsi16, true};

// One step of the reader: the frames from the wait before its first key to the wait after its
// last key; each transition is one Paint.
struct Step {
  std::vector<Frame> frames;
};

KeyPress Scan(uint8_t code) {
  return KeyPress::Extended(code);
}

// Keys from start-up: any key ends the opening, Enter leaves the contents for page 1.
Step StepOf(std::vector<KeyPress> lead, std::vector<KeyPress> step) {
  std::vector<KeyPress> keys = {'x', 13};
  keys.insert(keys.end(), lead.begin(), lead.end());
  const std::size_t first = keys.size();
  keys.insert(keys.end(), step.begin(), step.end());
  keys.push_back('q');  // a key without a command, so the frame after the step is kept
  const std::vector<Frame> frames = FramesAtKeys(keys);
  return {std::vector<Frame>(frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end())};
}

void RunStep(benchmark::State& state, const Step& step) {
  // A painter that shows the first frame, as the terminal does when the step begins.
  FramePainter primed(kProfile);
  std::string out;
  primed.Paint(step.frames.front(), out);

  std::size_t written = 0;
  std::size_t least = 0;
  std::size_t full = 0;
  {
    FramePainter painter = primed;
    for (std::size_t k = 1; k < step.frames.size(); ++k) {
      out.clear();
      painter.Paint(step.frames[k], out);
      written += out.size();
      least += LeastBytes(step.frames[k - 1], step.frames[k]);
      FramePainter fresh(kProfile);
      out.clear();
      fresh.Paint(step.frames[k], out);
      full += out.size();
    }
  }
  for (auto _ : state) {
    FramePainter painter = primed;
    for (std::size_t k = 1; k < step.frames.size(); ++k) {
      out.clear();
      painter.Paint(step.frames[k], out);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(written);
  state.counters["least"] = static_cast<double>(least);
  state.counters["full_repaint"] = static_cast<double>(full);
  state.counters["vs_least"] =
      least ? static_cast<double>(written) / static_cast<double>(least) : 0;
  state.counters["vs_full"] = static_cast<double>(written) / static_cast<double>(full);
}

void BM_PageTurn(benchmark::State& state) {
  static const Step step = StepOf({}, {Scan(81)});
  RunStep(state, step);
}

void BM_GoTo(benchmark::State& state) {
  // P, two digits, Enter: the prompt, the field as it fills, then page 27.
  static const Step step = StepOf({}, {'P', '2', '7', 13});
  RunStep(state, step);
}

void BM_ContentsBatch(benchmark::State& state) {
  static const Step step = StepOf({'S'}, {Scan(80)});
  RunStep(state, step);
}

void BM_HelpPanel(benchmark::State& state) {
  static const Step step = StepOf({}, {'A'});
  RunStep(state, step);
}

BENCHMARK(BM_PageTurn);
BENCHMARK(BM_GoTo);
BENCHMARK(BM_ContentsBatch);
BENCHMARK(BM_HelpPanel);

}  // namespace
}  // namespace lector

BENCHMARK_MAIN();
