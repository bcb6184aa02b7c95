// Issues of random bytes and random keys: the reader must end through one of its own ends (or
// run out of keys), never read or write outside its tables. The sanitizer build runs this too.
#include <gtest/gtest.h>

#include <random>

#include "data/issue_source.h"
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
      KeyPress::Extended(scan_code::kHome),
      KeyPress::Extended(scan_code::kUp),
      KeyPress::Extended(scan_code::kPageUp),
      KeyPress::Extended(scan_code::kEnd),
      KeyPress::Extended(scan_code::kDown),
      KeyPress::Extended(scan_code::kPageDown),
      KeyPress::Extended(scan_code::kDelete),
      KeyPress::Extended(27),
      KeyPress::Extended(48),
      KeyPress::Extended(scan_code::kF7),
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

// Sources of random lines, mostly good ones with now and then a broken piece: the compiler
// answers with an issue or with errors on lines of the source, and a good issue keeps the
// files' limits.
std::string RandomSourceLine(std::mt19937& random, bool broken) {
  static const std::string kLongLine(80, 'y');
  static const std::string_view kText[] = {" ", "x", "Hola", "á", "ñ", "╔═╗", "░▒", "\t", "¿?"};
  static const std::string_view kBroken[] = {
      "•",
      "€",
      "\xC3",
      "\xE2\x94",
      "\xFF",
      "\x07",
      std::string_view("\0", 1),
      "@bad",
      "@page 2",
      "@mark x",
      "@mark 99999",
      "@issue Otra",
      kLongLine,
  };
  std::string text;
  const int words = static_cast<int>(random() % 8);
  for (int i = 0; i < words; ++i) text += kText[random() % std::size(kText)];
  switch (random() % 24) {
    case 0:
      return "@entry " + text;
    case 1:
      return "@author " + text;
    case 2:
      return "@description " + text;
    case 3:
      return "@page";
    case 4:  // a second @mark is an error
      return broken ? "@mark " + std::to_string(random() % 4) : text;
    case 5:
      if (broken) return std::string(kBroken[random() % std::size(kBroken)]);
      return text;
    case 6:
      return "# " + text;
    case 7:
      return "@@" + text;
    default:
      return text;
  }
}

TEST(Robustness, RandomSourcesCompileOrFailOnTheirLines) {
  std::mt19937 random(1222);
  int good = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string source = random() % 4 == 0 ? "" : "@issue Prueba\n@entry Uno\nTexto\n";
    const int lines = static_cast<int>(random() % 120);
    const bool broken = random() % 3 == 0;
    for (int i = 0; i < lines; ++i)
      source += RandomSourceLine(random, broken) + (random() % 9 ? "\n" : "\r\n");
    const CompiledIssue compiled = CompileIssueSource(source);
    for (const SourceError& error : compiled.errors) {
      EXPECT_GE(error.line, 1);
      EXPECT_LE(error.line, lines + 4);
      EXPECT_FALSE(error.message.empty());
    }
    if (!compiled.Ok()) continue;
    ++good;
    const Issue& issue = compiled.issue;
    EXPECT_GE(issue.pages.size(), 1u);
    EXPECT_LE(issue.entries.size(), static_cast<std::size_t>(kMaxEntries));
    EXPECT_EQ(issue.record.pageCount, static_cast<int16_t>(issue.pages.size()));
    for (const ContentsEntry& entry : issue.entries) {
      EXPECT_GE(entry.startPage, 1);
      EXPECT_LE(entry.startPage, issue.record.pageCount);
    }
    for (const PageRecord& page : issue.pages) {
      for (const Str74& line : page.lines) EXPECT_LE(line.length, kLineLength);
    }
  }
  EXPECT_GT(good, 500);  // the good path is walked too
}

}  // namespace
}  // namespace lector
