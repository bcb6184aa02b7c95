/*
 * Turns the texts of issues into a static search index that a web page loads as scripts. AddIssue
 * cuts each issue into documents, folds and stems their words, and appends (document, count) pairs
 * to each stem's postings, while the texts themselves go straight back as excerpt files. Documents
 * are numbered across all issues in the order added, and lengths_, issues_ and stems_ all rest on
 * that numbering. Scores wait until Write, since they depend on the number of documents and their
 * average length. Write sorts the words, splits them into shards and puts out the index script
 * last, once the shards' keys are known.
 */
#include "search_index.h"

#include <libstemmer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <optional>

#include "console/cp437.h"
#include "data/issue_search.h"
#include "data/letter_fold.h"
#include "json_writer.h"

namespace lector::zine {
namespace {

// BM25's usual constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
// A posting's score is kept as a whole number of tenths.
constexpr double kScoreScale = 10.0;
// Shards split by at most this many first letters: past them, words that share so many are few.
constexpr std::size_t kKeyLetters = 8;

// Each script creates the shared object if it is not there yet, so the files work in whatever
// order they load.
constexpr std::string_view kGlobal = "(self.lectorSearch ||= {})";

// Expects a character already folded: a capital letter would count as a separator here.
bool IsWordCharacter(char32_t folded) {
  return (folded >= 'a' && folded <= 'z') || (folded >= '0' && folded <= '9') || folded == U'ß' ||
         folded == U'þ';
}

// Seven bits to a byte, the lowest first, with the high bit set on each byte but the last: 300
// becomes AC 02. Small numbers, as most gaps and counts tend to be, take one byte.
void PutVarint(std::string& out, uint32_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Reads one number that PutVarint wrote and leaves pos just after it. pos must stand at the start
// of a number, as nothing else marks where one begins.
uint32_t TakeVarint(std::string_view in, std::size_t& pos) {
  uint32_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(in[pos++]);
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// The first `letters` characters of a word.
std::string Prefix(std::string_view word, std::size_t letters) {
  // Counts whole UTF-8 characters, so that a two-byte letter such as ß is not cut in half. A word
  // with fewer letters comes back whole.
  std::size_t pos = 0;
  for (std::size_t k = 0; k < letters && pos < word.size(); ++k) DecodeUtf8(word, pos);
  return std::string(word.substr(0, pos));
}

// A page's text for excerpts: its lines, without the blank ones at the end.
std::string PageText(const std::vector<std::string>& lines) {
  // Blank lines at the start or between others stay, so that the excerpt keeps the page's layout.
  std::size_t count = lines.size();
  while (count > 0 && lines[count - 1].empty()) --count;
  std::string text;
  for (std::size_t k = 0; k < count; ++k) text += (k ? "\n" : "") + lines[k];
  return text;
}

// A contents entry's text: its title, author and description where not blank.
std::string EntryText(const ContentsEntry& entry) {
  std::string text;
  for (const Str74* field : {&entry.title, &entry.author, &entry.description}) {
    const std::string shown = ShownText(field->Text());
    if (!shown.empty()) text += (text.empty() ? "" : " · ") + shown;
  }
  return text;
}

// A document's text for excerpts; a contents entry's with the page it starts on.
struct DocumentText {
  // startPage is set for contents entries alone, and PieceScript tells by it which of the two
  // forms to write.
  std::string text;
  std::optional<int> startPage;
};

// The issue's name, pages and whether text pages are beside it, and the documents' texts: a
// string each, [text, page] for an entry.
std::string PieceScript(const std::string& key, const IssueText& issue,
                        const std::vector<DocumentText>& texts) {
  // Every piece repeats the issue's name and page count, so that a result can be shown from the
  // one piece that holds its text.
  JsonWriter json;
  json.BeginObject().Key("issue").BeginArray().String(issue.name);
  json.Number(std::ssize(issue.pages)).Number(issue.textPages ? 1 : 0).EndArray();
  json.Key("texts").BeginArray();
  for (const DocumentText& text : texts) {
    json.LineBreak();
    if (!text.startPage) {
      json.String(text.text);
    } else {
      json.BeginArray().String(text.text).Number(*text.startPage).EndArray();
    }
  }
  json.EndArray().EndObject();
  JsonWriter name;
  name.String(key);
  return std::string(kGlobal) + "[" + name.Take() + "] = " + json.Take() + ";\n";
}

// How many first letters two words share.
std::size_t SharedLetters(std::string_view a, std::string_view b) {
  // Compares character by character, not byte by byte, so that the count agrees with what Prefix
  // cuts: "casa" and "caso" share 3.
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < a.size() && pos < b.size();) {
    std::size_t from = pos, other = pos;
    if (DecodeUtf8(a, from) != DecodeUtf8(b, other) || from != other) break;
    pos = from;
    ++letters;
  }
  return letters;
}

// The shards' keys, each as the count of first letters it shares with the one before and the
// rest of it, apart by blanks: keys split by letters come in runs that share them.
std::string KeysText(const std::vector<std::string>& keys) {
  // Keys "ca", "cas" and "d" become "0ca 2s 0d". A key has at most kKeyLetters letters, so the
  // count is one digit, and a key made of digits can still be read: "19" after "1" is written
  // "19", count 1 and rest "9". A limit of ten letters or more could break that.
  std::string text;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::size_t shared = k == 0 ? 0 : SharedLetters(keys[k - 1], keys[k]);
    text += (k == 0 ? "" : " ") + std::to_string(shared) +
            keys[k].substr(Prefix(keys[k], shared).size());
  }
  return text;
}

// The document is numbered across all issues, not within its own; StemText turns it into an issue
// and a place in it.
struct Posting {
  uint32_t document = 0;
  uint32_t score = 0;
};

}  // namespace

std::string FoldedText(std::string_view utf8) {
  std::string folded;
  for (std::size_t pos = 0; pos < utf8.size();)
    AppendUtf8(folded, FoldedCharacter(DecodeUtf8(utf8, pos)));
  return folded;
}

// Any other character ends a word, so "3.5 mb" gives "3", "5" and "mb". Repeated words stay
// repeated, as AddDocument needs them for its counts and lengths.
std::vector<std::string> SearchWords(std::string_view utf8) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = FoldedCharacter(DecodeUtf8(utf8, pos));
    if (IsWordCharacter(c)) {
      AppendUtf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is cleared before the next word
      // starts.
      word.clear();
    }
  }
  // A text that ends inside a word has no separator to close it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Owns the libstemmer handle, hence no copies: two owners would delete it twice. The handle holds
