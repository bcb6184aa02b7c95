// The reader's state, and the start-up test and loading of the three data files.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "console/console.h"
#include "data/packed_issue.h"
#include "data/records.h"
#include "files/memory_folder.h"
#include "files/record_file.h"

namespace lector {

// Everything the reader knows, one per run.
// The mark store's two calls (files/mark_store.h), on the store's folder.
struct MarkStoreCalls {
  std::optional<int16_t> (*stored)(const std::string& key);
  std::string (*store)(const std::string& key, int16_t page);  // "" or why it failed
};

struct ReaderState {
  explicit ReaderState(SystemCalls& calls = PosixSystemCalls())
      : contentsFile(calls), issueFile(calls), pagesFile(calls) {}

  uint8_t lastKey = 0;
  int16_t markedPage = 0;
  int16_t pageCount = 0;
  int16_t entryCount = 0;
  int16_t currentPage = 0;
  // Where the reading opens when asked on the command line, past the bookmark's question; 0
  // where the bookmark decides.
  int16_t openAtPage = 0;
  // For a run that takes the place of one already on screen (zine preview after a rebuild): no
  // opening, and the contents instead of openAtPage where asked.
  bool skipOpening = false;
  bool openAtContents = false;
  // The contents screen is up.
  bool onContents = false;
  Str74 issueName;
  // Rows from 1 to kMaxEntries, through Entry(k) and SectionRow.
  std::array<ContentsEntry, kMaxEntries> contents{};
  RecordFile contentsFile;
  RecordFile issueFile;
  IssueRecord storedIssue;
  // The issue's folder as it was opened: a rebuild may swap a new folder into its place.
  std::string issueFolder;
  // Where the issue cannot take its own bookmark (in an archive, on an image): the key it is
  // kept under in the mark store, and why a save there failed. A folder that refuses writing
  // keeps the write-protected disk's message and retries, as a diskette's.
  std::string markKey;
  std::string storeFailure;
  // The store itself, reached through here so that a reader that never opens an archive (the
  // browser's) links none of it; set with markKey.
  const MarkStoreCalls* markStore = nullptr;
  RecordFile pagesFile;
  PageRecord pageBuffer;

  ContentsEntry& Entry(int k) { return contents.at(static_cast<std::size_t>(k - 1)); }
  const ContentsEntry& Entry(int k) const { return contents.at(static_cast<std::size_t>(k - 1)); }
  // The row of the entry whose section holds the page; 0 for none.
  int SectionRow(int16_t page) const {
    const auto rows = static_cast<std::size_t>(std::clamp<int>(entryCount, 0, kMaxEntries));
    return SectionEntry(std::span(contents).first(rows), page) + 1;
  }
};

// An issue read from an archive or image: its files in memory stand for the reader's folder
// (which refuses writing), and its bookmark goes to the mark store under their key.
struct PackedReading {
  explicit PackedReading(IssueFiles files);
  MemoryFolderCalls calls;
  ReaderState state;
};

// Ends the program with a message when one of the three files cannot be opened.
void CheckDataFiles(Console& console, ReaderState& state);
// Reads the contents and the issue record, and the bookmark kept for it in the mark store where
// it has one there; leaves the page file open.
void LoadMagazine(ReaderState& state);

}  // namespace lector
