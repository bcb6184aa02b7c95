// Issues of random bytes and random keys: the reader must end through one of its own ends (or
// run out of keys), never read or write outside its tables. The sanitizer build runs this too.
#include <gtest/gtest.h>

#include <random>

#include "data/issue_writer.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using namespace lector::testing;

std::vector<uint8_t> RandomBytes(std::mt19937& random, std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

int16_t SmallNumber(std::mt19937& random, int16_t pages) {
  switch (random() % 6) {
    case 0:
      return static_cast<int16_t>(random());  // anything at all
    case 1:
      return 0;
    case 2:
      return static_cast<int16_t>(-static_cast<int>(random() % 3));
    default:
      return static_cast<int16_t>(1 + random() % (pages + 2));
  }
}

// An issue that keeps the files' sizes mostly whole, so that the run gets past loading, with
// every field and length byte at random.
void WriteRandomIssue(std::mt19937& random, const TempFolder& folder) {
  const int pages = 1 + static_cast<int>(random() % 6);
  const int entries = static_cast<int>(random() % 12);
  std::vector<uint8_t> pageFile = RandomBytes(random, pages * kPageRecordSize);
  std::vector<uint8_t> contentsFile;
  for (int k = 0; k < entries; ++k) {
    std::vector<uint8_t> entry = RandomBytes(random, kContentsEntrySize);
    const int16_t start = SmallNumber(random, static_cast<int16_t>(pages));
    entry[225] = static_cast<uint8_t>(start & 0xFF);
    entry[226] = static_cast<uint8_t>((start >> 8) & 0xFF);
    contentsFile.insert(contentsFile.end(), entry.begin(), entry.end());
  }
  std::vector<uint8_t> issueFile = RandomBytes(random, kIssueRecordSize);
  const int16_t pageCount = random() % 4 == 0 ? SmallNumber(random, static_cast<int16_t>(pages))
                                              : static_cast<int16_t>(pages);
  const int16_t mark = SmallNumber(random, static_cast<int16_t>(pages));
  issueFile[75] = static_cast<uint8_t>(pageCount & 0xFF);
  issueFile[76] = static_cast<uint8_t>((pageCount >> 8) & 0xFF);
  issueFile[77] = static_cast<uint8_t>(mark & 0xFF);
  issueFile[78] = static_cast<uint8_t>((mark >> 8) & 0xFF);
  // Now and then a file cut short or grown.
  if (random() % 8 == 0) pageFile.resize(pageFile.size() - random() % 200);
  if (random() % 8 == 0) contentsFile.resize(contentsFile.size() + random() % 300);
  if (random() % 8 == 0) issueFile.resize(random() % 100);
  folder.WriteFile("PANTALLA.DAT", pageFile);
  folder.WriteFile("titulos.DAT", contentsFile);
  folder.WriteFile("VARIAS.DAT", issueFile);
}

std::vector<KeyPress> RandomKeys(std::mt19937& random) {
  static const KeyPress kKeys[] = {
      ' ',
      13,
      27,
      8,
      3,
      'S',
      's',
      'N',
      'P',
      'p',
      'M',
      'm',
      'V',
      'v',
      'A',
      'G',
      'I',
      'O',
      'Q',
      '0',
      '1',
      '2',
      '5',
      '9',
      KeyPress::Extended(71),
      KeyPress::Extended(72),
      KeyPress::Extended(73),
      KeyPress::Extended(79),
      KeyPress::Extended(80),
      KeyPress::Extended(81),
      KeyPress::Extended(83),
      KeyPress::Extended(27),
      KeyPress::Extended(48),
      KeyPress::Extended(65),
      KeyPress::Extended(118),
  };
  std::vector<KeyPress> keys;
  const int count = 1 + static_cast<int>(random() % 40);
  for (int i = 0; i < count; ++i) {
    // Esc ends the run early; keep it rare so that the screens are walked first.
    KeyPress key = kKeys[random() % std::size(kKeys)];
    if (key == KeyPress(27) && random() % 4 != 0) key = 'G';
    keys.push_back(key);
  }
  return keys;
}

TEST(Robustness, RandomIssuesAndKeysEndOnlyThroughTheProgramsOwnEnds) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    TempFolder folder;
    WriteRandomIssue(random, folder);
    ScriptedDevice device(RandomKeys(random), random() % 3 == 0 ? 7 : 3);
    ReaderState state;
    RunResult result;
    ASSERT_NO_THROW(result = RunReaderWith(device, state));
    if (result.ended) {
      // Esc (0), or a strict file error's code with its report.
      if (result.status != 0) {
        EXPECT_EQ(result.report.substr(0, 14), "Runtime error ");
      }
    }
    for (const Frame& frame : device.Frames()) {
      ASSERT_GE(frame.cursorColumn, 1);
      ASSERT_LE(frame.cursorColumn, kScreenColumns);
      ASSERT_GE(frame.cursorRow, 1);
      ASSERT_LE(frame.cursorRow, kScreenRows);
    }
  }
}

}  // namespace
}  // namespace lector
