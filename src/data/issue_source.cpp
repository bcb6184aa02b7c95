/*
 * Turns the text of an issue into its records, collecting errors and warnings instead of stopping
 * at the first fault. Lines are numbered one by one and sorted into comments, directives and page
 * text; text goes through a conversion that remembers the source column of each byte, so messages
 * can point at what was typed. Pages open as text arrives, and an entry waits until the next page
 * line gives it a start page. After the last line a closing step makes the checks that need the
 * whole source, hands over the pages, and then ties the checker's findings back to source lines.
 */
#include "data/issue_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/hex.h"
#include "data/issue_check.h"

namespace lector {
namespace {

constexpr int kTabStop = 8;

// "U+20AC (€)"; invisible characters go without the glyph.
std::string Describe(char32_t c) {
  std::string text = "U+" + HexNumber(c, 4, HexCase::kUpper);
  // Control codes, DEL with the range up to U+009F, and the combining marks U+0300 to U+036F,
  // which would attach to the bracket written before them.
  const bool invisible = c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x300 && c < 0x370);
  if (!invisible) {
    text += " (";
    AppendUtf8(text, c);
    text += ")";
  }
  return text;
}

std::string InvalidUtf8(std::string_view text, std::size_t at) {
  const auto byte = static_cast<uint8_t>(text[at]);
  std::string message = "invalid UTF-8 (byte 0x" + HexNumber(byte, 2, HexCase::kUpper) + ")";
  // A lone byte of the upper half is a letter of the 8-bit code pages word processors save in.
  if (byte >= 0xA0) {
    message +=
        "; the file looks like Latin-1 or Windows-1252: convert it with "
        "iconv -f latin1 -t utf-8 SOURCE > NEW";
  }
  return message;
}

// What to write for a character that code page 437 lacks, where there is a plain form.
std::string PlainFormOf(char32_t c) {
  switch (c) {
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
      return "\"";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
      return "'";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
      return "-";
    case 0x20AC:
      return "EUR";
    case 0x2026:
      return "...";
    default:
      break;
  }
  // The accented Latin-1 letters that code page 437 has no room for, by their bare letter.
  constexpr std::string_view kBareLetters =
      "AAAAAAECEEEEIIII NOOOOO OUUUUY  aaaaaaeceeeeiiii nooooo ouuuuy y";
  // The table has one place for each code point from U+00C0 to U+00FF, and a blank means there is
  // no bare letter. U+00C3 is at index 3 and gives "A"; U+00D7, the multiplication sign, is at
  // index 23 and gives nothing.
  if (c >= 0xC0 && c <= 0xFF && kBareLetters[c - 0xC0] != ' ') {
    return std::string(1, kBareLetters[c - 0xC0]);
  }
  return {};
}

// The column of text[at] in a line that starts at text[0]: characters before it, counting an
// invalid sequence as one, as the conversion below reads them.
int ColumnOf(std::string_view text, std::size_t at) {
  return 1 + static_cast<int>(Utf8Characters(text.substr(0, at)));
}

// Expects one of the bytes 7, 8, 10 and 13. The default branch words its message for 13, so a
// further control byte would need a case of its own.
std::string RefusalOf(char32_t c, uint8_t byte) {
  std::string message = Describe(c) + " is byte " + std::to_string(byte) +
                        " in code page 437, which the screen takes as a ";
  switch (byte) {
    case 7:
      return message + "beep, not a character; for a bullet use ∙ (U+2219) or · (U+00B7)";
    case 8:
      return message + "backspace, not a character";
    case 10:
      return message + "line feed, not a character";
    default:
      return message + "carriage return, not a character; use ♫ (U+266B) for a note";
  }
}

// Has a column but no line: the conversion doesn't know which line it works on, and
// Compiler::Faults adds the current one.
struct Fault {
  int column = 1;
  std::string message;
};

// The CP437 bytes of a piece of source text, the source column of each byte, and every
// character that has none.
struct Conversion {
  std::string bytes;
  // As long as bytes when ToCp437 returns. Text later shortens bytes alone, so an index that is
  // valid there stays valid here.
  std::vector<int> columns;
  std::vector<Fault> faults;
};

// `column` is that of text[0] in its source line.
Conversion ToCp437(std::string_view text, int column) {
  Conversion out;
  // Captures column by reference, so each byte is filed under the source character being read at
  // that moment.
  const auto put = [&](char byte) {
    out.bytes += byte;
    out.columns.push_back(column);
  };
  // column goes up once for each source character, also after a continue, while pos moves by the
  // bytes that character takes. One character can put several bytes, so neither can be worked out
  // from the other.
  for (std::size_t pos = 0; pos < text.size(); ++column) {
    const Utf8Read read = ReadUtf8(text, pos);
    if (read.outcome != Utf8Read::kCharacter) {
      out.faults.push_back({column, InvalidUtf8(text, pos)});
      pos += read.length;
      put('?');  // holds the character's place, so that the line's length stays right
      continue;
    }
    pos += read.length;
    const char32_t c = read.character;
    if (c == '\t') {
      // Puts at least one blank, then fills up to the tab stop: after 3 bytes a tab gives 5
      // blanks, after 8 bytes it gives 8. Stops are counted from the start of this piece of text,
      // not from the source column.
      do put(' ');
      while (out.bytes.size() % kTabStop != 0);
      continue;
    }
    std::string error;
    const auto byte = Cp437FromUnicode(c);
    // Tested ahead of the lookup's result, so a raw control character gets this message whatever
    // the lookup gave. Tabs have been dealt with above.
    if (c < 0x20 || c == 0x7F) {
      error = "control character " + Describe(c) + " in the text";
    } else if (!byte) {
      error = Describe(c) + " has no code page 437 form";
      const std::string plain = PlainFormOf(c);
      if (c >= 0xC0 && c <= 0xFF && !plain.empty()) {
        error += "; write the letter without its accent: " + plain;
      } else if (!plain.empty()) {
        error += "; write " + plain + " instead";
      }
      // A combining mark is a character of its own here: in e followed by U+0301 the letter
      // converts and the mark is the fault.
      if (c >= 0x300 && c < 0x370) error += "; write accented letters as one character";
    } else if (IsControlByte(*byte)) {
      error = RefusalOf(c, *byte);
    }
    if (!error.empty()) {
      out.faults.push_back({column, std::move(error)});
      put('?');
      continue;
    }
    put(static_cast<char>(*byte));
  }
  return out;
}

// The result is a view into the same characters, which Directive needs to work out its column.
// Blank text gives a view that points nowhere, so test for empty before using its address.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Hexadecimal digits, two to a byte, at most `most` bytes.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view hex, std::size_t most) {
  // Refusing empty input is what lets RawText read the first byte without a check.
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > most) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    unsigned value = 0;
    const auto [end, status] = std::from_chars(hex.data() + k, hex.data() + k + 2, value, 16);
    // from_chars reports success after one good digit, so "4g" is caught by the test that both
    // characters were used.
    if (status != std::errc{} || end != hex.data() + k + 2) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

