// The least bytes a painter could write: small frame pairs whose count is worked out by hand,
// and the painter never below it.
#include "lower_bound.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "terminal/frame_painter.h"
#include "terminal/terminal_codes.h"

namespace lector {
namespace {

TerminalProfile Profile(ColourDepth colours, bool erase, bool eraseCharacters, bool pendingWrap,
                        Repeat repeat = Repeat::kNone) {
  TerminalProfile profile;
  profile.colours = colours;
  profile.backColourErase = erase;
  profile.eraseCharacters = eraseCharacters;
  profile.pendingWrap = pendingWrap;
  profile.repeat = repeat;
  return profile;
}

// A hidden cursor before and after: no cursor bytes, and the first move is free.
Frame Blank() {
  Frame frame;
  frame.cursorShape = {0x20, 0};
  return frame;
}

void Put(Frame& frame, int column, int row, std::string_view text, uint8_t attribute = 0x07) {
  for (const char c : text) {
    frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] =
        Cell{static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

TEST(LowerBound, HandWorkedPairs) {
  const TerminalProfile bce = Profile(ColourDepth::kAnsi16, true, false, true);
  const TerminalProfile ech = Profile(ColourDepth::kAnsi16, true, true, true);
  const TerminalProfile repeats =
      Profile(ColourDepth::kAnsi16, true, false, true, Repeat::kAnyGlyph);
  const TerminalProfile noWrap = Profile(ColourDepth::kAnsi16, false, false, false);
  const TerminalProfile wraps = Profile(ColourDepth::kAnsi16, false, false, true);

  // Thirty blanks in the middle of a row of text.
  Frame text = Blank();
  Put(text, 1, 3, std::string(80, 'x'));
  Frame gap = text;
  Put(gap, 11, 3, std::string(30, ' '));
  // A change from the end of row 5 to the start of row 6; one of row 25 and row 1 (no wrap,
  // it would scroll); one that goes on in column 79 of row 6.
  Frame across = Blank();
  Put(across, 80, 5, "A");
  Put(across, 1, 6, "B");
  Frame round = Blank();
  Put(round, 80, 25, "A");
  Put(round, 1, 1, "B");
  Frame under = Blank();
  Put(under, 80, 5, "A");
  Put(under, 79, 6, "B");
  // Blinking white, then yellow on blue: 25;93;44 changed, or a reset and 93;44.
  Frame colours = Blank();
  Put(colours, 1, 1, "A", 0x8F);
  Put(colours, 2, 1, "B", 0x1E);

  const struct {
    const char* name;
    const Frame& before;
    const Frame& after;
    TerminalProfile profile;
    std::size_t bytes;
  } cases[] = {
      {"blanks as spaces", text, gap, bce, 30},
      {"blanks erased: CSI 30 X", text, gap, ech, 5},
      {"blanks repeated: space CSI 29 b", text, gap, repeats, 6},
      {"no erase without bce", text, gap, Profile(ColourDepth::kAnsi16, false, true, true), 30},
      {"A, CR LF, B", Blank(), across, noWrap, 4},
      {"A and B through the wrap", Blank(), across, wraps, 2},
      {"A, CSI H, B", Blank(), round, wraps, 5},
      {"B, CSI A, A", Blank(), under, noWrap, 5},
      {"A, LF BS from column 80, B", Blank(), under, wraps, 4},
      {"A, CSI ;93;44m, B", Blank(), colours, noWrap, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeastBytes(c.before, c.after, c.profile), c.bytes) << c.name;
  }
}

// Along frames, each painting starts where the last one left the cursor and the pen, and the
// first where it is told; each pair alone may start anywhere with any pen.
TEST(LowerBound, HandWorkedSteps) {
  const TerminalProfile plain = Profile(ColourDepth::kAnsi16, false, false, true);
  Frame a = Blank();
  Put(a, 1, 1, "a", 0x1F);
  Frame bOverA = a;
  Put(bOverA, 1, 1, "b", 0x1F);
  Frame bAfterA = a;
  Put(bAfterA, 2, 1, "b", 0x07);
  const TerminalState atHome{std::pair{1, 1}, uint8_t{0x1F}};
  const TerminalState greyAtHome{std::pair{1, 1}, uint8_t{0x07}};
  const TerminalState unknown{};
  const struct {
    const char* name;
    std::vector<Frame> frames;
    std::optional<TerminalState> start;
    std::size_t pairs;  // the sum over the pairs alone
    std::size_t along;
  } cases[] = {
      {"a, then BS b", {Blank(), a, bOverA}, std::nullopt, 1 + 1, 1 + 2},
      {"a, then CSI 37;40m b", {Blank(), a, bAfterA}, std::nullopt, 1 + 1, 1 + 9},
      {"one frame, nothing to paint", {a}, std::nullopt, 0, 0},
      {"a where the pen and cursor are", {Blank(), a}, atHome, 1, 1},
      {"CSI 97;44m a", {Blank(), a}, greyAtHome, 1, 9},
      {"CSI H, then the pen in full, then a", {Blank(), a}, unknown, 1, 3 + 8 + 1},
  };
  for (const auto& c : cases) {
    std::size_t pairs = 0;
    for (std::size_t k = 1; k < c.frames.size(); ++k) {
      pairs += LeastBytes(c.frames[k - 1], c.frames[k], plain);
    }
    EXPECT_EQ(pairs, c.pairs) << c.name;
    EXPECT_EQ(LeastBytesAlong(c.frames, plain, c.start), c.along) << c.name;
  }
}

TEST(LowerBound, ShortestSgr) {
  const struct {
    std::optional<uint8_t> from;
    uint8_t to;
    ColourDepth colours;
    std::size_t bytes;
  } cases[] = {
      {0x8F, 0x1E, ColourDepth::kAnsi16, 9},          // ESC [ ; 93 ; 44 m, not 93;44;25
      {0x1E, 0x8F, ColourDepth::kAnsi16, 10},         // ESC [ 97 ; 40 ; 5 m as the painter's
      {0xF8, 0x07, ColourDepth::kMonochrome, 3},      // ESC [ m, not 22;25;27
      {0x8F, 0x0F, ColourDepth::kAnsi8Bold, 5},       // ESC [ 25 m
      {0x8F, 0x07, ColourDepth::kAnsi8Bold, 8},       // ESC [ 22 ; 25 m, not ;37;40
      {std::nullopt, 0x07, ColourDepth::kAnsi16, 9},  // ESC [ ; 37 ; 40 m
      {0x07, 0x07, ColourDepth::kAnsi16, 0},
      {0x07, 0x70, ColourDepth::kTrueColour, 30},  // 38;2;0;0;0;48;2;170;170;170
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeastSgrBytes(c.from, c.to, c.colours), c.bytes)
        << (c.from ? *c.from : -1) << " to " << int(c.to);
  }
  // Never longer than the painter's spelling.
  for (const ColourDepth colours : {ColourDepth::kMonochrome, ColourDepth::kAnsi8Bold,
                                    ColourDepth::kAnsi16, ColourDepth::kTrueColour}) {
    for (int from = 0; from < 256; from += 7) {
      for (int to = 0; to < 256; ++to) {
        const auto a = static_cast<uint8_t>(from);
        const auto b = static_cast<uint8_t>(to);
        ASSERT_LE(LeastSgrBytes(a, b, colours), AttributeSgrBytes(a, b, colours));
        ASSERT_LE(LeastSgrBytes(std::nullopt, b, colours),
                  AttributeSgrBytes(std::nullopt, b, colours));
      }
    }
  }
}

// Frames like the reader's: rows of words and blanks in a few colours, the next one a mix of
// kept rows, moved text, new colours and cleared runs.
Frame RandomFrame(std::mt19937& random) {
  static constexpr uint8_t kAttributes[] = {0x07, 0x1F, 0x1E, 0x70, 0x4F, 0x8F, 0x17};
  Frame frame = Blank();
  if (random() % 2 == 0) {
    frame.cursorShape = CursorShape{};
    frame.cursorColumn = 1 + static_cast<int>(random() % kScreenColumns);
    frame.cursorRow = 1 + static_cast<int>(random() % kScreenRows);
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    const uint8_t attribute = kAttributes[random() % std::size(kAttributes)];
    for (int column = 1; column <= kScreenColumns;) {
      const int run = 1 + static_cast<int>(random() % 20);
      const bool blank = random() % 3 == 0;
      const uint8_t character = blank ? ' ' : static_cast<uint8_t>("ab\xa4\xdb"[random() % 4]);
      const uint8_t runAttribute =
          random() % 4 == 0 ? kAttributes[random() % std::size(kAttributes)] : attribute;
      for (int k = 0; k < run && column <= kScreenColumns; ++k, ++column) {
        const uint8_t shown =
            !blank && random() % 3 == 0 ? uint8_t('a' + random() % 26) : character;
        frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] =
            Cell{shown, runAttribute};
      }
    }
  }
  return frame;
}

Frame Mixed(const Frame& before, std::mt19937& random) {
  Frame after = RandomFrame(random);
  for (int row = 1; row <= kScreenRows; ++row) {
    if (random() % 3 == 0) continue;  // a new row
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto index = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      if (random() % 8 != 0) after.cells[index] = before.cells[index];
    }
  }
  return after;
}

TEST(LowerBound, ThePainterIsNeverBelowIt) {
  std::mt19937 random(7);
  int round = 0;
  for (const ColourDepth colours : {ColourDepth::kMonochrome, ColourDepth::kAnsi8Bold,
                                    ColourDepth::kAnsi16, ColourDepth::kTrueColour}) {
    for (const bool erase : {false, true}) {
      // Each repeat in turn, and the wrap with and without erasing.
      const auto repeat = static_cast<Repeat>(round++ % 3);
      const TerminalProfile profile = Profile(colours, erase, erase, round % 4 < 2, repeat);
      FramePainter painter(profile);
      std::string out;
      Frame before = RandomFrame(random);
      painter.Paint(before, out);
      ASSERT_LE(LeastBytesFromUnknown(before, profile), out.size());
      const TerminalState primed{painter.Cursor(), painter.Pen()};
      std::vector<Frame> frames = {before};
      std::size_t painted = 0;
      std::size_t pairs = 0;
      for (int k = 0; k < 3; ++k) {
        const Frame after = Mixed(before, random);
        out.clear();
        painter.Paint(after, out);
        const std::size_t least = LeastBytes(before, after, profile);
        ASSERT_LE(least, out.size())
            << static_cast<int>(colours) << " " << static_cast<int>(repeat) << " " << erase;
        painted += out.size();
        pairs += least;
        frames.push_back(after);
        before = after;
      }
      const std::size_t along = LeastBytesAlong(frames, profile);
      EXPECT_LE(pairs, along);
      EXPECT_LE(along, LeastBytesAlong(frames, profile, primed));
      EXPECT_LE(LeastBytesAlong(frames, profile, primed), painted);
    }
  }
}

}  // namespace
}  // namespace lector