// the working buffer of the last word, so one Stemmer must not be used from several threads at
// once, though Stem is const.
struct SearchIndex::Stemmer {
  sb_stemmer* spanish = sb_stemmer_new("spanish", "UTF_8");
  Stemmer() {
    if (spanish == nullptr) throw SiteError("libstemmer has no Spanish stemmer");
  }
  ~Stemmer() { sb_stemmer_delete(spanish); }
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;

  std::string Stem(const std::string& word) const {
    // Numbers are kept whole.
    if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return word;
    }
    // The result points into the stemmer's own buffer, which the next call overwrites, so it is
    // copied into a string before returning.
    const sb_symbol* stem = sb_stemmer_stem(
        spanish, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
    // libstemmer returns null when it runs out of memory.
    if (stem == nullptr) throw std::bad_alloc();
    return {reinterpret_cast<const char*>(stem),
            static_cast<std::size_t>(sb_stemmer_length(spanish))};
  }
};

SearchIndex::SearchIndex(std::size_t shardBytes)
    : stemmer_(std::make_unique<Stemmer>()), shardBytes_(shardBytes) {}

// Defined here because unique_ptr needs the complete Stemmer to delete it, and the header just
// declares it.
SearchIndex::~SearchIndex() = default;

// Remembers each word, so that stemming runs once per distinct word. Words with the same stem get
// the same number and so share one set of postings.
uint32_t SearchIndex::StemOf(const std::string& word) {
  const auto known = words_.find(word);
  if (known != words_.end()) return known->second;
  const auto [stem, added] =
      stemNumbers_.try_emplace(stemmer_->Stem(word), static_cast<uint32_t>(stems_.size()));
  // Grows together with stemNumbers_, as a stem's number is its place in stems_.
  if (added) stems_.emplace_back();
  words_.emplace(word, stem->second);
  return stem->second;
}

// The document's number is the count of documents before it, so its length is pushed at the end,
// once its postings are in.
void SearchIndex::AddDocument(std::string_view text) {
  const auto document = static_cast<uint32_t>(lengths_.size());
  const std::vector<std::string> words = SearchWords(text);
  std::map<uint32_t, uint32_t> counts;
  for (const std::string& word : words) ++counts[StemOf(word)];
  for (const auto& [number, count] : counts) {
    Stem& stem = stems_[number];
    // Documents are stored as gaps, which relies on their numbers growing: a stem in documents 3
    // and 10 stores 3 and then 7. The first gap counts from 0.
    PutVarint(stem.postings, document - stem.lastDocument);
    PutVarint(stem.postings, count);
    stem.lastDocument = document;
    ++stem.documents;
  }
  // Pushed even for a text without words, or the documents after it would get the wrong numbers.
  lengths_.push_back(static_cast<uint32_t>(words.size()));
}