// A counted string from its bytes: the length byte, then characters, then `filler`.
Str74 RawText(const std::vector<uint8_t>& bytes, uint8_t filler) {
  Str74 text;
  // The filler goes in first and the given bytes over it. From 03 41 42 43 come length 3, the
  // characters ABC and filler behind them. The length byte is kept as given, not compared with the
  // characters that follow. The copy has no bound of its own: it relies on RawField's limit of
  // kStrSize bytes, length byte included.
  text.chars.fill(filler);
  text.length = bytes[0];
  std::copy(bytes.begin() + 1, bytes.end(), text.chars.begin());
  return text;
}

// Good for one source: the run moves the result out and leaves the counters where they stood, so
// each compile makes a new object.
class Compiler {
 public:
  CompiledIssue Run(std::string_view source) {
    if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
    while (!source.empty()) {
      // A last line without a line feed is still a line, and a line feed at the very end starts no
      // further one: "a\nb" and "a\nb\n" both give two lines.
      const auto end = source.find('\n');
      Step(source.substr(0, end));
      source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    }
    return End();
  }

  // The same over pieces: a line may run on from one piece into the next.
  CompiledIssue Run(const std::function<std::string_view()>& nextPiece) {
    // Holds the start of a line whose end has not come yet, and at first the bytes needed to look
    // for the byte-order mark.
    std::string carry;
    bool markChecked = false;
    for (;;) {
      const std::string_view piece = nextPiece();
      const bool last = piece.empty();
      // Copied at once, so nextPiece may reuse its buffer at the next call.
      carry.append(piece);
      // The mark is three bytes and may be split over pieces, so no line is handled until three
      // bytes are there. At the end of the source a shorter text is let through.
      if (!markChecked && (carry.size() >= kByteOrderMark.size() || last)) {
        if (std::string_view(carry).starts_with(kByteOrderMark)) {
          carry.erase(0, kByteOrderMark.size());
        }
        markChecked = true;
      }
      if (!markChecked) continue;
      std::size_t from = 0;
      for (std::size_t end; (end = carry.find('\n', from)) != std::string::npos; from = end + 1) {
        Step(std::string_view(carry).substr(from, end - from));
      }
      if (last) {
        if (from < carry.size()) Step(std::string_view(carry).substr(from));
        return End();
      }
      // The views given to Step point into carry, so this erase has to wait until those lines are
      // done with. What stays is the unfinished line.
      carry.erase(0, from);
    }
  }

