// The record layouts of an issue's three data files, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace lector {

inline constexpr std::string_view kPagesFileName = "PANTALLA.DAT";
inline constexpr std::string_view kContentsFileName = "titulos.DAT";
inline constexpr std::string_view kIssueFileName = "VARIAS.DAT";

inline constexpr int kStrSize = 75;  // a Str74 on disk: length byte and 74 characters
inline constexpr int kPageLines = 21;
inline constexpr int kLineLength = 74;
inline constexpr uint16_t kPageRecordSize = 1579;
inline constexpr uint16_t kContentsEntrySize = 227;
inline constexpr uint16_t kIssueRecordSize = 79;
inline constexpr int kMaxEntries = 100;

// A counted string of up to 74 characters. The length byte is kept as read, even above 74,
// and so are the bytes past the length, so that a record goes back to disk unchanged.
struct Str74 {
  uint8_t length = 0;
  std::array<uint8_t, kLineLength> chars{};

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(chars.data()), length < kLineLength ? length : 74u};
  }
  void Assign(std::string_view text);
};

struct PageRecord {
  std::array<Str74, kPageLines> lines{};
  std::array<uint8_t, 4> trailer{};
};

struct ContentsEntry {
  Str74 title;
  Str74 author;
  Str74 description;
  int16_t startPage = 0;
};

struct IssueRecord {
  Str74 issueName;
  int16_t pageCount = 0;
  int16_t markedPage = 0;
};

// The entry whose range of pages holds the page, as an index into entries, or -1 for none. Entry
// k's range runs from its start page up to the next entry's, the last one's up to 9999; the
// first entry in table order whose range holds the page is the one.
int SectionEntry(std::span<const ContentsEntry> entries, int16_t page);

// Byte for byte, little-endian, in the layouts of the files.
std::array<uint8_t, kPageRecordSize> Encode(const PageRecord& page);
std::array<uint8_t, kContentsEntrySize> Encode(const ContentsEntry& entry);
std::array<uint8_t, kIssueRecordSize> Encode(const IssueRecord& issue);
PageRecord DecodePage(std::span<const uint8_t, kPageRecordSize> bytes);
ContentsEntry DecodeEntry(std::span<const uint8_t, kContentsEntrySize> bytes);
IssueRecord DecodeIssue(std::span<const uint8_t, kIssueRecordSize> bytes);

}  // namespace lector
