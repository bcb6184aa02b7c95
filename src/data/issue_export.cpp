/*
 * Turns the decoded parts of an issue into UTF-8 text by way of the glyph table of code page 437.
 * Both entry points end in the stream version: the one over bytes only builds the parts and
 * collects the output in a string. Text from the files passes through Glyphs and then Trimmed, so
 * blanks that stand for control bytes at the end of a line are cut as well.
 */
#include "data/issue_export.h"

#include <algorithm>
#include <sstream>

#include "console/cp437.h"

namespace lector {
namespace {

// The glyphs of the bytes, a blank for each byte the screen acts on instead of showing.
std::string Glyphs(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    AppendUtf8(text, IsControlByte(byte) ? U' ' : kCp437Glyphs[byte]);
  }
  return text;
}

std::string Trimmed(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// As the contents screen lists an entry: the page only where it is above 0.
std::string ContentsText(const ContentsEntry& entry) {
  const bool numbered = entry.startPage > 0;
  const std::string page = numbered ? "Página " + std::to_string(entry.startPage) + ".- " : "";
  return Trimmed(page + Glyphs(entry.title.Text())) + "\n" +
         Trimmed((numbered ? "por " : "") + Glyphs(entry.author.Text())) + "\n" +
         Trimmed(Glyphs(entry.description.Text())) + "\n\n";
}

}  // namespace

void ExportText(const ReadableIssue& parts, std::ostream& out) {
  const std::vector<ContentsEntry>& entries = parts.entries;
  int pages = static_cast<int>(std::min<int64_t>(parts.pageRecords, kMaxPageCount));
  // The record can only lower the number: 44 page records with a pageCount of 40 give 40 pages,
  // and a negative pageCount gives none.
  if (parts.record) pages = std::clamp<int>(parts.record->pageCount, 0, pages);

  if (parts.record) out << Trimmed(Glyphs(parts.record->issueName.Text())) << "\n\n";
  out << "SUMARIO GENERAL DE CONTENIDOS\n\n";
  for (const ContentsEntry& entry : entries) out << ContentsText(entry);
  for (int page = 1; page <= pages && out; ++page) {
    const int k = SectionEntry(entries, static_cast<int16_t>(page));
    const std::string title = k < 0 ? "" : Trimmed(Glyphs(entries[k].title.Text()));
    std::string text =
        "PAGINA: " + std::to_string(page) + (title.empty() ? "" : " │ " + title) + "\n";
    const PageRecord record = parts.Page(page);
    for (const Str74& line : record.lines) {
      const auto chars =
          std::string_view(reinterpret_cast<const char*>(line.chars.data()), line.chars.size());
      text += Trimmed(Glyphs(chars)) + "\n";
    }
    out << text;
  }
}

std::string ExportText(const IssueBytes& files) {
  std::ostringstream text;
  ExportText(ReadableParts(files), text);
  return std::move(text).str();
}

}  // namespace lector
