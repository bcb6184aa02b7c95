// zine new's starter and the watch under zine preview; the preview itself runs in tmux
// (tests/e2e/preview.sh).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/issue_source.h"
#include "new_command.h"
#include "preview_command.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;
using lector::testing::TempFolder;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ZineNew, TheStarterBuildsCleanAndShowsEveryDirectiveUnderItsComment) {
  const CompiledIssue compiled = CompileIssueSource(kStarterSource);
  // GoogleTest evaluates what is streamed after a check only when the check fails, so front() is
  // not reached on an empty list here or for the warnings below.
  ASSERT_TRUE(compiled.Ok()) << compiled.errors.front().line << ": "
                             << compiled.errors.front().message;
  EXPECT_TRUE(compiled.warnings.empty()) << compiled.warnings.front().message;
  EXPECT_EQ(compiled.issue.pages.size(), 3u);
  ASSERT_EQ(compiled.issue.entries.size(), 2u);
  for (const ContentsEntry& entry : compiled.issue.entries) {
    EXPECT_GT(entry.author.length, 0);
    EXPECT_GT(entry.description.length, 0);
  }
  // Each directive comes at least once, and the first of each comes right under a comment.
  std::vector<std::string> lines;
  // from moves one past each newline, so a blank line stays in the list as an empty string and the
  // element before a directive is the line right above it.
  for (std::size_t from = 0, end; from < kStarterSource.size(); from = end + 1) {
    end = kStarterSource.find('\n', from);
    lines.emplace_back(kStarterSource.substr(from, end - from));
  }
  for (const std::string directive :
       {"@issue ", "@entry ", "@author ", "@description ", "@page", "@mark ", "@@", "@#"}) {
    const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(directive);
    });
    ASSERT_NE(first, lines.end()) << directive;
    // begin() is ruled out first, since first[-1] there would read before the list.
    EXPECT_TRUE(first != lines.begin() && first[-1].starts_with("#")) << directive;
  }
  // Accents, frames and blocks.
  for (const char* text : {"ñ", "á", "╔", "┌", "░", "█"}) {
    EXPECT_NE(kStarterSource.find(text), std::string_view::npos) << text;
  }
}

TEST(ZineNew, WritesTheStarterOnlyWhereNoFileStands) {
  TempFolder folder;
  const fs::path source = folder.Path() / "x.txt";
  EXPECT_EQ(RunNew({source.string()}), 0);
  EXPECT_EQ(ReadText(source), kStarterSource);
  // Different text takes the starter's place, so a second run that wrote anyway would show in the
  // file and not only in the exit status.
  WriteText(source, "mine");
  EXPECT_EQ(RunNew({source.string()}), 1);
  EXPECT_EQ(ReadText(source), "mine");
  // Nor through a link left at the name.
  const fs::path link = folder.Path() / "link.txt";
  fs::create_symlink(folder.Path() / "elsewhere.txt", link);
  EXPECT_EQ(RunNew({link.string()}), 1);
  EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere.txt"));
  EXPECT_EQ(RunNew({(folder.Path() / "no-such-folder" / "x.txt").string()}), 1);
}

// Whether the watch's descriptor becomes readable within the time, and the watch then says
// the file was saved.
bool SavedWithin(SourceWatch& watch, int ms) {
  // The wait is counted in polls of up to 10 ms: 150 gives at most 15. A poll that finds the
  // descriptor readable returns at once, so the whole wait can be shorter than ms when Saved()
  // says no.
  pollfd ready{watch.Fd(), POLLIN, 0};
  for (int waited = 0; waited < ms; waited += 10) {
    if (::poll(&ready, 1, 10) > 0 && watch.Saved()) return true;
  }
  return false;
}

TEST(SourceWatch, TellsASaveInPlaceOrByRenameAndNothingElse) {
  for (const SourceWatch::Way way : {SourceWatch::Way::kNotify, SourceWatch::Way::kPoll}) {
    SCOPED_TRACE(way == SourceWatch::Way::kNotify ? "inotify" : "polling");
    TempFolder folder;
    const fs::path source = folder.Path() / "issue.txt";
    WriteText(source, "@issue A\n");
    SourceWatch watch(source.string(), way);
    // A watch that had quietly taken the other way would have one of them tested twice and the
    // other not at all.
    EXPECT_EQ(watch.Using(), way);
    EXPECT_FALSE(SavedWithin(watch, 150));
    WriteText(folder.Path() / "other.txt", "not the source");
    EXPECT_FALSE(SavedWithin(watch, 150));
    // The size changes with the text, from 9 bytes to 17, so this save does not rest on a
    // difference in timestamps alone.
    WriteText(source, "@issue B, longer\n");
    EXPECT_TRUE(SavedWithin(watch, 1000));
    WriteText(folder.Path() / "issue.new", "@issue C\n");
    // The rename puts another file under the source's name, so a watch tied to the first file
    // itself would miss it.
    fs::rename(folder.Path() / "issue.new", source);
    EXPECT_TRUE(SavedWithin(watch, 1000));
    // One save is told once: after the true answer above, the watch is quiet again.
    EXPECT_FALSE(SavedWithin(watch, 150));
  }
}

}  // namespace
}  // namespace lector::zine
