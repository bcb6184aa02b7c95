#include "search_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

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
  command->add_flag("-c,--count", options->count, "print only the number of matches per issue");
  command->add_flag("--json", options->json, "print the matches as one JSON document");
  return Runs(command, options, RunSearch);
}

namespace {

// Standard output in large writes: a shelf can give a match on every line.
class Output {
 public:
  ~Output() { Flush(); }
  Output& operator<<(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (1 << 16)) Flush();
    return *this;
  }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    std::fflush(stdout);
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

// "page 3, line 7", "entry 2 title", "name".
std::string Place(const SearchMatch& match) {
  if (match.kind == MatchKind::kPage) {
    return "page " + std::to_string(match.page) + ", line " + std::to_string(match.line);
  }
  if (match.kind == MatchKind::kName) return "name";
  return "entry " + std::to_string(match.entry) + " " + std::string(MatchKindName(match.kind));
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

// Each line of a finding on standard error, after the command's name.
void Complain(Output& out, const std::string& lines) {
  out.Flush();
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) std::cerr << "zine search: " << line << "\n";
}

// A search under way: what it prints as it goes, and what it found.
struct Searching {
  const SearchCommandOptions& options;
  const SearchPattern& pattern;
  Output out;
  JsonWriter json;
  bool failed = false;
  long long matches = 0;

  void Issue(const ShelfIssue& shelved);
};

void Searching::Issue(const ShelfIssue& shelved) {
  const std::string folder = shelved.folder.string();
  OpenIssue issue(shelved.folder);
  const CheckReport report = issue.Check();
  // A damaged issue is still searched as far as the reader could show it.
  if (report.HasErrors()) {
    Complain(out, FindingLines(folder, report, true));
    failed = true;
  }
  const ReadableIssue readable = issue.Readable();
  std::optional<std::string> name;
  if (readable.record) name = ShownText(readable.record->issueName.Text());
  const std::string prefix = Shown(folder) + ": ";
  long long found = 0;
  try {
    SearchIssue(readable, pattern, [&](const SearchMatch& match) {
      ++found;
      if (options.count) return;
      if (options.json) {
        JsonIssue(json, folder, name);
        JsonMatch(json, match);
        out << json.Take();
      } else {
        out << prefix << Place(match) << ": " << match.text << "\n";
      }
    });
  } catch (const IssueReadError& error) {
    Complain(out, Shown(folder + "/" + error.what()) + "\n");
    failed = true;
  }
  matches += found;
  if (options.count && options.json) {
    JsonIssue(json, folder, name);
    out << json.Key("count").Number(found).EndObject().Take();
  } else if (options.count) {
    out << prefix << std::to_string(found) << "\n";
  }
}

}  // namespace

int RunSearch(const SearchCommandOptions& options) {
  const std::optional<SearchPattern> pattern =
      SearchPattern::Compile(options.pattern, {options.ignoreCase, !options.exact});
  if (!pattern) {
    std::cerr << "zine search: the pattern is not UTF-8\n";
    return 2;
  }
  Searching search{options, *pattern, {}, {}};
  if (options.json)
    search.json.BeginObject().Key(options.count ? "counts" : "matches").BeginArray();
  for (const std::string& given : options.folders) {
    std::string problem;
    const std::vector<ShelfIssue> issues = GivenIssues(given, problem);
    if (!problem.empty()) {
      Complain(search.out, Shown(FolderShown(given) + ": " + problem) + "\n");
      search.failed = true;
    }
    for (const ShelfIssue& shelved : issues) search.Issue(shelved);
  }
  if (options.json) search.out << search.json.EndArray().EndObject().Take() << "\n";
  search.out.Flush();
  if (search.failed) return 2;
  return search.matches > 0 ? 0 : 1;
}

}  // namespace lector::zine
