#include "search_command.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "data/issue_folder.h"
#include "data/issue_search.h"
#include "finding_lines.h"
#include "json_writer.h"
#include "shelf_command.h"

namespace lector::zine {

Command AddSearchCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<SearchCommandOptions>(
      zine, "search",
      "Find a plain string (not a regular expression) in the issues' names, contents entries "
      "and page lines, as the reader shows them; accents fold to their bare letters unless "
      "--exact. One line per match: \"DIR: page N, line L: text\", \"DIR: entry K title: "
      "text\" (also author, description) or \"DIR: name: text\". A folder that holds no issue "
      "but folders that do is a shelf, searched issue by issue in the order zine shelf lists "
      "them. Exit status 0 when something matched, 1 when nothing did, 2 when an issue could "
      "not be searched whole.");
  command->add_option("PATTERN", options->pattern, "the string to find, in UTF-8")->required();
  command->add_option("DIR", options->folders, "the folders of the issues, or shelves of them")
      ->required();
  command->add_flag("-i,--ignore-case", options->ignoreCase, "ignore the case of letters");
  command->add_flag("--exact", options->exact,
                    "tell accented letters from bare ones (é is not e); case still counts "
                    "unless -i");
  command->add_flag("-w,--word-regexp", options->wholeWords,
                    "match whole words only: no letter, digit or _ just before or after");
  CLI::Option* count =
      command->add_flag("-c,--count", options->count, "print only the number of matches per issue");
  CLI::Option* list = command->add_flag("-l,--files-with-matches", options->listIssues,
                                        "print only the folder of each issue with a match");
  CLI::Option* json =
      command->add_flag("--json", options->json, "print the matches as one JSON document");
  const std::vector<CLI::Option*> context = {
      command
          ->add_option("-C,--context", options->context,
                       "show N lines of the page around each matching line")
          ->option_text("N"),
      command->add_option("-B,--before-context", options->before, "show N lines before each")
          ->option_text("N"),
      command->add_option("-A,--after-context", options->after, "show N lines after each")
          ->option_text("N")};
  for (CLI::Option* lines : context) {
    lines->check(CLI::Range(0, kPageLines))->excludes(count)->excludes(list)->excludes(json);
  }
  list->excludes(count)->excludes(json);
  // The help says what each takes; the usage error, what excludes what.
  for (CLI::Option* flag : {count, list, json}) flag->option_text(" ");
  command
      ->add_option("--color", options->color,
                   "colour the matches: auto (where standard output is a terminal, and TERM is "
                   "not dumb), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->option_text("WHEN");
  command
      ->add_option("-j,--threads", options->threads,
                   "search N issues at a time (default: as many as the machine has cores)")
      ->check(CLI::PositiveNumber)
      ->option_text("N");
  Command added = Runs(command, options, RunSearch);
  added.briefUsageErrors = true;
  return added;
}

namespace {

// Standard output in large writes: a shelf can give a match on every line.
class Output {
 public:
  ~Output() { Flush(); }
  Output& operator<<(std::string_view text) {
    if (buffer_.size() + text.size() < kSize) {
      buffer_ += text;
      return *this;
    }
    Flush();
    std::fwrite(text.data(), 1, text.size(), stdout);  // a large text as it stands
    return *this;
  }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    std::fflush(stdout);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;
  std::string buffer_;
};

// grep's colours: the folder, the place, the separators and the match.
constexpr std::string_view kFolderColour = "\33[35m", kPlaceColour = "\33[32m",
                           kSeparatorColour = "\33[36m", kMatchColour = "\33[01;31m",
                           kPlain = "\33[m";

std::string Painted(std::string_view text, std::string_view colour, bool on) {
  if (!on) return std::string(text);
  return std::string(colour) + std::string(text) + std::string(kPlain);
}

// Whether --color=WHEN colours: auto as grep, where standard output is a terminal whose TERM is
// not dumb.
bool Colours(const std::string& when) {
  if (when != "auto") return when == "always";
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
}

// "page 3, line 7", "entry 2 title", "name".
std::string Place(const SearchMatch& match) {
  if (match.kind == MatchKind::kPage) {
    return "page " + std::to_string(match.page) + ", line " + std::to_string(match.line);
  }
  if (match.kind == MatchKind::kName) return "name";
  return "entry " + std::to_string(match.entry) + " " + std::string(MatchKindName(match.kind));
}

// The text with each match in its colour.
std::string MarkedText(const SearchMatch& match) {
  std::string text;
  std::size_t at = 0;
  for (const auto& [begin, end] : match.marks) {
    if (begin == end) continue;  // the empty pattern's, which marks nothing
    text += match.text.substr(at, begin - at);
    text += Painted(match.text.substr(begin, end - begin), kMatchColour, true);
    at = end;
  }
  return text + match.text.substr(at);
}

// A place that does not apply to the kind of match, 0, is null.
void JsonPlace(JsonWriter& json, std::string_view key, int number) {
  json.Key(key);
  if (number > 0) {
    json.Number(number);
  } else {
    json.Null();
  }
}

// The JSON object of a match or a count opened, with the fields that each of an issue's shares.
void JsonIssue(JsonWriter& json, const std::string& folder,
               const std::optional<std::string>& name) {
  json.BeginObject().Path("dir", folder).Key("issue");
  if (name) {
    json.String(*name);
  } else {
    json.Null();
  }
}

void JsonMatch(JsonWriter& json, const SearchMatch& match) {
  json.Key("kind").String(MatchKindName(match.kind));
  JsonPlace(json, "entry", match.entry);
  JsonPlace(json, "page", match.page);
  JsonPlace(json, "line", match.line);
  json.Key("text").String(match.text).EndObject();
}

// Each line of a finding, after the command's name, for standard error.
std::string Complaint(const std::string& lines) {
  std::string said;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) said += "zine search: " + line + "\n";
  return said;
}

// What every issue's search shares.
struct Settings {
  const SearchCommandOptions& options;
  const SearchPattern& pattern;
  SearchShown shown;
  bool colour = false;
  // Between groups of lines (with context) or between JSON objects; an issue's output starts
  // without it.
  std::string_view separator;
};

// An issue to search, or what was wrong with a folder given, in the order they were given.
struct Job {
  std::optional<ShelfIssue> issue;
  std::string complaint;
};

// What the search of one issue gives: printed in the jobs' order, whatever thread found it.
struct Result {
  std::string out, err;
  long long matches = 0;
  bool failed = false;
};

// The search of one issue, its output written as it goes.
class IssueSearch {
 public:
  IssueSearch(const Settings& settings, const ShelfIssue& shelved)
      : settings_(settings),
        folder_(shelved.folder.string()),
        shownFolder_(Painted(Shown(folder_), kFolderColour, settings.colour)),
        matchSeparator_(Painted(":", kSeparatorColour, settings.colour) + " "),
        contextSeparator_(Painted("-", kSeparatorColour, settings.colour) + " ") {}
  Result Run();

