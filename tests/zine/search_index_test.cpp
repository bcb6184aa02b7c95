// The web shelf's search index: its fold and words, stems that meet, which shard holds a word,
// the order of its scores, and contents entries searched as pages are.
#include "search_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/fold_cases.h"

namespace lector::zine {
namespace {

// The files an index writes, by name.
std::map<std::string, std::string> Written(const SearchIndex& index) {
  std::map<std::string, std::string> files;
  index.Write([&files](SiteFile&& file) { files[file.name] = std::move(file.bytes); });
  return files;
}

// An issue of pages of one line each.
IssueText Issue(const std::string& folder, const std::vector<std::string>& pages) {
  IssueText issue{folder, "Número " + folder, {}, {}, false};
  for (const std::string& page : pages) issue.pages.push_back({page});
  return issue;
}

ContentsEntry Entry(std::string_view title, std::string_view author, int startPage) {
  ContentsEntry entry;
  entry.title.Assign(*Utf8ToCp437(title));
  entry.author.Assign(*Utf8ToCp437(author));
  entry.startPage = static_cast<int16_t>(startPage);
  return entry;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator();
       ++m) {
    found.push_back((*m)[1]);
  }
  return found;
}

// What a shard says of a folded word: its stem's line, [documents, then (issue since the last,
// document, score) for each posting].
struct Postings {
  long long documents = 0;
  std::vector<std::array<long long, 3>> postings;  // issue, document, score
};

std::optional<Postings> PostingsOf(const std::string& shard, const std::string& word) {
  const std::vector<std::string> stem = Matches(shard, "\"" + word + "\":([0-9]+)");
  if (stem.size() != 1) return std::nullopt;
  const std::vector<std::string> lines = Matches(shard, "\n\\[([0-9,]*)\\]");
  std::vector<long long> numbers;
  for (const std::string& n : Matches(lines.at(std::stoul(stem[0])), "([0-9]+)")) {
    numbers.push_back(std::stoll(n));
  }
  Postings result{numbers.at(0), {}};
  long long issue = 0;
  for (std::size_t k = 1; k + 2 < numbers.size(); k += 3) {
    issue += numbers[k];
    result.postings.push_back({issue, numbers[k + 1], numbers[k + 2]});
  }
  return result;
}

// The shards' keys as index.js lists them: each the count of letters shared with the one before
// and the rest of it.
std::vector<std::string> Keys(const std::map<std::string, std::string>& files) {
  const std::string& index = files.at(kSearchIndexFile);
  std::vector<std::string> keys;
  std::istringstream text(Matches(index, "\"shards\":\"([^\"]*)\"").at(0));
  for (std::string coded; text >> coded;) {
    const std::string before = keys.empty() ? "" : keys.back();
    std::size_t pos = 0;
    for (int k = coded[0] - '0'; k > 0; --k) DecodeUtf8(before, pos);
    keys.push_back(before.substr(0, pos) + coded.substr(1));
  }
  return keys;
}

// The shard a word is looked up in, as the page looks: the longest key it starts with.
std::string ShardOf(const std::map<std::string, std::string>& files, const std::string& word) {
  const std::vector<std::string> keys = Keys(files);
  std::size_t best = keys.size();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (word.starts_with(keys[k]) && (best == keys.size() || keys[k].size() > keys[best].size())) {
      best = k;
    }
  }
  return best == keys.size() ? "" : files.at(std::to_string(best) + ".js");
}

TEST(SearchIndex, FoldsAsZineSearchFindsInTheTableOfCases) {
  const std::vector<testing::FoldCase> cases = testing::FoldCases();
  ASSERT_FALSE(cases.empty());
  for (const testing::FoldCase& c : cases) {
    const bool found = FoldedText(c.line).find(FoldedText(c.words)) != std::string::npos;
    EXPECT_EQ(found, c.found) << "\"" << c.words << "\" in \"" << c.line << "\"";
  }
}

TEST(SearchIndex, WordsAreRunsOfLettersAndDigitsFolded) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(SearchWords("¡CANCIÓN, canción! Nº 5 — año 1999"),
            (Words{"cancion", "cancion", "n", "5", "ano", "1999"}));
  EXPECT_EQ(SearchWords("Straße ÞORN pingüino-ártico"),
            (Words{"straße", "þorn", "pinguino", "artico"}));
  // Signs and letters past Latin-1 part words: the screen's Greek and its box drawing.
  EXPECT_EQ(SearchWords("αβ║x│y½z"), (Words{"x", "y", "z"}));
  EXPECT_EQ(SearchWords("  ── "), Words{});
}

TEST(SearchIndex, WordsOfOneStemMeetAndBringTheirPagesBoth) {
  SearchIndex index;
  index.AddIssue(Issue("a", {"Una revista.", "Dos revistas y una canción.", "Canciones."}));
  const auto files = Written(index);
  const std::string shard = ShardOf(files, "revista");
  const auto one = PostingsOf(shard, "revista"), many = PostingsOf(shard, "revistas");
  ASSERT_TRUE(one && many);
  EXPECT_EQ(Matches(shard, "\"revista\":([0-9]+)"), Matches(shard, "\"revistas\":([0-9]+)"));
  ASSERT_EQ(one->postings.size(), 2u);
  EXPECT_EQ(one->postings[0][1], 1);  // page 1
  EXPECT_EQ(one->postings[1][1], 2);
  const auto song = PostingsOf(ShardOf(files, "cancion"), "canciones");
  ASSERT_TRUE(song);
  EXPECT_EQ(song->documents, 2);
  EXPECT_FALSE(PostingsOf(shard, "revistero"));
}