 private:
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  void Step(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Counted before the line is handled, because the messages and the recorded source lines read
    // lineNo_.
    ++lineNo_;
    Line(line);
  }

  CompiledIssue End() {
    Finish(std::max(lineNo_, 1));
    std::stable_sort(result_.errors.begin(), result_.errors.end(), InSourceOrder);
    return std::move(result_);
  }

  static bool InSourceOrder(const SourceError& a, const SourceError& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  }

  void Error(int line, int column, std::string message) {
    result_.errors.push_back({line, column, std::move(message)});
  }
  void Error(int line, std::string message) { Error(line, 1, std::move(message)); }
  void Error(std::string message) { Error(lineNo_, 1, std::move(message)); }
  void ErrorAt(int column, std::string message) { Error(lineNo_, column, std::move(message)); }
  void Faults(const Conversion& text) {
    for (const Fault& fault : text.faults) ErrorAt(fault.column, fault.message);
  }

  void Line(std::string_view line) {
    // Has to come before the tests for a single # or @, which would take these lines for a comment
    // or a directive. One character is dropped, so the text starts at column 2.
    if (line.starts_with("@@") || line.starts_with("@#")) return Text(line.substr(1), 2);
    if (line.starts_with('#')) {
      // Comments are not converted, but the file is UTF-8 throughout.
      int column = 1;
      for (std::size_t pos = 0; pos < line.size(); ++column) {
        const Utf8Read read = ReadUtf8(line, pos);
        if (read.outcome != Utf8Read::kCharacter) ErrorAt(column, InvalidUtf8(line, pos));
        pos += read.length;
      }
      return;
    }
    if (line.starts_with('@')) return Directive(line.substr(1));
    Text(line, 1);
  }

  void Text(std::string_view line, int column) {
    Conversion text = ToCp437(line, column);
    Faults(text);
    // Trimmed after conversion, so the blanks of a trailing tab go too. A line of nothing but
    // blanks becomes length 0 and still takes up a line of the page.
    const auto kept = text.bytes.find_last_not_of(' ');
    text.bytes.resize(kept == std::string::npos ? 0 : kept + 1);
    if (text.bytes.size() > static_cast<std::size_t>(kLineLength)) {
      std::string message = "line has " + std::to_string(text.bytes.size()) + " characters";
      // The column is the source's, in characters as written; the count is the screen's.
      if (line.find('\t') != std::string_view::npos) {
        message += " once its tabs move on to the next multiple of " + std::to_string(kTabStop) +
                   " columns";
      }
      message += "; a page line holds " + std::to_string(kLineLength);
      if (line.find('\t') != std::string_view::npos) {
        message += ", and the " + std::to_string(kLineLength + 1) + "th comes from character " +
                   std::to_string(text.columns[kLineLength]);
      }
      // Index kLineLength is the first byte that does not fit. With 74 to a line, a leading tab
      // and 70 letters make 78 bytes; byte 74 is then the 67th letter, which is source character
      // 68.
      ErrorAt(text.columns[kLineLength], message);
    }
    Str74 pageLine;
    pageLine.chars.fill(' ');
    pageLine.Assign(text.bytes);
    // Done even after an error, so that page breaks and the start pages of entries stay where the
    // source puts them.
    PlaceLine(pageLine);
  }