 private:
  void Add(const SearchMatch& match);
  void Group(const SearchMatch& match);
  void Totals();

  const Settings& settings_;
  const std::string folder_;
  // As printed, in their colours: the folder, and what follows it and the place.
  const std::string shownFolder_, matchSeparator_, contextSeparator_;
  std::optional<std::string> name_;
  JsonWriter json_;
  Result result_;
  int lastPage_ = 0, lastLine_ = 0;  // the page line printed last, for context's groups
};

Result IssueSearch::Run() {
  OpenIssue issue(folder_);
  // A damaged issue is still searched as far as the reader could show it. The pages' lines give
  // only warnings: the errors are all in the files' heads and sizes.
  const CheckReport report = issue.CheckStructure();
  if (report.HasErrors()) {
    result_.err = Complaint(FindingLines(folder_, report, true));
    result_.failed = true;
  }
  const ReadableIssue readable = issue.Readable();
  if (readable.record) name_ = ShownText(readable.record->issueName.Text());
  try {
    SearchIssue(
        readable, settings_.pattern, [this](const SearchMatch& match) { Add(match); },
        settings_.shown);
  } catch (const IssueReadError& error) {
    result_.err += Complaint(Shown(folder_ + "/" + error.what()) + "\n");
    result_.failed = true;
  }
  Totals();
  return std::move(result_);
}

void IssueSearch::Add(const SearchMatch& match) {
  const SearchCommandOptions& options = settings_.options;
  if (!match.context) ++result_.matches;
  if (options.count || options.listIssues) return;
  Group(match);
  if (options.json) {
    JsonIssue(json_, folder_, name_);
    JsonMatch(json_, match);
    result_.out += json_.Take();
    return;
  }
  // Appended piece by piece: a shelf can give a million lines.
  const bool colour = settings_.colour;
  const std::string& separator = match.context ? contextSeparator_ : matchSeparator_;
  std::string& out = result_.out;
  out += shownFolder_;
  out += separator;
  out += colour ? Painted(Place(match), kPlaceColour, true) : Place(match);
  out += separator;
  out += colour ? MarkedText(match) : match.text;
  out += '\n';
}

// The separator before what does not follow on from what went before it in this issue; in
// JSON, before every object but the first.
void IssueSearch::Group(const SearchMatch& match) {
  const bool follows = !settings_.options.json && match.kind == MatchKind::kPage &&
                       match.page == lastPage_ && match.line == lastLine_ + 1;
  lastPage_ = match.kind == MatchKind::kPage ? match.page : 0;
  lastLine_ = match.line;
  if (!follows && !result_.out.empty()) result_.out += settings_.separator;
}

void IssueSearch::Totals() {
  const SearchCommandOptions& options = settings_.options;
  if (options.listIssues && result_.matches > 0) {
    result_.out = shownFolder_ + "\n";
  } else if (options.count && options.json) {
    JsonIssue(json_, folder_, name_);
    result_.out = json_.Key("count").Number(result_.matches).EndObject().Take();
  } else if (options.count) {
    result_.out = Shown(folder_) + ": " + std::to_string(result_.matches) + "\n";
  }
}

// Every issue of every folder given, in the order given, or what kept a folder from giving any.
std::vector<Job> Jobs(const std::vector<std::string>& folders) {
  std::vector<Job> jobs;
  for (const std::string& given : folders) {
    std::string problem;
    std::vector<ShelfIssue> issues = GivenIssues(given, problem);
    if (!problem.empty()) {
      jobs.push_back({std::nullopt, Complaint(Shown(FolderShown(given) + ": " + problem) + "\n")});
    }
    for (ShelfIssue& shelved : issues) jobs.push_back({std::move(shelved), {}});
  }
  return jobs;
}

Result Searched(const Settings& settings, const Job& job) {
  if (!job.issue) return {{}, job.complaint, 0, true};
  return IssueSearch(settings, *job.issue).Run();
}

// Runs work(k) for each k below count on `threads` threads, and give(k's result) in the order of
// k, each as soon as it and those before it are done. A thread starts no job more than a few a
// thread ahead of the one to give next, so that the results waiting stay few.
void InOrder(std::size_t count, unsigned threads, const std::function<Result(std::size_t)>& work,
             const std::function<void(Result&)>& give) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> done(count);
  std::size_t next = 0, given = 0;
  const std::size_t ahead = 16 * std::size_t{threads};
  const auto worker = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return next >= count || next < given + ahead; });
        if (next >= count) return;
        k = next++;
      }
      Result result = work(k);
      {
        const std::lock_guard lock(mutex);
        done[k] = std::move(result);
      }
      changed.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (; given < count;) {
    std::optional<Result> ready;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done[given].has_value(); });
      ready.swap(done[given]);
    }
    give(*ready);
    {
      const std::lock_guard lock(mutex);
      ++given;
    }
    changed.notify_all();
  }
}

