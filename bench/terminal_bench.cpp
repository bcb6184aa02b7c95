// What the frame painter writes for the reader's common steps, on the demo issue and on
// generated prose, for a true xterm (back-colour erase, repeat of any glyph), a terminal that
// only says xterm-256color, tmux and screen, as the reader would take each: bytes written, the
// least bytes any painter could write for the step's paintings in turn (lower_bound.h), their
// ratio, and what `less` writes for the same page texts. CPU time is Google Benchmark's. Reports
// only; never fails on a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/scripted_device.h"
#include "data/issue_source.h"
#include "data/issue_writer.h"
#include "demo_pages.h"
#include "files/program_end.h"
#include "lower_bound.h"
#include "pager_bytes.h"
#include "reader/main_loop.h"
#include "reader/startup.h"
#include "terminal/terminal_charset.h"
#include "terminal/terminal_device.h"
#include "terminal/terminfo.h"

namespace lector {
namespace {

using namespace lector::literals;

// Pages of text as an issue has them: full lines of words with accents, different on each page.
Issue ProseIssue() {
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
std::vector<Frame> FramesAtKeys(const Issue& issue, const std::vector<KeyPress>& keys) {
  const auto previous = std::filesystem::current_path();
  std::string folder = (std::filesystem::temp_directory_path() / "lector-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  if (const std::string error = WriteIssue(folder, issue); !error.empty()) {
    throw std::runtime_error(error);
  }
  std::filesystem::current_path(folder);
  ScriptedDevice device(keys);
  {
    ReaderState state;
    Console console(device);
    try {
      RunReader(console, state);
    } catch (const ProgramExit&) {
    } catch (const ScriptEnd&) {
    }
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  std::vector<Frame> frames;
  for (std::size_t n = 0; n < keys.size(); ++n) frames.push_back(device.FrameAtKey(n));
  return frames;
}

KeyPress Scan(uint8_t code) {
  return KeyPress::Extended(code);
}

// One step of the reader: the frames from the wait before its first key to the wait after its
// last key; each transition is one Paint. Turns: how many times the step repeats in it, so
// that figures are per turn. Pager keys: the same step typed to less, one group per turn.
struct Step {
  std::string name;
  std::vector<Frame> frames;
  int turns = 1;
  std::vector<std::string> pagerKeys;
};

// Keys from start-up: the lead first, then the step; a key without a command after it, so that
// the frame after the step is kept.
std::vector<Frame> StepFrames(const Issue& issue, std::vector<KeyPress> lead,
                              const std::vector<KeyPress>& step) {
  const std::size_t first = lead.size();
  lead.insert(lead.end(), step.begin(), step.end());
  lead.push_back('q');
  const std::vector<Frame> frames = FramesAtKeys(issue, lead);
  return {frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end()};
}

std::vector<Step> Steps(const Issue& issue) {
  // Any key ends the opening; Enter leaves the contents for page 1.
  const std::vector<KeyPress> atPage1 = {'x', 13};
  const int turns = std::min<int>(15, static_cast<int>(issue.pages.size()) - 1);
  std::vector<Step> steps;
  steps.push_back({"page turn", StepFrames(issue, atPage1, std::vector<KeyPress>(turns, Scan(81))),
                   turns, std::vector<std::string>(static_cast<std::size_t>(turns), " ")});
  // P, two digits, Enter: the prompt, the field as it fills, then page 12; less goes to its
  // first line.
  steps.push_back({"go-to",
                   StepFrames(issue, atPage1, {'P', '1', '2', 13}),
                   1,
                   {std::to_string(11 * kPageLines + 1) + "g"}});
  steps.push_back({"contents batch", StepFrames(issue, {'x', 13, 'S'}, {Scan(80)}), 1, {}});
  steps.push_back({"help panel", StepFrames(issue, atPage1, {'A'}), 1, {}});
  steps.push_back({"open contents", StepFrames(issue, {}, {'x'}), 1, {}});
  // A whole page on a terminal whose contents are unknown: start, resize, fg.
  steps.push_back({"full repaint", {StepFrames(issue, atPage1, {}).front()}, 1, {}});
  return steps;
}

struct Figures {
  double bytes = 0;
  double bound = 0;
  std::optional<double> pager;
};

Figures Measure(const Step& step, const TerminalProfile& profile, const char* term,
                const std::string& pageText) {
  Figures figures;
  std::size_t written = 0;
  std::size_t bound = 0;
  std::string out;
  FramePainter painter(profile);
  if (step.frames.size() == 1) {
    painter.Paint(step.frames.front(), out);
    written = out.size();
    bound = LeastBytesFromUnknown(step.frames.front(), profile);
  } else {
    painter.Paint(step.frames.front(), out);
    // From the terminal as the painter left it: no painter can start from elsewhere.
    const TerminalState start{painter.Cursor(), painter.Pen()};
    for (std::size_t k = 1; k < step.frames.size(); ++k) {
      out.clear();
      painter.Paint(step.frames[k], out);
      written += out.size();
    }
    bound = LeastBytesAlong(step.frames, profile, start);
  }
  if (written < bound) {
    throw std::logic_error(step.name + ": the painter wrote " + std::to_string(written) +
                           " bytes, less than the bound of " + std::to_string(bound) +
                           ": the bound is wrong");
  }
  figures.bytes = static_cast<double>(written) / step.turns;
  figures.bound = static_cast<double>(bound) / step.turns;
  if (!step.pagerKeys.empty()) {
    if (const auto pager = PagerBytes(pageText, term, step.pagerKeys)) {
      std::size_t total = 0;
      for (const std::size_t bytes : *pager) total += bytes;
      figures.pager = static_cast<double>(total) / step.turns;
    }
  }
  return figures;
}

void PaintStep(benchmark::State& state, const Step& step, const TerminalProfile& profile,
               const Figures& figures) {
  FramePainter primed(profile);
  std::string out;
  if (step.frames.size() > 1) primed.Paint(step.frames.front(), out);
  for (auto _ : state) {
    FramePainter painter = primed;
    for (std::size_t k = step.frames.size() > 1 ? 1 : 0; k < step.frames.size(); ++k) {
      out.clear();
      painter.Paint(step.frames[k], out);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  // The painter's own time for each frame, beside the whole turn of bench-web's key to frame.
  const auto painted = static_cast<double>(step.frames.size() > 1 ? step.frames.size() - 1 : 1);
  state.counters["per_frame"] = benchmark::Counter(
      painted, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = figures.bytes;
  state.counters["bound"] = figures.bound;
  state.counters["vs_bound"] = figures.bytes / figures.bound;
  if (figures.pager) {
    state.counters["less"] = *figures.pager;
    state.counters["vs_less"] = figures.bytes / *figures.pager;
  }
}

struct Terminal {
  std::string name;
  const char* term;
  TerminalProfile profile;
};

// The profile the reader takes for a TERM and its terminfo entry, in an environment that names
// one terminal more (`variable`, null for none).
Terminal TerminalFor(const char* term, const char* variable, const char* label) {
  const auto environment = [&](const char* name) -> const char* {
    if (std::string_view(name) == "TERM") return term;
    return variable && std::string_view(name) == variable ? "1" : nullptr;
  };
  return {label, term,
          TerminalProfile::For(environment, ReadTerminfo(term, nullptr, nullptr, nullptr))};
}

// A page turn's bytes in each charset, on xterm with its line drawing; beside no bound, as the
// bound counts UTF-8.
void PrintCharsetTurns(const TerminalProfile& xterm) {
  std::printf("\n%-42s %8s\n", "page turn by charset (bytes per turn)", "bytes");
  for (const auto& [label, issue] :
       {std::pair{"demo", DemoIssue()}, std::pair{"prose", ProseIssue()}}) {
    const Step turn = Steps(issue).front();
    for (const Charset charset : {Charset::kUtf8, Charset::kLatin1, Charset::kLatin9,
                                  Charset::kCp437, Charset::kCp850, Charset::kAscii}) {
      FramePainter painter(WithCharset(xterm, charset));
      std::string out;
      painter.Paint(turn.frames.front(), out);
      std::size_t written = 0;
      for (std::size_t k = 1; k < turn.frames.size(); ++k) {
        out.clear();
        painter.Paint(turn.frames[k], out);
        written += out.size();
      }
      const std::string name = std::string(label) + "/" + std::string(CharsetName(charset));
      std::printf("%-42s %8.0f\n", name.c_str(), static_cast<double>(written) / turn.turns);
    }
  }
}

}  // namespace
}  // namespace lector

int main(int argc, char** argv) {
  using namespace lector;
  // A true xterm: erase and repeat of any glyph; a terminal that only takes xterm's entry:
  // erase; tmux: erase and repeat of ASCII; screen: neither.
  const Terminal terminals[] = {TerminalFor("xterm-256color", "XTERM_VERSION", "xterm"),
                                TerminalFor("xterm-256color", nullptr, "xterm-256color"),
                                TerminalFor("tmux-256color", "TMUX", "tmux-256color"),
                                TerminalFor("screen", nullptr, "screen")};
  struct Row {
    std::string name;
    Figures figures;
  };
  std::vector<Row> rows;
  bool pagerMissing = false;
  for (const auto& [label, issue] :
       {std::pair{"demo", DemoIssue()}, std::pair{"prose", ProseIssue()}}) {
    const std::string pageText = PageText(issue);
    for (const Step& step : Steps(issue)) {
      for (const Terminal& terminal : terminals) {
        const Figures figures = Measure(step, terminal.profile, terminal.term, pageText);
        pagerMissing |= !step.pagerKeys.empty() && !figures.pager;
        const std::string name = std::string(label) + "/" + terminal.name + "/" + step.name;
        rows.push_back({name, figures});
        benchmark::RegisterBenchmark(name.c_str(),
                                     [step, terminal, figures](benchmark::State& state) {
                                       PaintStep(state, step, terminal.profile, figures);
                                     });
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-42s %8s %8s %6s %8s %6s\n", "step (bytes per turn)", "bytes", "bound", "ratio",
              "less", "/less");
  for (const Row& row : rows) {
    std::printf("%-42s %8.0f %8.0f %6.3f", row.name.c_str(), row.figures.bytes, row.figures.bound,
                row.figures.bytes / row.figures.bound);
    if (row.figures.pager) {
      std::printf(" %8.0f %6.3f", *row.figures.pager, row.figures.bytes / *row.figures.pager);
    }
    std::printf("\n");
  }
  if (pagerMissing) std::printf("less is not installed here: its column is left out\n");
  PrintCharsetTurns(terminals[0].profile);
  return 0;
}