  void PlaceLine(const Str74& line) {
    // Remembered here for IssueDirective, since an @issue further down can still follow and is
    // then reported as late.
    if (issueLine_ == 0) textBeforeIssue_ = true;
    // A page is opened when a line needs it, not when @page is read, which is why repeated @page
    // directives leave no empty page. With 21 lines to a page, the 22nd line opens the second page
    // by itself.
    if (pages_.empty() || breakPending_ || pages_.back().lines == kPageLines) {
      if (std::ssize(pages_) == kMaxPageCount) {
        if (!tooManyPages_) Error("more than " + std::to_string(kMaxPageCount) + " pages");
        tooManyPages_ = true;
        // The waiting entries are let go because the page limit is already reported; otherwise
        // Finish would also say that they have no text after them.
        waitingEntries_.clear();
        return;
      }
      pages_.push_back({MakePage({}), 0});
      // Added together with the page, so index k here belongs to page k + 1.
      result_.lines.pages.push_back(lineNo_);
      breakPending_ = false;
    }
    PageDraft& page = pages_.back();
    for (std::size_t k : waitingEntries_) {
      // The line goes on the last page, so the number of pages is its page number, from 1. Entries
      // that follow each other without text between them all get the same page.
      result_.issue.entries[k].startPage = static_cast<int16_t>(pages_.size());
      // Has to be read before the line below is counted. If the page holds 5 lines already, the
      // entry is noted with 5 lines above it; at 0 it starts the page and needs no warning.
      if (page.lines > 0) midPage_.push_back({k, page.lines});
    }
    waitingEntries_.clear();
    page.record.lines[page.lines++] = line;
  }

  // A directive's argument as CP437, checked against the length of a Str74.
  std::optional<Str74> Field(std::string_view argument, int column, std::string_view what) {
    const Conversion text = ToCp437(argument, column);
    Faults(text);
    // Nothing is handed back after a fault, so the question marks that stand in for bad characters
    // don't end up in a field.
    if (!text.faults.empty()) return std::nullopt;
    if (text.bytes.size() > static_cast<std::size_t>(kLineLength)) {
      ErrorAt(text.columns[kLineLength],
              std::string(what) + " has " + std::to_string(text.bytes.size()) +
                  " characters; at most " + std::to_string(kLineLength) + " fit");
      return std::nullopt;
    }
    Str74 field;
    field.Assign(text.bytes);
    return field;
  }

  // The argument of an escape: a counted string's bytes in hexadecimal.
  std::optional<Str74> RawField(std::string_view argument, int column, uint8_t filler) {
    const auto bytes = ParseHex(argument, kStrSize);
    if (!bytes) {
      ErrorAt(column, "bad hexadecimal bytes \"" + std::string(argument) + "\"; give 1 to " +
                          std::to_string(kStrSize) + " bytes as pairs of hex digits");
      return std::nullopt;
    }
    return RawText(*bytes, filler);
  }

  // @issue, @entry, @author and @description, each with the field its argument gives (read
  // only once the directive is known to be in its place).
  template <typename Field>
  void IssueDirective(const Field& field) {
    if (issueLine_ != 0) {
      Error("second @issue (the first is on line " + std::to_string(issueLine_) + ")");
      return;
    }
    // Set before the argument is read: an @issue with a bad name still counts as present, and
    // Finish does not report it as missing.
    issueLine_ = lineNo_;
    result_.lines.issue = lineNo_;
    if (textBeforeIssue_) Error("@issue must come before the first line of page text");
    if (const auto text = field("issue name")) result_.issue.record.issueName = *text;
  }

  template <typename Field>
  void EntryDirective(const Field& field) {
    if (std::ssize(result_.issue.entries) == kMaxEntries) {
      if (!tooManyEntries_) Error("more than " + std::to_string(kMaxEntries) + " entries");
      tooManyEntries_ = true;
      return;
    }
    ContentsEntry entry;
    if (const auto text = field("entry title")) entry.title = *text;
    // Added even when the title was refused, so that the @author, @description and @start lines
    // after it still find their entry.
    result_.issue.entries.push_back(entry);
    // Kept in step with the entries of the issue: the same index means the same entry in both,
    // which Finish and Warnings rely on.
    result_.lines.entries.push_back({lineNo_, 0, 0});
    waitingEntries_.push_back(result_.issue.entries.size() - 1);
  }

  template <typename Field>
  void EntryTextDirective(std::string_view name, const Field& field) {
    if (result_.lines.entries.empty()) {
      Error("@" + std::string(name) + " before any @entry");
      return;
    }
    // When the field is refused the entry keeps what it had, and so does its recorded line.
    const auto text = field(name);
    if (!text) return;
    ContentsEntry& entry = result_.issue.entries.back();
    SourceLines::Entry& lines = result_.lines.entries.back();
    (name == "author" ? entry.author : entry.description) = *text;
    (name == "author" ? lines.author : lines.description) = lineNo_;
  }

