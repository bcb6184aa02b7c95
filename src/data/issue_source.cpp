#include "data/issue_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>

#include "platform/cp437.h"

namespace lector {
namespace {

constexpr int kMaxPages = 32767;
constexpr int kTabStop = 8;

std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
  const Utf8Read read = ReadUtf8(text, pos);
  if (read.outcome != Utf8Read::kCharacter) return std::nullopt;
  pos += read.length;
  return read.character;
}

std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// "U+20AC (€)"; invisible characters go without the glyph.
std::string Describe(char32_t c) {
  std::string text = "U+" + Hex(c, 4);
  const bool invisible = c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x300 && c < 0x370);
  if (!invisible) {
    text += " (";
    AppendUtf8(text, c);
    text += ")";
  }
  return text;
}

std::string InvalidUtf8(std::string_view text, std::size_t at) {
  return "invalid UTF-8 (byte 0x" + Hex(static_cast<uint8_t>(text[at]), 2) + " at byte " +
         std::to_string(at + 1) + " of the text)";
}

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

// The CP437 bytes of a piece of source text, or what is wrong with it.
struct Conversion {
  std::string bytes;
  std::string error;
};

Conversion ToCp437(std::string_view text) {
  Conversion out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto c = NextCodePoint(text, pos);
    if (!c) {
      out.error = InvalidUtf8(text, start);
      return out;
    }
    if (*c == '\t') {
      do out.bytes += ' ';
      while (out.bytes.size() % kTabStop != 0);
      continue;
    }
    if (*c < 0x20 || *c == 0x7F) {
      out.error = "control character " + Describe(*c) + " in the text";
      return out;
    }
    const auto byte = Cp437FromUnicode(*c);
    if (!byte) {
      out.error = Describe(*c) + " has no code page 437 form";
      if (*c >= 0x300 && *c < 0x370) out.error += "; write accented letters as one character";
      return out;
    }
    if (*byte == 7 || *byte == 8 || *byte == 10 || *byte == 13) {
      out.error = RefusalOf(*c, *byte);
      return out;
    }
    out.bytes += static_cast<char>(*byte);
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

class Compiler {
 public:
  CompiledIssue Run(std::string_view source) {
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
    int lineNo = 0;
    while (!source.empty()) {
      const auto end = source.find('\n');
      std::string_view line = source.substr(0, end);
      source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++lineNo;
      lineNo_ = lineNo;
      Line(line);
    }
    Finish(std::max(lineNo, 1));
    std::stable_sort(result_.errors.begin(), result_.errors.end(),
                     [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
    return std::move(result_);
  }

 private:
  void Error(int line, std::string message) {
    result_.errors.push_back({line, std::move(message)});
  }
  void Error(std::string message) { Error(lineNo_, std::move(message)); }

  void Line(std::string_view line) {
    if (line.starts_with("@@") || line.starts_with("@#")) return Text(line.substr(1));
    if (line.starts_with('#')) {
      // Comments are not converted, but the file is UTF-8 throughout.
      for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t start = pos;
        if (!NextCodePoint(line, pos)) return Error(InvalidUtf8(line, start));
      }
      return;
    }
    if (line.starts_with('@')) return Directive(line.substr(1));
    Text(line);
  }

  void Text(std::string_view line) {
    if (issueLine_ == 0) textBeforeIssue_ = true;
    Conversion text = ToCp437(line);
    if (!text.error.empty()) Error(text.error);
    const auto kept = text.bytes.find_last_not_of(' ');
    text.bytes.resize(kept == std::string::npos ? 0 : kept + 1);
    if (text.bytes.size() > static_cast<std::size_t>(kLineLength)) {
      Error("line has " + std::to_string(text.bytes.size()) + " characters; a page line holds " +
            std::to_string(kLineLength));
    }

    if (pages_.empty() || breakPending_ || std::ssize(pages_.back()) == kPageLines) {
      if (std::ssize(pages_) == kMaxPages) {
        if (!tooManyPages_) Error("more than " + std::to_string(kMaxPages) + " pages");
        tooManyPages_ = true;
        waitingEntries_.clear();
        return;
      }
      pages_.emplace_back();
      breakPending_ = false;
    }
    for (std::size_t k : waitingEntries_) {
      result_.issue.entries[k].startPage = static_cast<int16_t>(pages_.size());
    }
    waitingEntries_.clear();
    pages_.back().push_back(std::move(text.bytes));
  }

  // A directive's argument as CP437, checked against the length of a Str74.
  std::optional<std::string> Field(std::string_view argument, std::string_view what) {
    const Conversion text = ToCp437(argument);
    if (!text.error.empty()) {
      Error(text.error);
      return std::nullopt;
    }
    if (text.bytes.size() > static_cast<std::size_t>(kLineLength)) {
      Error(std::string(what) + " has " + std::to_string(text.bytes.size()) +
            " characters; at most " + std::to_string(kLineLength) + " fit");
      return std::nullopt;
    }
    return text.bytes;
  }

  void Directive(std::string_view line) {
    const auto nameEnd = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, nameEnd);
    const std::string_view argument =
        nameEnd == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(nameEnd));

    if (name == "issue") {
      if (issueLine_ != 0) {
        Error("second @issue (the first is on line " + std::to_string(issueLine_) + ")");
        return;
      }
      issueLine_ = lineNo_;
      if (textBeforeIssue_) Error("@issue must come before the first line of page text");
      if (const auto text = Field(argument, "issue name")) {
        result_.issue.record.issueName.Assign(*text);
      }
    } else if (name == "entry") {
      if (std::ssize(result_.issue.entries) == kMaxEntries) {
        if (!tooManyEntries_) Error("more than " + std::to_string(kMaxEntries) + " entries");
        tooManyEntries_ = true;
        return;
      }
      ContentsEntry entry;
      if (const auto text = Field(argument, "entry title")) entry.title.Assign(*text);
      result_.issue.entries.push_back(entry);
      entryLines_.push_back(lineNo_);
      waitingEntries_.push_back(result_.issue.entries.size() - 1);
    } else if (name == "author" || name == "description") {
      if (entryLines_.empty()) {
        Error("@" + std::string(name) + " before any @entry");
        return;
      }
      const auto text = Field(argument, name);
      if (!text) return;
      ContentsEntry& entry = result_.issue.entries.back();
      (name == "author" ? entry.author : entry.description).Assign(*text);
    } else if (name == "page") {
      if (!argument.empty()) Error("@page takes no argument");
      breakPending_ = true;
    } else if (name == "mark") {
      Mark(argument);
    } else {
      Error("unknown directive @" + std::string(name) +
            "; a text line that starts with @ is written @@");
    }
  }

  void Mark(std::string_view argument) {
    if (markLine_ != 0) {
      Error("second @mark (the first is on line " + std::to_string(markLine_) + ")");
      return;
    }
    markLine_ = lineNo_;
    int value = -1;
    const auto [end, status] =
        std::from_chars(argument.data(), argument.data() + argument.size(), value);
    if (argument.empty() || status != std::errc{} || end != argument.data() + argument.size() ||
        value < 0 || value > kMaxPages) {
      Error("bad @mark number \"" + std::string(argument) + "\"; give a page number, 0 for none");
      markBad_ = true;
      return;
    }
    result_.issue.record.markedPage = static_cast<int16_t>(value);
  }

  void Finish(int lastLine) {
    Issue& issue = result_.issue;
    if (issueLine_ == 0) Error(1, "no @issue line: the issue needs a name");
    for (std::size_t k : waitingEntries_) {
      Error(entryLines_[k], "@entry has no page text after it, so no page to start on");
    }
    if (pages_.empty()) {
      Error(lastLine, "no pages: the source has no line of page text");
    } else if (markLine_ != 0 && !markBad_ &&
               issue.record.markedPage > static_cast<int>(pages_.size())) {
      Error(markLine_, "@mark " + std::to_string(issue.record.markedPage) +
                           " is past the last page (" + std::to_string(pages_.size()) + ")");
    }
    issue.record.pageCount = static_cast<int16_t>(std::min<std::size_t>(pages_.size(), kMaxPages));
    issue.pages.reserve(pages_.size());
    for (const auto& lines : pages_) issue.pages.push_back(MakePage(lines));
  }

  CompiledIssue result_;
  std::vector<std::vector<std::string>> pages_;
  std::vector<int> entryLines_;              // the line of each entry
  std::vector<std::size_t> waitingEntries_;  // entries whose first text line is still to come
  int lineNo_ = 0;
  int issueLine_ = 0;
  int markLine_ = 0;
  bool markBad_ = false;  // already reported; not checked against the page count
  bool textBeforeIssue_ = false;
  bool breakPending_ = false;
  bool tooManyEntries_ = false;
  bool tooManyPages_ = false;
};

}  // namespace

CompiledIssue CompileIssueSource(std::string_view source) {
  return Compiler().Run(source);
}

}  // namespace lector
