#include "terminal/terminfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace lector {
namespace {

void AddShort(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry as tic writes one: header, names, booleans, numbers, string offsets, table.
// Ech and the margins' flags go with rep and bce, so that a swapped index shows.
std::string Entry(int magic, bool bce, bool rep, int numberCount = 3) {
  const std::string names = "test|a terminal for tests";
  std::string booleans(30, '\0');
  booleans[28] = bce ? 1 : 0;
  booleans[1] = bce ? 1 : 0;  // am
  booleans[4] = rep ? 1 : 0;  // xenl
  const std::string table = std::string("\x1b[%p1%db") + '\0';
  std::string entry;
  for (int value : {magic, static_cast<int>(names.size() + 1), 30, numberCount, 130,
                    static_cast<int>(table.size())}) {
    AddShort(entry, value);
  }
  entry += names + '\0';
  entry += booleans;
  if (entry.size() % 2 != 0) entry += '\0';
  entry.append(static_cast<std::size_t>(numberCount) * (magic == 0432 ? 2 : 4), '\xff');
  for (int k = 0; k < 130; ++k) AddShort(entry, (k == 121 && rep) || (k == 37 && bce) ? 0 : -1);
  return entry + table;
}

TEST(Terminfo, ReadsItsFlagsAndStringsInBothFormats) {
  for (int magic : {0432, 01036}) {
    for (bool bce : {false, true}) {
      for (bool rep : {false, true}) {
        const auto flags = ParseTerminfo(Entry(magic, bce, rep));
        ASSERT_TRUE(flags) << magic;
        EXPECT_EQ(flags->backColourErase, bce) << magic;
        EXPECT_EQ(flags->repeat, rep) << magic;
        EXPECT_EQ(flags->eraseChars, bce) << magic;
        EXPECT_EQ(flags->autoMargins, bce) << magic;
        EXPECT_EQ(flags->pendingWrap, rep) << magic;
      }
    }
  }
  // An odd count of numbers must not shift the strings.
  EXPECT_TRUE(ParseTerminfo(Entry(0432, false, true, 5))->repeat);
}

TEST(Terminfo, RefusesWhatIsNotAnEntry) {
  EXPECT_FALSE(ParseTerminfo(""));
  EXPECT_FALSE(ParseTerminfo("# a source file, not compiled\nxterm|x,\n"));
  std::string wrongMagic = Entry(0432, true, true);
  wrongMagic[0] = 0x1B;
  EXPECT_FALSE(ParseTerminfo(wrongMagic));
  // Every cut of a good entry is refused or read without reading past its end.
  const std::string whole = Entry(01036, true, true);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(ParseTerminfo(whole.substr(0, size))) << size;
  }
  std::string negative = whole;
  negative[6] = '\xff';
  negative[7] = '\xff';
  EXPECT_FALSE(ParseTerminfo(negative));
}

// Debian's ncurses-base, on every system, holds these.
TEST(Terminfo, TheSystemsCommonTerminals) {
  const struct {
    const char* term;
    bool bce, rep, ech, am, xenl, lines;
  } cases[] = {
      {"xterm-256color", true, true, true, true, true, true},
      {"xterm", true, true, true, true, true, true},
      {"linux", true, false, true, true, true, true},
      {"screen", false, false, false, true, true, true},
      {"tmux-256color", false, false, false, true, true, true},
      {"vt100", false, false, false, true, true, true},
      // ansi's acsc maps DEC's letters to code page 437's bytes, with ESC [ 11 m to shift.
      {"ansi", false, true, true, true, false, false},
      {"vt52", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto flags = ReadTerminfo(c.term, nullptr, nullptr, nullptr);
    ASSERT_TRUE(flags) << c.term;
    EXPECT_EQ(flags->backColourErase, c.bce) << c.term;
    EXPECT_EQ(flags->repeat, c.rep) << c.term;
    EXPECT_EQ(flags->eraseChars, c.ech) << c.term;
    EXPECT_EQ(flags->autoMargins, c.am) << c.term;
    EXPECT_EQ(flags->pendingWrap, c.xenl) << c.term;
    EXPECT_EQ(flags->lineDrawing, c.lines) << c.term;
  }
  for (const char* name : {"no-such-terminal", "", "../x/xterm", ".", "x/xterm"}) {
    EXPECT_FALSE(ReadTerminfo(name, nullptr, nullptr, nullptr)) << name;
  }
}

TEST(Terminfo, LooksWhereNcursesLooks) {
  testing::TempFolder folder;
  const std::filesystem::path root = folder.Path();
  auto install = [&](const std::string& dir, const std::string& sub, const std::string& entry) {
    std::filesystem::create_directories(root / dir / sub);
    std::ofstream(root / dir / sub / "xterm", std::ios::binary) << entry;
  };
  // A private entry that takes both away from xterm, in each place in turn.
  const std::string plain = Entry(0432, false, false);
  install("own", "x", plain);
  install("home/.terminfo", "78", plain);  // the hex form
  install("dirs", "x", plain);
  const std::string own = (root / "own").string();
  const std::string home = (root / "home").string();
  const std::string dirs = (root / "nothing").string() + ":" + (root / "dirs").string();
  EXPECT_FALSE(ReadTerminfo("xterm", own.c_str(), nullptr, nullptr)->repeat);
  EXPECT_FALSE(ReadTerminfo("xterm", nullptr, nullptr, home.c_str())->repeat);
  EXPECT_FALSE(ReadTerminfo("xterm", nullptr, dirs.c_str(), nullptr)->repeat);
  // An empty member of TERMINFO_DIRS is the system's folders, ahead of later members.
  const std::string systemFirst = ":" + (root / "dirs").string();
  EXPECT_TRUE(ReadTerminfo("xterm", nullptr, systemFirst.c_str(), nullptr)->repeat);
  // Nothing private: the system's entry.
  const std::string empty = (root / "empty").string();
  EXPECT_TRUE(ReadTerminfo("xterm", empty.c_str(), nullptr, empty.c_str())->repeat);
}

}  // namespace
}  // namespace lector