  void Directive(std::string_view line) {
    const auto nameEnd = line.find_first_of(" \t");
    std::string_view name = line.substr(0, nameEnd);
    // A view into line, so its distance from the start gives the column below. In "@entry  Title"
    // with two blanks the argument is at offset 7 of the line without its @, so ColumnOf gives 8
    // and the result is 9.
    const std::string_view argument =
        nameEnd == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(nameEnd));
    // One for the @ that the line lost; an empty argument is pointed at past the name.
    const int at =
        1 + (argument.empty()
                 ? ColumnOf(line, line.size())
                 : ColumnOf(line, static_cast<std::size_t>(argument.data() - line.data())));
    constexpr std::string_view kRawFields[] = {"issue-bytes", "entry-bytes", "author-bytes",
                                               "description-bytes"};
    const bool raw =
        std::find(std::begin(kRawFields), std::end(kRawFields), name) != std::end(kRawFields);
    // Cut off after the whole name has been compared, so both forms of a field share one branch
    // below. The names line-bytes and trailer-bytes are not in the list and keep their ending.
    if (raw) name.remove_suffix(std::string_view("-bytes").size());
    // The field an @issue, @entry, @author or @description gives, as text or as bytes.
    const auto field = [&](std::string_view what) {
      return raw ? RawField(argument, at, 0) : Field(argument, at, what);
    };

