/*
 * Turns the three record types into arrays of fixed size and back. A layout function gives each
 * field its offset once, and both directions walk it: EncodeWith passes every field to the Put
 * overload for its type, DecodeWith to the matching Get. An offset changed in a layout therefore
 * moves the field for reading and writing together. SectionEntry stands apart and searches a table
 * of entries already decoded.
 */
#include "data/records.h"

#include <algorithm>

namespace lector {
namespace {

// Each field in its place: a byte copy of a counted string, a little-endian int16, or raw bytes.
void Put(std::span<uint8_t> out, const Str74& text) {
  out[0] = text.length;
  std::copy(text.chars.begin(), text.chars.end(), out.begin() + 1);
}
void Get(std::span<const uint8_t> in, Str74& text) {
  text.length = in[0];
  std::copy(in.begin() + 1, in.begin() + kStrSize, text.chars.begin());
}
void Put(std::span<uint8_t> out, int16_t value) {
  // Unsigned first, so that the shift works on plain bits: -2 is 0xFFFE and goes out as FE FF.
  const auto bits = static_cast<uint16_t>(value);
  out[0] = static_cast<uint8_t>(bits & 0xFF);
  out[1] = static_cast<uint8_t>(bits >> 8);
}
void Get(std::span<const uint8_t> in, int16_t& value) {
  value = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
}
template <std::size_t N>
void Put(std::span<uint8_t> out, const std::array<uint8_t, N>& raw) {
  std::copy(raw.begin(), raw.end(), out.begin());
}
template <std::size_t N>
void Get(std::span<const uint8_t> in, std::array<uint8_t, N>& raw) {
  std::copy(in.begin(), in.begin() + N, raw.begin());
}

// The layouts of the three files, each written once: visit(offset, field) for every field.
template <typename Page, typename Visit>
void PageLayout(Page& page, Visit visit) {
  // Line k starts at k * 75, so the 21 lines fill bytes 0 to 1574 and the trailer 1575 to 1578,
  // which makes 1579. Page is deduced const when encoding and mutable when decoding.
  for (int k = 0; k < kPageLines; ++k) visit(k * kStrSize, page.lines[k]);
  visit(kPageLines * kStrSize, page.trailer);
}
template <typename Entry, typename Visit>
void EntryLayout(Entry& entry, Visit visit) {
  // Three strings of 75 bytes, then two bytes from 225: 227 in all. A size that changes here must
  // change kContentsEntrySize too.
  visit(0, entry.title);
  visit(75, entry.author);
  visit(150, entry.description);
  visit(225, entry.startPage);
}
template <typename Record, typename Visit>
void IssueLayout(Record& issue, Visit visit) {
  visit(0, issue.issueName);
  visit(75, issue.pageCount);
  visit(77, issue.markedPage);
}

template <std::size_t Size, typename Record, typename Layout>
std::array<uint8_t, Size> EncodeWith(const Record& record, Layout layout) {
  std::array<uint8_t, Size> bytes{};
  // Each Put gets all the bytes from its offset on and writes only as many as its field takes.
  layout(record,
         [&](int offset, const auto& field) { Put(std::span(bytes).subspan(offset), field); });
  return bytes;
}

template <typename Record, std::size_t Size, typename Layout>
Record DecodeWith(std::span<const uint8_t, Size> bytes, Layout layout) {
  Record record;
  layout(record, [&](int offset, auto& field) { Get(bytes.subspan(offset), field); });
  return record;
}

}  // namespace

int SectionEntry(std::span<const ContentsEntry> entries, int16_t page) {
  constexpr int16_t kClosingRangeStart = 10000;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // With start pages 3, 10 and 20, page 12 gives 1, page 2 gives -1 and page 20 gives 2. Where
    // two neighbours start on the same page the first one's range is empty, so the second is
    // found.
    const int16_t next = k + 1 < entries.size() ? entries[k + 1].startPage : kClosingRangeStart;
    if (entries[k].startPage <= page && page < next) return static_cast<int>(k);
  }
  return -1;
}

void Str74::Assign(std::string_view text) {
  // The cut to 74 keeps the copy inside chars. Bytes past the new length stay as they were, and
  // Encode writes them out as well.
  text = text.substr(0, kLineLength);
  length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), chars.begin());
}

std::array<uint8_t, kPageRecordSize> Encode(const PageRecord& page) {
  return EncodeWith<kPageRecordSize>(page, [](auto& r, auto v) { PageLayout(r, v); });
}

std::array<uint8_t, kContentsEntrySize> Encode(const ContentsEntry& entry) {
  return EncodeWith<kContentsEntrySize>(entry, [](auto& r, auto v) { EntryLayout(r, v); });
}

std::array<uint8_t, kIssueRecordSize> Encode(const IssueRecord& issue) {
  return EncodeWith<kIssueRecordSize>(issue, [](auto& r, auto v) { IssueLayout(r, v); });
}

PageRecord DecodePage(std::span<const uint8_t, kPageRecordSize> bytes) {
  return DecodeWith<PageRecord>(bytes, [](auto& r, auto v) { PageLayout(r, v); });
}

ContentsEntry DecodeEntry(std::span<const uint8_t, kContentsEntrySize> bytes) {
  return DecodeWith<ContentsEntry>(bytes, [](auto& r, auto v) { EntryLayout(r, v); });
}

IssueRecord DecodeIssue(std::span<const uint8_t, kIssueRecordSize> bytes) {
  return DecodeWith<IssueRecord>(bytes, [](auto& r, auto v) { IssueLayout(r, v); });
}

}  // namespace lector
