/*
 * Converts issue records to and from their packed bytes and loads an issue into the reader's
 * state. Each Encode has a decoder that reads the same offsets, so the two must change together.
 * CheckDataFiles comes before LoadMagazine, which tests no open for failure itself. Loading copies
 * the contents and the issue record into the state and closes their files, but leaves the pages
 * file open and reads no page from it.
 */
#include "data/magazine_data.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/program_end.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace literals;

// Copies all 74 characters whatever the length says, so bytes past the text survive a round trip.
void PutStr(std::span<uint8_t> out, const Str74& text) {
  out[0] = text.length;
  std::copy(text.chars.begin(), text.chars.end(), out.begin() + 1);
}

// The length byte is taken as it stands and may exceed 74; code that uses it as a character count
// has to limit it first.
Str74 GetStr(std::span<const uint8_t> in) {
  Str74 text;
  text.length = in[0];
  std::copy(in.begin() + 1, in.begin() + kStrSize, text.chars.begin());
  return text;
}

// Low byte first, independent of the machine's byte order: 300 is 0x012C and is stored as 2C 01.
// The unsigned copy keeps the shift free of sign bits, so -1 becomes FF FF.
void PutInt16(std::span<uint8_t> out, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  out[0] = static_cast<uint8_t>(bits & 0xFF);
  out[1] = static_cast<uint8_t>(bits >> 8);
}

int16_t GetInt16(std::span<const uint8_t> in) {
  return static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
}

// Opens one data file tolerantly; on failure, the fatal message and the end.
void CheckDataFile(Console& console, RecordFile& file, std::string_view name, uint16_t recordSize) {
  BindFile(file, name);
  OpenRecords(file, recordSize, IoCheck::Tolerant);
  if (LastIoError(file) != 0) {
    WriteAt(console, 10, 10, " ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS "_cp,
            TextStyle::AsIs);
    console.ReadKeyCode();
    console.ClearWindow();
    EndProgram(0);
  }
  CloseRecords(file);
}

}  // namespace

// Text over 74 characters is cut, which also keeps the length within its byte. Characters past a
// shorter text keep their old values, so a caller that needs a certain filler sets it beforehand.
void Str74::Assign(std::string_view text) {
  text = text.substr(0, kLineLength);
  length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), chars.begin());
}

std::array<uint8_t, kPageRecordSize> Encode(const PageRecord& page) {
  std::array<uint8_t, kPageRecordSize> bytes{};
  for (int k = 0; k < kPageLines; ++k)
    PutStr(std::span(bytes).subspan(k * kStrSize), page.lines[k]);
  // The trailer follows the 21 lines of 75 bytes, at offset 1575.
  std::copy(page.trailer.begin(), page.trailer.end(), bytes.begin() + kPageLines * kStrSize);
  return bytes;
}

// Three strings of 75 bytes put the start page at offset 225, with no padding between fields.
std::array<uint8_t, kContentsEntrySize> Encode(const ContentsEntry& entry) {
  std::array<uint8_t, kContentsEntrySize> bytes{};
  PutStr(std::span(bytes).subspan(0), entry.title);
  PutStr(std::span(bytes).subspan(75), entry.author);
  PutStr(std::span(bytes).subspan(150), entry.description);
  PutInt16(std::span(bytes).subspan(225), entry.startPage);
  return bytes;
}

std::array<uint8_t, kIssueRecordSize> Encode(const IssueRecord& issue) {
  std::array<uint8_t, kIssueRecordSize> bytes{};
  PutStr(std::span(bytes).subspan(0), issue.issueName);
  PutInt16(std::span(bytes).subspan(75), issue.pageCount);
  PutInt16(std::span(bytes).subspan(77), issue.markedPage);
  return bytes;
}

PageRecord DecodePage(std::span<const uint8_t, kPageRecordSize> bytes) {
  PageRecord page;
  for (int k = 0; k < kPageLines; ++k) page.lines[k] = GetStr(bytes.subspan(k * kStrSize));
  std::copy(bytes.begin() + kPageLines * kStrSize, bytes.end(), page.trailer.begin());
  return page;
}

ContentsEntry DecodeEntry(std::span<const uint8_t, kContentsEntrySize> bytes) {
  ContentsEntry entry;
  entry.title = GetStr(bytes.subspan(0));
  entry.author = GetStr(bytes.subspan(75));
  entry.description = GetStr(bytes.subspan(150));
  entry.startPage = GetInt16(bytes.subspan(225));
  return entry;
}

IssueRecord DecodeIssue(std::span<const uint8_t, kIssueRecordSize> bytes) {
  IssueRecord issue;
  issue.issueName = GetStr(bytes.subspan(0));
  issue.pageCount = GetInt16(bytes.subspan(75));
  issue.markedPage = GetInt16(bytes.subspan(77));
  return issue;
}

void CheckDataFiles(Console& console, ReaderState& state) {
  CheckDataFile(console, state.pagesFile, kPagesFileName, kPageRecordSize);
  CheckDataFile(console, state.contentsFile, kContentsFileName, kContentsEntrySize);
  CheckDataFile(console, state.issueFile, kIssueFileName, kIssueRecordSize);
}

void LoadMagazine(ReaderState& state) {
  BindFile(state.pagesFile, kPagesFileName);
  OpenRecords(state.pagesFile, kPageRecordSize);

  BindFile(state.contentsFile, kContentsFileName);
  OpenRecords(state.contentsFile, kContentsEntrySize);
  // Entries past the table's room are left unread.
  state.entryCount = 0;
  // The room is tested first, so a full table ends the loop without another look at the file and
  // the index below stays in range.
  while (state.entryCount < kMaxEntries && !AtEnd(state.contentsFile)) {
    std::array<uint8_t, kContentsEntrySize> bytes{};
    ReadRecord(state.contentsFile, bytes);
    state.contents[state.entryCount++] = DecodeEntry(bytes);
  }
  CloseRecords(state.contentsFile);

  BindFile(state.issueFile, kIssueFileName);
  OpenRecords(state.issueFile, kIssueRecordSize);
  std::array<uint8_t, kIssueRecordSize> bytes{};
  ReadRecord(state.issueFile, bytes);
  state.storedIssue = DecodeIssue(bytes);
  // storedIssue keeps the record exactly as read, while the working name gets a length that fits
  // its 74 characters: a length byte of 200 becomes 74 here and stays 200 there.
  state.issueName = state.storedIssue.issueName;
  state.issueName.length = std::min<uint8_t>(state.issueName.length, kLineLength);
  state.pageCount = state.storedIssue.pageCount;
  state.markedPage = state.storedIssue.markedPage;
  CloseRecords(state.issueFile);
}

}  // namespace lector
