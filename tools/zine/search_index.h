// The web shelf's search index: words folded as zine search folds letters, stemmed for Spanish,
// each page, contents entry and issue name a document scored by BM25. It is fed an issue at a
// time and keeps only postings and counts; the text for excerpts goes out with each issue, and
// the index at the end as shards split by the words' first letters, each a script that assigns
// into self.lectorSearch, so that a page loads them from file:// as from a server and fetches
// only the shards its words need.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/records.h"
#include "site_folder.h"

namespace lector::zine {

// The file the page loads first: the fold, the shards' keys and the issues' folders.
inline constexpr const char* kSearchFolder = "search";
inline constexpr const char* kSearchIndexFile = "index.js";
// Documents of an issue to an excerpt file (FOLDER/search-K.js holds documents K*4 to K*4+3).
inline constexpr int kDocumentsPerPiece = 4;
// A shard holds about this many bytes unless its words share all the letters it may split by.
inline constexpr std::size_t kShardBytes = 12 * 1024;
// A stem's postings in a shard at most: its best-scored ones, the count saying how many it has.
inline constexpr std::size_t kPostingsShown = 400;

// The text folded as zine search folds letters (letter_fold.h), character for character.
std::string FoldedText(std::string_view utf8);
// The words of a UTF-8 text, folded: runs of a-z, 0-9, ß and þ once folded.
std::vector<std::string> SearchWords(std::string_view utf8);

// What an issue gives the search, as the reader shows it (UTF-8).
struct IssueText {
  std::string folder;  // in the site
  std::string name;
  std::vector<ContentsEntry> contents;          // as the issue holds them (code page 437)
  std::vector<std::vector<std::string>> pages;  // each page's lines
  bool textPages = false;                       // zine export html's pages beside its reader
};

class SearchIndex {
 public:
  // shardBytes: about how large a shard may grow before it splits by a further letter. Throws
  // SiteError where libstemmer has no Spanish stemmer.
  explicit SearchIndex(std::size_t shardBytes = kShardBytes);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Indexes the issue's name (document 0), its pages (1 to P) and its contents entries (P+1
  // on); returns its excerpt files, to be written in its folder.
  std::vector<SiteFile> AddIssue(const IssueText& issue);

  // Hands each file of the search folder to `put`: the shards, then index.js.
  void Write(const std::function<void(SiteFile&&)>& put) const;

 private:
  struct Stem {
    std::string postings;  // (document since the last, count) pairs as varints
    uint32_t lastDocument = 0;
    uint32_t documents = 0;
  };
  struct Issue {
    std::string folder;
    uint32_t firstDocument = 0;
  };

  void AddDocument(std::string_view text);
  uint32_t StemOf(const std::string& word);
  std::string StemText(uint32_t stem, double averageLength) const;
  std::size_t WordBytes(const std::string& word) const;
  void Split(std::vector<std::string>::const_iterator begin,
             std::vector<std::string>::const_iterator end, std::size_t chars,
             const std::function<void(std::string, std::vector<std::string>)>& shard) const;
  std::string ShardScript(const std::string& name, const std::vector<std::string>& words,
                          double averageLength) const;
  std::string IndexScript(const std::vector<std::string>& keys) const;

  struct Stemmer;
  std::unique_ptr<Stemmer> stemmer_;
  std::unordered_map<std::string, uint32_t> words_;  // folded word to its stem
  std::unordered_map<std::string, uint32_t> stemNumbers_;
  std::vector<Stem> stems_;
  std::vector<uint32_t> lengths_;  // each document's words
  std::size_t shardBytes_;
  std::vector<Issue> issues_;
};

}  // namespace lector::zine