    if (name == "issue") {
      IssueDirective(field);
    } else if (name == "entry") {
      EntryDirective(field);
    } else if (name == "author" || name == "description") {
      EntryTextDirective(name, field);
    } else if (name == "page") {
      if (!argument.empty()) ErrorAt(at, "@page takes no argument");
      breakPending_ = true;
    } else if (name == "mark") {
      Mark(argument, at);
    } else if (name == "start") {
      Start(argument, at);
    } else if (name == "line-bytes") {
      if (const auto text = RawField(argument, at, ' ')) PlaceLine(*text);
    } else if (name == "trailer-bytes") {
      Trailer(argument, at);
    } else {
      Error("unknown directive @" + std::string(line.substr(0, nameEnd)) + Suggestion(name) +
            "; a text line that starts with @ is written @@");
    }
  }

  // " (did you mean @author?)" for a directive misspelt by a letter or two, or in capitals.
  static std::string Suggestion(std::string_view name) {
    // Holds the directives meant for writing by hand; the escapes are left out. A new directive of
    // that kind has to be added here as well as in Directive.
    constexpr std::string_view kNames[] = {"issue",       "entry", "author",
                                           "description", "page",  "mark"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool capitals = lower != name;
    // A match here means that only the case was wrong, since Directive has already handled the
    // exact names.
    for (const std::string_view known : kNames) {
      if (lower == known) return " (directives are lower case: did you mean @" + lower + "?)";
    }
    // Takes the first name in list order that is near enough, not the nearest, so the order of
    // kNames can decide. "autor" is one letter away from "author".
    const auto near =
        std::find_if(std::begin(kNames), std::end(kNames),
                     [&](std::string_view known) { return Distance(lower, known) <= 2; });
    // Two changes are nearly a whole word when the name has one or two letters: "pa" would already
    // become "page".
    if (near == std::end(kNames) || lower.size() < 3) return {};
    return " (did you mean @" + std::string(*near) + "?" +
           (capitals ? " Directives are lower case.)" : ")");
  }

  // Letters to insert, remove or change to turn one word into the other.
  static std::size_t Distance(std::string_view a, std::string_view b) {
    // One row of the edit distance table is enough. Before pass i, row[j] is the cost of turning
    // the first i - 1 letters of a into the first j letters of b; the first row is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        // Saved before it is overwritten, because the next column needs it as its diagonal, the
        // cost with one letter less of both words.
        const std::size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
        diagonal = above;
      }
    }
    return row[b.size()];
  }

  // A signed 16-bit number, or nothing when the argument is not one.
  static std::optional<int> Number(std::string_view argument) {
    int value = 0;
    const auto [end, status] =
        std::from_chars(argument.data(), argument.data() + argument.size(), value);
    // The whole argument has to be used up, so "12x" is refused. The range test is what makes the
    // callers' casts to int16_t keep the value: 40000 fits an int but not the record.
    if (argument.empty() || status != std::errc{} || end != argument.data() + argument.size() ||
        value < INT16_MIN || value > INT16_MAX) {
      return std::nullopt;
    }
    return value;
  }

  void Mark(std::string_view argument, int column) {
    if (markLine_ != 0) {
      Error("second @mark (the first is on line " + std::to_string(markLine_) + ")");
      return;
    }
    // Set before the number is read, so a second @mark is reported as such even if the first one
    // was bad.
    markLine_ = lineNo_;
    result_.lines.mark = lineNo_;
    const auto value = Number(argument);
    if (!value || *value < 0) {
      ErrorAt(column,
              "bad @mark number \"" + std::string(argument) + "\"; give a page number, 0 for none");
      markBad_ = true;
      return;
    }
    // Can't be compared with the page count yet, as more pages may follow; Finish does that.
    result_.issue.record.markedPage = static_cast<int16_t>(*value);
  }

  void Start(std::string_view argument, int column) {
    if (tooManyEntries_) return;  // the entry was dropped, and that is reported
    // Wraps round when there are no entries. The condition below tests for that first, so the
    // wrapped value is not used.
    const std::size_t latest = result_.issue.entries.size() - 1;
    if (result_.issue.entries.empty() || waitingEntries_.empty() ||
        waitingEntries_.back() != latest) {
      Error("@start must come right after its @entry, before any page text");
      return;
    }
    const auto value = Number(argument);
    if (!value) {
      ErrorAt(column, "bad @start number \"" + std::string(argument) + "\"; give a page number");
      return;
    }
    result_.issue.entries[latest].startPage = static_cast<int16_t>(*value);
    // The entry no longer waits, so the next text line neither replaces this number nor notes the
    // entry as mid-page, and Finish does not ask for text after it.
    waitingEntries_.pop_back();
  }

  void Trailer(std::string_view argument, int column) {
    if (pages_.empty()) {
      Error("@trailer-bytes before any page text");
      return;
    }
    const auto bytes = ParseHex(argument, 4);
    if (!bytes || bytes->size() != 4) {
      ErrorAt(column, "bad @trailer-bytes \"" + std::string(argument) + "\"; give 4 bytes in hex");
      return;
    }
    // Goes to the last page opened. After an @page that is still the page before the break, until
    // a text line opens the next one.
    std::copy(bytes->begin(), bytes->end(), pages_.back().record.trailer.begin());
  }

  void Finish(int lastLine) {
    Issue& issue = result_.issue;
    result_.lines.last = lastLine;
    if (issueLine_ == 0) Error(1, "no @issue line: the issue needs a name");
    // Entries still here had neither a text line nor an @start after them.
    for (std::size_t k : waitingEntries_) {
      Error(result_.lines.entries[k].entry,
            "@entry has no page text after it, so no page to start on");
    }
    if (pages_.empty()) {
      Error(lastLine, "no pages: the source has no line of page text");
    } else if (markLine_ != 0 && !markBad_ &&
               issue.record.markedPage > static_cast<int>(pages_.size())) {
      Error(markLine_, "@mark " + std::to_string(issue.record.markedPage) +
                           " is past the last page (" + std::to_string(pages_.size()) + ")");
    }
    // Has to come before MoveTo, which sets the draft count back to 0, and before Warnings, which
    // hands this record to the checker.
    issue.record.pageCount =
        static_cast<int16_t>(std::min<std::size_t>(pages_.size(), std::size_t{kMaxPageCount}));
    pages_.MoveTo(issue.pages);
    Warnings();
  }

  // What the reader will garble, at the line that caused it.
  void Warnings() {
    const SourceLines& lines = result_.lines;
    const auto lineOf = [&](const Finding& finding) {
      const auto entry = [&](int SourceLines::Entry::*field) {
        // Findings number entries from 1, so entry 1 is at index 0. A number outside the recorded
        // entries falls back to the last source line.
        if (finding.entry < 1 || finding.entry > std::ssize(lines.entries)) return lines.last;
        const SourceLines::Entry& at = lines.entries[static_cast<std::size_t>(finding.entry - 1)];
        // An entry without an @author or @description line has 0 there, and the message goes to
        // its @entry line.
        return at.*field != 0 ? at.*field : at.entry;
      };
      switch (finding.subject) {
        case Subject::kIssueName:
          return lines.issue;
        case Subject::kMark:
          return lines.mark;
        case Subject::kEntry:
        case Subject::kTitle:
          return entry(&SourceLines::Entry::entry);
        case Subject::kAuthor:
          return entry(&SourceLines::Entry::author);
        case Subject::kDescription:
          return entry(&SourceLines::Entry::description);
        case Subject::kPage:
        case Subject::kPageCount:
          if (finding.page < 1 || finding.page > std::ssize(lines.pages)) return lines.last;
          return lines.pages[static_cast<std::size_t>(finding.page - 1)];
        case Subject::kFile:
          break;
      }
      return 1;
    };
    const CheckReport report = CheckBuiltIssue(result_.issue.record, result_.issue.entries);
    for (const Finding& finding : report.findings) {
      std::string message = finding.message;
      if (finding.code == "pages-without-section" && result_.issue.entries.empty()) {
        message +=
            "; with no @entry at all the contents screen is empty too: put @entry TITLE "
            "above the first page's text";
      }
      result_.warnings.push_back({lineOf(finding), 1, std::move(message)});
    }
    // The reader opens an entry at the top of its start page, so an entry that starts below
    // other text shows the end of what came before it first.
    for (const auto& [entry, linesAbove] : midPage_) {
      const int page = result_.issue.entries[entry].startPage;
      result_.warnings.push_back(
          {lines.entries[entry].entry, 1,
           "@entry starts in the middle of page " + std::to_string(page) + ", below " +
               std::to_string(linesAbove) + (linesAbove == 1 ? " line" : " lines") +
               " of what comes before it, which the reader shows first; put @page before the "
               "@entry to start it on a page of its own"});
    }
    std::stable_sort(result_.warnings.begin(), result_.warnings.end(), InSourceOrder);
  }

  // lines is how many lines of the page are placed so far, and so also the index of the next one.
  // PlaceLine opens a new page before it can pass kPageLines.
  struct PageDraft {
    PageRecord record;
    int lines = 0;
  };

  // Drafts in blocks of their own, so that growing copies no page, and each block goes back to
  // the system as soon as its pages are taken: the pages are held once, not twice.
  class PageDrafts {
   public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    PageDraft& back() { return blocks_.back().back(); }
    void push_back(const PageDraft& draft) {
      // A block gets its full room when it is made and is left alone once it holds kBlock drafts,
      // so it does not reallocate. The 513th page opens the second block.
      if (blocks_.empty() || blocks_.back().size() == kBlock)
        blocks_.emplace_back().reserve(kBlock);
      blocks_.back().push_back(draft);
      ++count_;
    }
    void MoveTo(std::vector<PageRecord>& pages) {
      // Room for all pages is taken in one go, so the output does not grow and copy itself while
      // the blocks are emptied from the front, in page order.
      pages.reserve(pages.size() + count_);
      while (!blocks_.empty()) {
        for (const PageDraft& draft : blocks_.front()) pages.push_back(draft.record);
        blocks_.pop_front();
      }
      count_ = 0;
    }

   private:
    static constexpr std::size_t kBlock = 512;
    std::deque<std::vector<PageDraft>> blocks_;
    std::size_t count_ = 0;
  };
  CompiledIssue result_;
  PageDrafts pages_;
  std::vector<std::size_t> waitingEntries_;  // entries whose first text line is still to come
  struct MidPage {
    std::size_t entry;
    int linesAbove;
  };
  std::vector<MidPage> midPage_;  // entries whose first text line is not the top of a page
  int lineNo_ = 0;
  int issueLine_ = 0;
  int markLine_ = 0;
  bool markBad_ = false;  // already reported; not checked against the page count
  bool textBeforeIssue_ = false;
  // Set by @page and cleared when a line opens the next page. Left standing at the end of the
  // source, it adds no page.
  bool breakPending_ = false;
  bool tooManyEntries_ = false;
  bool tooManyPages_ = false;
};

}  // namespace

CompiledIssue CompileIssueSource(std::string_view source) {
  return Compiler().Run(source);
}

// nextPiece is called until it gives an empty piece, and not again after that.
CompiledIssue CompileIssueSource(const std::function<std::string_view()>& nextPiece) {
  return Compiler().Run(nextPiece);
}

}  // namespace lector