TEST(SearchIndex, ShardsSplitByFirstLettersAndEachWordIsInTheShardItsStartNames) {
  SearchIndex small(256);
  std::vector<std::string> pages;
  const std::vector<std::string> words = {"casa", "casas", "caso", "cosa", "perro",  "pera", "pez",
                                          "pe",   "zorro", "año",  "ñu",   "straße", "2024"};
  for (int k = 0; k < 30; ++k)
    pages.push_back(words[k % words.size()] + " " + words[(k * 7) % words.size()]);
  small.AddIssue(Issue("a", pages));
  const auto files = Written(small);
  const std::vector<std::string> keys = Keys(files);
  EXPECT_GT(keys.size(), 3u);
  for (const std::string& key : keys) EXPECT_LE(Utf8Characters(key), 8u) << key;
  // Words that share more letters than a key holds stay in one shard, however large it grows.
  SearchIndex alike(256);
  alike.AddIssue(Issue("b", std::vector<std::string>(
                                40, "desarrollado desarrolladores desarrollamos desarrollaron")));
  for (const std::string& key : Keys(Written(alike))) EXPECT_LE(Utf8Characters(key), 8u) << key;
  for (const std::string& word :
       SearchWords("casa casas caso cosa perro pera pez pe zorro ano nu straße 2024")) {
    EXPECT_TRUE(PostingsOf(ShardOf(files, word), word)) << word << " is not where its start says";
  }
  // The shards hold each word once between them.
  std::size_t held = 0;
  for (const auto& [name, text] : files) held += Matches(text, "\"(casa)\":").size();
  EXPECT_EQ(held, 1u);
  // A shelf this small fits one shard, which every word's start names.
  SearchIndex whole;
  whole.AddIssue(Issue("a", pages));
  EXPECT_EQ(Keys(Written(whole)), std::vector<std::string>{""});
}

TEST(SearchIndex, ScoresRankByBm25) {
  SearchIndex index;
  const std::string filler = " uno dos tres cuatro cinco seis siete ocho nueve diez";
  index.AddIssue(Issue("a", {"gato gato gato", "gato" + filler + filler, "perro", "perro gato"}));
  index.AddIssue(Issue("b", {"otro perro", "tigre gato"}));
  const auto files = Written(index);
  const auto cat = PostingsOf(ShardOf(files, "gato"), "gato");
  const auto tiger = PostingsOf(ShardOf(files, "tigre"), "tigre");
  ASSERT_TRUE(cat && tiger);
  ASSERT_EQ(cat->postings.size(), 4u);
  std::map<std::pair<long long, long long>, long long> score;
  for (const auto& [issue, document, s] : cat->postings) score[{issue, document}] = s;
  // More of the word scores higher; so does a shorter page with as much of it.
  EXPECT_GT(score.at({0, 1}), score.at({0, 4}));
  EXPECT_GT(score.at({0, 4}), score.at({0, 2}));
  // The second issue's page, counted from its own first document.
  EXPECT_TRUE(score.contains({1, 2}));
  // A rarer word scores higher in the same page.
  EXPECT_GT(tiger->postings.at(0)[2], score.at({1, 2}));
}

TEST(SearchIndex, AStemInMorePagesThanAShardListsKeepsItsBestAndSaysHowManyItHas) {
  SearchIndex index;
  // Half the pages hold the word, a common one: past what a shard lists.
  std::vector<std::string> pages(2 * kPostingsShown + 100, "nada que ver aqui");
  for (std::size_t k = 0; k < pages.size(); k += 2) pages[k] = "palabra y otras cosas";
  pages[2 * kPostingsShown + 20] = "palabra";  // the best-scored, near the end
  index.AddIssue(Issue("a", pages));
  const auto word = PostingsOf(ShardOf(Written(index), "palabra"), "palabra");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->documents, static_cast<long long>(pages.size() / 2));
  EXPECT_EQ(word->postings.size(), kPostingsShown);
  EXPECT_TRUE(std::any_of(word->postings.begin(), word->postings.end(),
                          [](const auto& p) { return p[1] == 2 * kPostingsShown + 21; }));
  EXPECT_TRUE(std::is_sorted(word->postings.begin(), word->postings.end()));
}

TEST(SearchIndex, AContentsEntryAndTheNameAreDocumentsWithTheirTextAndPage) {
  SearchIndex index;
  IssueText issue = Issue("uno", {"Primera página.", "Segunda."});
  issue.name = "La Gaceta";
  issue.contents = {Entry("Editorial", "Juana Pérez", 2)};
  const std::vector<SiteFile> pieces = index.AddIssue(issue);
  const auto files = Written(index);
  // Documents: 0 the name, 1 and 2 the pages, 3 the entry.
  const auto author = PostingsOf(ShardOf(files, "perez"), "perez");
  ASSERT_TRUE(author);
  ASSERT_EQ(author->postings.size(), 1u);
  EXPECT_EQ(author->postings[0][1], 3);
  const auto name = PostingsOf(ShardOf(files, "gaceta"), "gaceta");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->postings.at(0)[1], 0);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].name, "search-0.js");
  EXPECT_NE(pieces[0].bytes.find("[\"Editorial · Juana Pérez\",2]"), std::string::npos)
      << pieces[0].bytes;
  EXPECT_NE(pieces[0].bytes.find("\"uno/0\""), std::string::npos);
  EXPECT_NE(pieces[0].bytes.find("{\"issue\":[\"La Gaceta\",2,0],\"texts\":["), std::string::npos);
  EXPECT_NE(files.at(kSearchIndexFile).find("\"issues\":[\n\"uno\"]"), std::string::npos)
      << files.at(kSearchIndexFile);
}

}  // namespace
}  // namespace lector::zine