std::vector<SiteFile> SearchIndex::AddIssue(const IssueText& issue) {
  // Recorded before any of the issue's documents is added, so that firstDocument is the number its
  // name will get. It also keeps issues_ in rising order, which the binary search in StemText
  // needs.
  issues_.push_back({issue.folder, static_cast<uint32_t>(lengths_.size())});
  std::vector<DocumentText> texts = {{issue.name, {}}};
  for (const std::vector<std::string>& page : issue.pages) texts.push_back({PageText(page), {}});
  for (const ContentsEntry& entry : issue.contents) {
    texts.push_back({EntryText(entry), entry.startPage});
  }
  std::vector<SiteFile> pieces;
  // An issue with 6 pages and 5 entries has 12 documents and so three files. Its document 9 is in
  // search-2.js, as 9 / 4 is 2, at place 1, the remainder.
  for (std::size_t first = 0; first < texts.size(); first += kDocumentsPerPiece) {
    const std::size_t end = std::min(texts.size(), first + kDocumentsPerPiece);
    const std::vector<DocumentText> piece(texts.begin() + first, texts.begin() + end);
    // Documents must be indexed in the order of `texts`, since their number within the issue is
    // what leads the page to their excerpt.
    for (const DocumentText& text : piece) AddDocument(text.text);
    const std::string number = std::to_string(first / kDocumentsPerPiece);
    pieces.push_back(
        {"search-" + number + ".js", PieceScript(issue.folder + "/" + number, issue, piece)});
  }
  return pieces;
}

// [documents, then issue since the last, document in the issue, score for each posting kept],
// the postings in the shelf's order.
std::string SearchIndex::StemText(uint32_t number, double averageLength) const {
  const Stem& stem = stems_[number];
  const auto all = static_cast<double>(lengths_.size());
  // The 1 added inside the logarithm keeps the weight above zero even for a stem found in every
  // document. With 1000 documents and the stem in 10 of them it is ln(1 + 990.5 / 10.5), about
  // 4.56.
  const double idf = std::log(1 + (all - stem.documents + 0.5) / (stem.documents + 0.5));
  std::vector<Posting> postings;
  uint32_t document = 0;
  for (std::size_t pos = 0; pos < stem.postings.size();) {
    document += TakeVarint(stem.postings, pos);
    const double count = TakeVarint(stem.postings, pos);
    // Longer documents get a larger norm and so a lower score. One of average length has a norm of
    // 1.2; with a count of 3 and the weight 4.56 it scores 4.56 * 3 * 2.2 / 4.2, about 7.16, kept
    // as 72.
    const double norm = kK1 * (1 - kB + kB * lengths_[document] / averageLength);
    const double score = idf * count * (kK1 + 1) / (count + norm);
    // At least 1, so that rounding does not turn a match into a score of zero.
    postings.push_back(
        {document, std::max(1u, static_cast<uint32_t>(std::lround(score * kScoreScale)))});
  }
  if (postings.size() > kPostingsShown) {
    // Stable, so that of equal scores at the cut the earlier documents are kept.
    std::stable_sort(postings.begin(), postings.end(),
                     [](const Posting& a, const Posting& b) { return a.score > b.score; });
    postings.resize(kPostingsShown);
    // Back to document order, as the issues below are written as gaps and a gap must not be
    // negative.
    std::sort(postings.begin(), postings.end(),
              [](const Posting& a, const Posting& b) { return a.document < b.document; });
  }
  JsonWriter json;
  // The full count of documents, even where the postings were cut to kPostingsShown.
  json.BeginArray().Number(stem.documents);
  std::size_t lastIssue = 0;
  for (const Posting& posting : postings) {
    // Finds the first issue that starts after the document; the one before it owns the document.
    // With issues starting at 0, 12 and 30, document 12 finds the third and so belongs to the
    // second, as its document 0. The first issue starts at 0, so there is one before.
    const auto owner =
        std::upper_bound(issues_.begin(), issues_.end(), posting.document,
                         [](uint32_t d, const Issue& i) { return d < i.firstDocument; });
    const auto issue = static_cast<std::size_t>(owner - issues_.begin()) - 1;
    json.Number(static_cast<long long>(issue - lastIssue));
    json.Number(posting.document - issues_[issue].firstDocument).Number(posting.score);
    lastIssue = issue;
  }
  return json.EndArray().Take();
}

std::size_t SearchIndex::WordBytes(const std::string& word) const {
  // An estimate, not a measure: a word of 4 bytes whose stem is in 10 documents counts as 4 + 8 +
  // 90 = 102. Words that share a stem each count its postings, though a shard writes them once.
  const Stem& stem = stems_[words_.at(word)];
  return word.size() + 8 + std::min<std::size_t>(stem.documents, kPostingsShown) * 9;
}