unsigned Threads(const SearchCommandOptions& options, std::size_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = options.threads > 0 ? options.threads : cores;
  return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, wanted));
}

}  // namespace

int RunSearch(const SearchCommandOptions& options) {
  const std::optional<SearchPattern> pattern = SearchPattern::Compile(
      options.pattern, {options.ignoreCase, !options.exact, options.wholeWords});
  if (!pattern) {
    std::cerr << "zine search: the pattern is not UTF-8\n";
    return 2;
  }
  const bool colour = !options.json && Colours(options.color);
  // Counts and names show no line, so their matches need no marks.
  const bool marks = colour && !options.count && !options.listIssues;
  const SearchShown shown{options.before >= 0 ? options.before : options.context,
                          options.after >= 0 ? options.after : options.context, marks};
  const bool context = shown.before > 0 || shown.after > 0;
  const std::string groups = Painted("--", kSeparatorColour, colour) + "\n";
  const Settings settings{options, *pattern, shown, colour,
                          options.json ? "," : (context ? std::string_view(groups) : "")};
  const std::vector<Job> jobs = Jobs(options.folders);

  Output out;
  bool failed = false, printed = false;
  long long matches = 0;
  if (options.json) out << (options.count ? "{\"counts\":[" : "{\"matches\":[");
  InOrder(
      jobs.size(), Threads(options, jobs.size()),
      [&](std::size_t k) { return Searched(settings, jobs[k]); },
      [&](Result& result) {
        if (!result.err.empty()) {
          out.Flush();
          std::cerr << result.err;
        }
        if (!result.out.empty()) {
          if (printed) out << settings.separator;
          out << result.out;
          printed = true;
        }
        matches += result.matches;
        failed = failed || result.failed;
      });
  if (options.json) out << "]}\n";
  out.Flush();
  if (failed) return 2;
  return matches > 0 ? 0 : 1;
}

}  // namespace lector::zine