// The words of [begin, end), sorted, all sharing their first `chars` letters, as shards: one
// where they fit, else the word of just those letters alone and the others split by one more.
void SearchIndex::Split(
    std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end,
    std::size_t chars,
    const std::function<void(std::string, std::vector<std::string>)>& shard) const {
  // The range must not be empty, as its first word gives the key.
  std::size_t bytes = 0;
  for (auto word = begin; word != end; ++word) bytes += WordBytes(*word);
  const std::string key = Prefix(*begin, chars);
  // At kKeyLetters letters the words go out together whatever their size, which bounds the
  // recursion.
  if (bytes <= shardBytes_ || chars >= kKeyLetters) {
    shard(key, {begin, end});
    return;
  }
  // The word equal to the key sorts first. Left in, its longer prefix would still be the key
  // itself, and the group below would take in the whole range again.
  if (*begin == key) shard(key, {*begin++});
  while (begin != end) {
    // Sorting puts words with a common prefix side by side, so each group is one run: "casa",
    // "caso" and "cena", split at two letters, give "ca" with two words and "ce" with one.
    const std::string next = Prefix(*begin, chars + 1);
    const auto last = std::find_if(begin, end, [&next](const std::string& word) {
      return word.compare(0, next.size(), next) != 0;
    });
    Split(begin, last, chars + 1, shard);
    begin = last;
  }
}

std::string SearchIndex::ShardScript(const std::string& name, const std::vector<std::string>& words,
                                     double averageLength) const {
  // Stems are renumbered from 0 within the shard, so that it can be read without the others. A
  // stem whose words fall in several shards is written in each of them.
  std::map<uint32_t, std::size_t> numbers;  // stem to its place in the shard
  std::vector<uint32_t> order;
  JsonWriter json;
  json.BeginObject();
  for (const std::string& word : words) {
    const uint32_t stem = words_.at(word);
    const auto [place, added] = numbers.try_emplace(stem, order.size());
    if (added) order.push_back(stem);
    json.Key(word).Number(static_cast<long long>(place->second));
  }
  std::string stems;
  // The order in which places were given out above, as the words refer to their stems by place in
  // this list.
  for (const uint32_t stem : order)
    stems += (stems.empty() ? "\n" : ",\n") + StemText(stem, averageLength);
  JsonWriter key;
  key.String(name);
  return std::string(kGlobal) + "[" + key.Take() + "] = {\"words\":" + json.EndObject().Take() +
         ",\"stems\":[" + stems + "]};\n";
}

std::string SearchIndex::IndexScript(const std::vector<std::string>& keys) const {
  JsonWriter json;
  json.BeginObject().Key("fold").BeginObject();
  // Lists just the characters that folding changes, so that the page can fold a query as the
  // indexed words were folded.
  for (char32_t c = 0; c < kFoldsBelow; ++c) {
    if (FoldedCharacter(c) == c) continue;
    std::string from, to;
    AppendUtf8(from, c);
    AppendUtf8(to, FoldedCharacter(c));
    json.Key(from).String(to);
  }
  json.EndObject().Key("piece").Number(kDocumentsPerPiece).Key("shards").String(KeysText(keys));
  json.Key("issues").BeginArray();
  for (std::size_t k = 0; k < issues_.size(); ++k) {
    if (k % 10 == 0) json.LineBreak();
    // In the order they were added, since postings name an issue by its place in this list.
    json.String(issues_[k].folder);
  }
  return std::string(kGlobal) + ".index = " + json.EndArray().EndObject().Take() + ";\n";
}

void SearchIndex::Write(const std::function<void(SiteFile&&)>& put) const {
  std::vector<std::string> words;
  words.reserve(words_.size());
  for (const auto& [word, stem] : words_) words.push_back(word);
  // Split needs sorted words, and words_ has no fixed order of its own.
  std::sort(words.begin(), words.end());
  double total = 0;
  for (const uint32_t length : lengths_) total += length;
  // The inner limit avoids dividing by zero with no documents; the outer one keeps the average
  // usable as a divisor where no document has a word.
  const double average = std::max(1.0, total / std::max(1.0, static_cast<double>(lengths_.size())));
  std::vector<std::string> keys;
  if (!words.empty()) {
    Split(words.begin(), words.end(), 0, [&](std::string key, std::vector<std::string> shard) {
      // A shard's file is named by its place in `keys`, so the key must be pushed once per shard
      // and in the same order.
      const std::string name = std::to_string(keys.size());
      put({name + ".js", ShardScript("shard/" + name, shard, average)});
      keys.push_back(std::move(key));
    });
  }
  put({kSearchIndexFile, IndexScript(keys)});
}

}  // namespace lector::zine
