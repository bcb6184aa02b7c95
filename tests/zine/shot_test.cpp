// `zine shot` on the demo issue: each format read back and compared with the reader's own
// screen from a scripted run of the same keys.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/vga_palette.h"
#include "render/renderer.h"
#include "shot_command.h"
#include "shot_formats.h"
#include "shot_run.h"
#include "support/painted_screen.h"
#include "support/scripted_run.h"
#include "support/vt_screen.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;
using lector::testing::DemoIssue;
using lector::testing::RowText;
using lector::testing::RunReaderWith;
using lector::testing::TempFolder;

// Takes pictures of a small issue through RunShot, reads each one back and compares it with the
// frame a scripted run of the reader ends on. ShotTest keeps the issue, the pictures and the copy
// used for scripted runs in one temporary folder. PNG files are decoded through libpng, ANSI art
// by a small parser that turns it into cells, and text is compared byte for byte. Other tests
// check what must not happen: a changed issue, a file left after a failure, or a picture of a
// refused issue. Files are read in binary so that no byte is translated on the way.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo issue on disk, and where the pictures go.
class ShotTest : public ::testing::Test {
 protected:
  ShotTest() {
    fs::create_directory(issue);
    fs::create_directory(pictures);
    // WriteIssue gives back an empty result on success; throwing here fails the test before its
    // body runs on half an issue.
    if (!WriteIssue(issue, DemoIssue()).empty()) throw std::runtime_error("demo not written");
  }

  // The frame the reader shows at its last wait after these keys, run in a copy of the issue.
  Frame ScriptedFrame(std::vector<KeyPress> keys, uint8_t videoMode = 3) {
    const fs::path copy = folder.Path() / "scripted";
    fs::create_directory(copy);
    // The copy is refreshed on each call, so a bookmark saved into it by an earlier run in the
    // same test is overwritten.
    for (const auto& file : fs::directory_iterator(issue)) {
      fs::copy_file(file.path(), copy / file.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
    // RunReaderWith is given no path, so the issue has to be the current directory while it runs.
    // The directory is put back afterwards.
    fs::current_path(copy);
    // Video mode 3 is colour text and 7 is monochrome text; tests of mono pictures pass 7.
    ScriptedDevice device(std::move(keys), videoMode);
    ReaderState state;
    RunReaderWith(device, state);
    fs::current_path(folder.Path());
    return device.LastFrame();
  }

  // The options come by value, so the folder set here never reaches the caller's copy. A test that
  // needs another folder calls RunShot itself.
  int Shot(ShotOptions options) {
    options.folder = issue.string();
    return RunShot(options);
  }

  // `zine shot --page 3` into the pictures folder; the file it wrote.
  std::string ShotOfPage3(const std::string& name, int scale = 1) {
    ShotOptions options;
    options.output = (pictures / name).string();
    options.page = 3;
    options.scale = scale;
    // EXPECT and not ASSERT, since a fatal assertion returns no value and this function must
    // return a string. The path therefore comes back even when the shot failed.
    EXPECT_EQ(Shot(options), 0);
    return options.output;
  }

  // Declared before the two paths because members are initialised in order and both are built from
  // it.
  TempFolder folder;
  fs::path issue = folder.Path() / "demo";
  fs::path pictures = folder.Path() / "pictures";
};

// The keys that reach page 3 of the demo: a key for the opening, then the contents' go-to.
const std::vector<KeyPress> kToPage3 = {' ', 'P', '3', key_code::kEnter};

// Pixels are three bytes each, row after row with no padding. At width 720, pixel (2, 1) starts at
// byte (1 * 720 + 2) * 3 = 2166, and PixelAt packs it as 0xRRGGBB, the form the palette and the
// rendered image are compared in.
struct DecodedPng {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t PixelAt(int x, int y) const {
    const uint8_t* p = &rgb.at((static_cast<std::size_t>(y) * width + x) * 3);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// Uses libpng's simplified interface, which wants the version set first, then the header read,
// then the format chosen, then the pixels. A file that won't open gives a 0 x 0 picture as well as
// a failure, so the callers' size assertions stop before PixelAt is used.
DecodedPng ReadPng(const fs::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << "not a PNG: " << png.message;
    return decoded;
  }
  // Asks libpng to convert whatever is stored to 8-bit RGB. The decoded pixels therefore say
  // nothing of how the file stores them, which is why the PNG test also looks at raw header bytes.
  png.format = PNG_FORMAT_RGB;
  decoded.width = static_cast<int>(png.width);
  decoded.height = static_cast<int>(png.height);
  decoded.rgb.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed tightly, which PixelAt's arithmetic relies on.
  if (!png_image_finish_read(&png, nullptr, decoded.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "PNG unreadable: " << png.message;
  }
  return decoded;
}

TEST_F(ShotTest, PngIsThePageAsTheRendererDrawsIt) {
  const std::string file = ShotOfPage3("page3.png");
  const Frame frame = ScriptedFrame(kToPage3);
  // Makes sure that the keys did reach page 3, so the comparison below is with the right screen.
  ASSERT_EQ(lector::testing::IssueRun::HeaderNumber(frame), "3");
  const render::Image rendered = render::RenderFrame(frame);
  const DecodedPng png = ReadPng(file);
  // 80 columns of 9 dots make 720, and 25 rows of 16 lines make 400.
  ASSERT_EQ(png.width, 720);
  ASSERT_EQ(png.height, 400);
  int differing = 0;
  for (int y = 0; y < 400; ++y) {
    // Differences are counted rather than checked one by one, so a wrong picture gives one failure
    // instead of up to 288,000.
    for (int x = 0; x < 720; ++x) differing += png.PixelAt(x, y) != rendered.PixelAt(x, y);
  }
  EXPECT_EQ(differing, 0);

  // 8-bit RGB, as the header says.
  const std::string bytes = ReadBytes(file);
  // A PNG opens with an 8-byte signature and the 4-byte length of its first chunk, so the chunk's
  // name is at 12 and its data at 16. Width and height take 8 bytes, leaving the depth at 24 and
  // the colour type at 25.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<int>(bytes[24]), 8);  // bit depth
  EXPECT_EQ(static_cast<int>(bytes[25]), 2);  // colour type: RGB
}

TEST_F(ShotTest, PngShowsTheColoursOfKnownCellsAtAnyScale) {
  for (int scale : {1, 3}) {
    const DecodedPng png = ReadPng(ShotOfPage3("page3x" + std::to_string(scale) + ".png", scale));
    ASSERT_EQ(png.width, 720 * scale);
    ASSERT_EQ(png.height, 400 * scale);
    // The pixel at (x, y) of cell (column, row), counted from the cell's top left.
    const auto at = [&](int column, int row, int x, int y) {
      // Gives the top left pixel of the scaled square that stands for one dot. At scale 3, at(2,
      // 1, 1, 4) reads x = (9 + 1) * 3 = 30 and y = 4 * 3 = 12.
      return png.PixelAt(((column - 1) * 9 + x) * scale, ((row - 1) * 16 + y) * scale);
    };
    SCOPED_TRACE("scale " + std::to_string(scale));
    EXPECT_EQ(at(1, 1, 0, 0), kVgaPalette[7]);     // title bar: light grey
    EXPECT_EQ(at(80, 25, 8, 15), kVgaPalette[7]);  // footer bar
    EXPECT_EQ(at(40, 12, 4, 8), kVgaPalette[1]);   // page: blue
    // The 'P' of PAGINA on the bar: its stem stands in the glyph's second and third columns.
    const Frame frame = ScriptedFrame(kToPage3);
    ASSERT_EQ(frame.At(2, 1).character, 'P');
    const uint8_t bar = frame.At(2, 1).attribute;
    // The high half of an attribute is the background and the low half the foreground, so 0x70
    // would be black on light grey.
    ASSERT_EQ(bar >> 4, 7);
    EXPECT_EQ(at(2, 1, 0, 4), kVgaPalette[7]);
    EXPECT_EQ(at(2, 1, 1, 4), kVgaPalette[bar & 0x0F]);
    EXPECT_EQ(at(2, 1, 2, 4), kVgaPalette[bar & 0x0F]);
    // If the letter had the bar's own colour, the checks of its stem would pass on an empty bar.
    EXPECT_NE(kVgaPalette[bar & 0x0F], kVgaPalette[7]);
    // The page's full block in white, its ninth column too.
    int block = 0;
    while (block < 80 && frame.At(block + 1, 3).character != 0xDB) ++block;
    ASSERT_LT(block, 80);
    EXPECT_EQ(at(block + 1, 3, 0, 0), kVgaPalette[15]);
    EXPECT_EQ(at(block + 1, 3, 8, 15), kVgaPalette[15]);
  }
}

// A small reader of ANSI art as viewers read it: SGR pens and CP437 bytes to cells.
struct ArtCell {
  uint8_t character = 0;
  uint8_t attribute = 0;
  // Kept apart from the attribute, whose eight bits are all taken by the two colours, brightness
  // and blink.
  bool underline = false;
  friend bool operator==(const ArtCell&, const ArtCell&) = default;
};

// Reads only the bytes before end, so callers can leave out the end-of-file byte and the SAUCE
// record. The pen carries over from cell to cell until a sequence changes it, as it does in a
// terminal.
std::vector<ArtCell> ParseArt(const std::string& art, std::size_t end) {
  // ANSI counts red as 1 and blue as 4, the PC the other way round: code 31 becomes 4 and code 34
  // becomes 1.
  static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<ArtCell> cells;
  int foreground = 7, background = 0;
  bool bright = false, blink = false, underline = false;
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<uint8_t>(art[i]);
    if (byte == 0x1B) {
      EXPECT_EQ(art.at(i + 1), '[');
      const std::size_t m = art.find('m', i);
      EXPECT_NE(m, std::string::npos);
      // The added semicolon closes the last parameter, so the loop treats them all alike:
      // \"0;1;34\" becomes three numbers, each ending at a semicolon. An empty parameter, as in
      // ESC [ m, makes std::stoi throw, so the art has to spell out its zeros.
      std::string parameters = art.substr(i + 2, m - i - 2) + ";";
      for (std::size_t at = 0, next; (next = parameters.find(';', at)) != std::string::npos;
           at = next + 1) {
        const int p = std::stoi(parameters.substr(at, next - at));
        // Parameters act from left to right, so a 0 clears only what came before it and \"0;1\"
        // leaves the pen bright.
        if (p == 0) foreground = 7, background = 0, bright = blink = underline = false;
        if (p == 1) bright = true;
        if (p == 4) underline = true;
        if (p == 5) blink = true;
        if (p >= 30 && p <= 37) foreground = kPcColour[p - 30];
        if (p >= 40 && p <= 47) background = kPcColour[p - 40];
      }
      // Stops on the final m; the loop's own step then moves past it.
      i = m;
    } else if (byte == '\r' || byte == '\n') {
      // Every row is full: a break after one is a blank row to a viewer that wraps at 80.
      ADD_FAILURE() << "a line break after cell " << cells.size();
    } else {
      // Built as the PC's attribute byte. After \"0;1;33;44\" the foreground is 6, made 14 by
      // brightness, and the background is 1, giving 0x1E.
      const int attribute = foreground | (bright ? 8 : 0) | background << 4 | (blink ? 0x80 : 0);
      cells.push_back({byte, static_cast<uint8_t>(attribute), underline});
    }
  }
  return cells;
}

// Puts a frame in the same form as ParseArt's result, so the two vectors compare directly. Colours
// go through LookOf first because art records what is seen: a monochrome attribute may mean
// underline, which no colour number can say.
std::vector<ArtCell> FrameCells(const Frame& frame, bool monochrome) {
  std::vector<ArtCell> cells;
  for (const Cell& cell : frame.cells) {
    const render::CellLook look = render::LookOf(cell.attribute, monochrome);
    const int attribute = look.foreground | look.background << 4 | (look.blink ? 0x80 : 0);
    cells.push_back({cell.character, static_cast<uint8_t>(attribute), look.underline});
  }
  return cells;
}

// Starts from the last byte, the most significant, and shifts it up as the others come in: the
// bytes 50 00 give 0x50, which is 80. It doesn't check the range, so the caller must know that the
// bytes are there.
uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

struct ArtCase {
  std::string name;
  std::vector<KeyPress> keys;  // what a scripted run types to reach the screen
  // Tells the shot which screen to take, while keys leads the scripted reader to the same one. A
  // plain function pointer is enough because the lambdas in the table capture nothing.
  void (*choose)(ShotOptions&);
  bool mono;
};

// ShotTest is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ShotArtTest : public ShotTest, public ::testing::WithParamInterface<ArtCase> {};

TEST_P(ShotArtTest, AnsiArtReadsBackAsTheFrameWithAWellFormedSauce) {
  const ArtCase& c = GetParam();
  ShotOptions options;
  options.output = (pictures / "screen.ANS").string();
  options.mono = c.mono;
  c.choose(options);
  ASSERT_EQ(Shot(options), 0);
  const std::string art = ReadBytes(options.output);
  // The record's 128 bytes and the end-of-file byte before it make 129; anything shorter would
  // send the offsets below out of range.
  ASSERT_GT(art.size(), 129u);

  const std::size_t sauce = art.size() - 128;
  ASSERT_EQ(art[sauce - 1], '\x1A');
  const std::vector<ArtCell> cells = ParseArt(art, sauce - 1);
  const Frame frame = ScriptedFrame(c.keys, c.mono ? 7 : 3);
  EXPECT_EQ(cells, FrameCells(frame, c.mono));
  // The first such byte in the file must be the one before the record, as programs that stop at it
  // would cut the picture short there.
  EXPECT_EQ(art.find('\x1A'), sauce - 1) << "an end-of-file byte inside the art";

  EXPECT_EQ(art.substr(sauce, 7), "SAUCE00");
  // The title is in CP437, where 0xFA is the raised dot and 0xA7 the º, and is padded with spaces
  // to its field's 35 bytes.
  std::string title = "LA DISQUETERA \xFA n\xA7 3";
  title.resize(35, ' ');
  EXPECT_EQ(art.substr(sauce + 7, 35), title);
  EXPECT_EQ(art.substr(sauce + 42, 40), std::string(40, ' '));  // author and group
  // The day changes from run to run, so only the shape is checked: eight digits that begin with
  // 20.
  const std::string date = art.substr(sauce + 82, 8);
  EXPECT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << date;
  EXPECT_EQ(date.substr(0, 2), "20");
  // The size covers the art alone, without the end-of-file byte: that byte stands at sauce - 1,
  // which is also the number of bytes before it.
  EXPECT_EQ(LittleEndian(art, sauce + 90, 4), sauce - 1);  // the art's size
  EXPECT_EQ(art[sauce + 94], 1);                           // character data
  EXPECT_EQ(art[sauce + 95], 1);                           // ANSi
  EXPECT_EQ(LittleEndian(art, sauce + 96, 2), 80u);
  EXPECT_EQ(LittleEndian(art, sauce + 98, 2), 25u);
  EXPECT_EQ(LittleEndian(art, sauce + 100, 4), 0u);
  EXPECT_EQ(art[sauce + 104], 0);     // no comments
  EXPECT_EQ(art[sauce + 105], 0x04);  // 9-dot letter spacing, blink not iCE colours
  // The font name fills the record's last 22 bytes, 7 of text and 15 zeros, which brings 106 up to
  // 128.
  EXPECT_EQ(art.substr(sauce + 106), std::string("IBM VGA") + std::string(15, '\0'));
}

// The last case drives both sides with the same keys, spelled out as text for the shot and given
// as key presses to the reader. The monochrome cases are the ones that exercise underline in
// LookOf.
INSTANTIATE_TEST_SUITE_P(
    Screens, ShotArtTest,
    ::testing::Values(ArtCase{"Page3", kToPage3, [](ShotOptions& o) { o.page = 3; }, false},
                      ArtCase{"Contents", {' '}, [](ShotOptions& o) { o.contents = true; }, false},
                      ArtCase{"Opening", {}, [](ShotOptions& o) { o.opening = true; }, false},
                      ArtCase{"HelpPanelMonochrome",
                              {' ', key_code::kEnter, 'A'},
                              [](ShotOptions& o) { o.helpPanel = true; },
                              true},
                      ArtCase{"KeysMonochrome",
                              {' ', KeyPress::Extended(scan_code::kPageDown), 'P', '1', '2'},
                              [](ShotOptions& o) { o.keys = "Space PgDn P 1 2"; },
                              true}),
    [](const ::testing::TestParamInfo<ArtCase>& param) { return param.param.name; });

TEST(AnsiArtTest, WritesControlBytesAsLookAlikes) {
  // The last pair maps to itself: a control byte that needs no look-alike has to pass through
  // unchanged. An ESC left as it is would be read by ParseArt as the start of a colour sequence.
  const std::map<uint8_t, uint8_t> lookAlikes = {{0x00, ' '},  {0x07, 0xF9}, {0x08, 0xFE},
                                                 {0x09, 'o'},  {0x0A, 0xFE}, {0x0D, 0x0E},
                                                 {0x1A, 0xAF}, {0x1B, 0xAE}, {0x01, 0x01}};
  Frame frame;
  int column = 1;
  // A map goes through its keys in order, so this loop and the one that checks the result visit
  // the bytes alike and cell k belongs to the k-th key both times.
  for (const auto& [byte, _] : lookAlikes) frame.cells[column++ - 1] = {byte, 0x07};
  const std::string art = AnsiArt(frame, false, {"", "20260101"});
  const std::vector<ArtCell> cells = ParseArt(art, art.size() - 129);
  // 80 x 25 cells: bytes dropped or added by the replacement would change the count.
  ASSERT_EQ(cells.size(), 2000u);
  column = 0;
  for (const auto& [byte, lookAlike] : lookAlikes) {
    EXPECT_EQ(cells[column++].character, lookAlike) << "byte " << int(byte);
  }
}

TEST(HalvedImageTest, EachPixelIsTheRoundedMeanOfTheFourItStandsFor) {
  // 4 x 2: two blocks of four, one of one colour, one mixed (means 127.5 and 63.75 round up).
  render::Image image{.width = 4, .height = 2, .rgba = {}};
  // Written row by row, so the second block is the last two values of each line. Its red is (255 +
  // 0 + 0 + 255) / 4 = 127.5, rounded to 0x80, its green 255 / 4 = 63.75, rounded to 0x40, and its
  // blue 0.
  const std::vector<uint32_t> pixels = {0x102030, 0x102030, 0xFF0000, 0x000000,
                                        0x102030, 0x102030, 0x00FF00, 0xFF0000};
  for (const uint32_t pixel : pixels) {
    image.rgba.insert(image.rgba.end(),
                      {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                       static_cast<uint8_t>(pixel), 0xFF});
  }
  const render::Image half = HalvedImage(image);
  ASSERT_EQ(half.width, 2);
  ASSERT_EQ(half.height, 1);
  EXPECT_EQ(half.PixelAt(0, 0), 0x102030U);
  EXPECT_EQ(half.PixelAt(1, 0), 0x804000U);
  // Four bytes to a pixel put the second pixel's alpha at 4 + 3.
  EXPECT_EQ(half.rgba[7], 0xFF) << "opaque stays opaque";
}

TEST_F(ShotTest, TextIsTheFramesRowsInUtf8) {
  const std::string file = ShotOfPage3("page3.txt");
  const Frame frame = ScriptedFrame(kToPage3);
  std::string expected;
  for (int row = 1; row <= 25; ++row) expected += Cp437ToUtf8(RowText(frame, row)) + "\n";
  EXPECT_EQ(ReadBytes(file), expected);
  // Known words and a piece of the frame's border, so that two equally blank texts wouldn't pass.
  EXPECT_NE(expected.find("PAGINA: 3"), std::string::npos);
  EXPECT_NE(expected.find("┌─────"), std::string::npos);
}

// `--format ansi -o -`, as cat shows it: a terminal, whose output turns LF into CR LF, shows
// the frame, colours and all, and is left in its own colours after.
TEST_F(ShotTest, AnsiForATerminalShowsTheFrameWhenCatted) {
  const TerminalProfile colours{ColourDepth::kAnsi16, true};
  for (const bool mono : {false, true}) {
    SCOPED_TRACE(mono);
    ShotOptions options;
    options.output = (pictures / "page3.ansi").string();
    options.page = 3;
    options.mono = mono;
    ASSERT_EQ(Shot(options), 0);
    const std::string bytes = ReadBytes(options.output);
    // One row more than the frame has. The output ends in a line feed, which on a screen of 25
    // rows would scroll the first row away before the comparison.
    testing::VtScreen screen(80, 26);
    for (const char byte : bytes)
      screen.Feed(byte == '\n' ? std::string("\r\n") : std::string(1, byte));
    EXPECT_TRUE(screen.Unknown().empty());
    Frame frame = ScriptedFrame(kToPage3, mono ? 7 : 3);
    // Monochrome attributes as the display shows them: what LookOf gives for each.
    if (mono) {
      // Only the colours are carried over here; blink and underline are left out of the expected
      // attributes.
      for (Cell& cell : frame.cells) {
        const render::CellLook look = render::LookOf(cell.attribute, true);
        cell.attribute = static_cast<uint8_t>(look.foreground | (look.background << 4));
      }
    }
    EXPECT_EQ(testing::ScreenDifference(screen, frame, colours), "");
    // The extra row stays blank, so the picture doesn't run past its 25 rows.
    EXPECT_EQ(screen.RowText(26), std::string(80, ' '));
    EXPECT_TRUE(bytes.ends_with("\x1b[0m\n"));
  }
}

TEST_F(ShotTest, FormatFollowsTheOptionBeforeTheExtension) {
  ShotOptions options;
  options.output = (pictures / "screen.png").string();
  // Contradicts the .png extension and is in capitals, so the text that comes out shows that the
  // option wins and that its case doesn't matter.
  options.format = "TXT";
  options.contents = true;
  ASSERT_EQ(Shot(options), 0);
  EXPECT_EQ(ReadBytes(options.output), FrameText(ScriptedFrame({' '})));
  options.output = (pictures / "screen.gif").string();
  options.format = "";
  // Status 2 answers a request that can't be met as written, while the tests with a bad issue,
  // page or target expect 1. In both, no file may be left behind.
  EXPECT_EQ(Shot(options), 2);
  EXPECT_FALSE(fs::exists(options.output));
  options.output = (pictures / "keys.png").string();
  options.keys = "Space Pgdown";
  EXPECT_EQ(Shot(options), 2);
  EXPECT_FALSE(fs::exists(options.output));
}

// The time of change is kept beside the bytes because a file rewritten with the same content would
// otherwise look untouched.
struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  friend bool operator==(const FileState&, const FileState&) = default;
};

// Keyed by name, so the order of the listing doesn't matter and a file added or removed also makes
// two states differ.
std::map<std::string, FileState> FolderState(const fs::path& folder) {
  std::map<std::string, FileState> files;
  for (const auto& file : fs::directory_iterator(folder)) {
    files[file.path().filename().string()] = {ReadBytes(file.path()), file.last_write_time()};
  }
  return files;
}

TEST_F(ShotTest, NeverWritesTheIssuesFiles) {
  // These keys mark page 2 and leave, which saves the bookmark when the reader runs for real.
  const std::string keys = "Space Enter Enter M Esc";
  // The control runs the reader for real on a copy. Unless these keys do change VARIAS.DAT there,
  // an unchanged issue after the shot would prove nothing.
  const fs::path control = folder.Path() / "control";
  fs::create_directory(control);
  for (const auto& file : fs::directory_iterator(issue)) {
    fs::copy_file(file.path(), control / file.path().filename());
  }
  const std::string varias = ReadBytes(issue / "VARIAS.DAT");
  fs::current_path(control);
  {
    // The same keys as the text above, with 13 for Enter and 27 for Esc; a change to one must be
    // made in the other.
    std::vector<KeyPress> typed = {' ', 13, 13, 'M', 27};
    ScriptedDevice device(typed);
    ReaderState state;
    ASSERT_TRUE(RunReaderWith(device, state).ended);
  }
  fs::current_path(folder.Path());
  ASSERT_NE(ReadBytes(control / "VARIAS.DAT"), varias);

  // A read-only issue, and a scratch area of our own to see that nothing is left behind.
  for (const auto& file : fs::directory_iterator(issue)) {
    fs::permissions(file.path(), fs::perms::owner_read | fs::perms::group_read);
  }
  // Execute permission stays, as without it the files inside couldn't be opened at all.
  fs::permissions(issue, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path scratch = folder.Path() / "scratch";
  fs::create_directory(scratch);
  const char* previousTmp = std::getenv("TMPDIR");
  // Copied now because setenv may invalidate the pointer that getenv gave. A null pointer means
  // that the variable wasn't set, and the end of the test then unsets it instead of leaving it
  // empty.
  const std::string savedTmp = previousTmp ? previousTmp : "";
  setenv("TMPDIR", scratch.c_str(), 1);
  // Taken after the permissions are set and before the first shot, so that the shots alone lie
  // between the two states.
  const auto before = FolderState(issue);

  ShotOptions options;
  options.keys = keys;
  options.output = (pictures / "left.png").string();
  EXPECT_EQ(Shot(options), 0);
  EXPECT_TRUE(fs::exists(options.output));
  // Nor may the picture itself land on one of them.
  options.format = "png";
  // First the name in another case, then the exact one. The format is given above because .dat
  // wouldn't name one, so the refusal comes from where the file would land.
  options.output = (issue / "varias.dat").string();
  EXPECT_EQ(Shot(options), 1);
  options.output = (issue / "VARIAS.DAT").string();
  EXPECT_EQ(Shot(options), 1);

  EXPECT_EQ(FolderState(issue), before);
  EXPECT_TRUE(fs::is_empty(scratch));
  if (previousTmp) {
    setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // Without write permission on the folder its files couldn't be deleted when the temporary folder
  // is cleared.
  fs::permissions(issue, fs::perms::owner_all);
}

TEST_F(ShotTest, FailsClearlyWithoutAnIssueOrAPage) {
  ShotOptions options;
  options.output = (pictures / "none.png").string();
  options.page = 17;  // the demo has 16
  EXPECT_EQ(Shot(options), 1);
  // The last page works, so the failure before it comes from the page number and not from the
  // setup.
  options.page = 16;
  EXPECT_EQ(Shot(options), 0);
  fs::remove(issue / "titulos.DAT");
  // Removes the good picture, or the last check would find it and take it for one left by a
  // failure.
  fs::remove(options.output);
  EXPECT_EQ(Shot(options), 1);
  options.folder = (folder.Path() / "missing").string();
  // Called directly, since Shot would put the fixture's own folder back in the options.
  EXPECT_EQ(RunShot(options), 1);
  EXPECT_FALSE(fs::exists(options.output));
}

// An issue the reader refuses is a failure that says why, never a picture of its fatal message,
// unless that message is what was asked for.
TEST_F(ShotTest, RefusedIssueFailsUnlessItsFatalMessageIsAskedFor) {
  // One way to spoil a good issue, with a piece of text that the error must contain to show that
  // the right cause was named.
  struct Refusal {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* reason;
  };
  const std::vector<Refusal> refusals = {
      {"two names for titulos.DAT",
       [](const fs::path& dir) {
         // After the rename and the copy the folder holds two names that differ only in case, with
         // neither spelled as the original was.
         fs::rename(dir / "titulos.DAT", dir / "TITULOS.DAT");
         fs::copy_file(dir / "TITULOS.DAT", dir / "Titulos.dat");
       },
       "titulos.DAT"},
      {"no VARIAS.DAT", [](const fs::path& dir) { fs::remove(dir / "VARIAS.DAT"); }, "VARIAS.DAT"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // The previous refusal left the issue spoiled, so each one starts from a folder written anew.
    fs::remove_all(issue);
    fs::create_directory(issue);
    ASSERT_TRUE(WriteIssue(issue, DemoIssue()).empty());
    refusal.spoil(issue);
    // Once with no screen chosen and once with page 3: the refusal must not depend on what was
    // asked for.
    for (const bool page : {false, true}) {
      ShotOptions options;
      options.output = (pictures / "refused.txt").string();
      if (page) options.page = 3;
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Shot(options), 1);
      const std::string error = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(error.find(refusal.reason), std::string::npos) << error;
      EXPECT_FALSE(fs::exists(options.output));
    }

    ShotOptions fatal;
    fatal.output = (pictures / "fatal.txt").string();
    fatal.fatalMessage = true;
    EXPECT_EQ(Shot(fatal), 0);
    EXPECT_NE(ReadBytes(fatal.output).find("ERROR FATAL NO SE ENCUENTRAN LOS FICHEROS DE DATOS"),
              std::string::npos);
    // Cleared for the next refusal and for the last check of the test, which uses the same path
    // and expects no file there.
    fs::remove(fatal.output);
  }

  // Asked for on an issue the reader opens, there is no such message to picture.
  fs::remove_all(issue);
  fs::create_directory(issue);
  ASSERT_TRUE(WriteIssue(issue, DemoIssue()).empty());
  ShotOptions fatal;
  fatal.output = (pictures / "fatal.txt").string();
  fatal.fatalMessage = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Shot(fatal), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no fatal message"), std::string::npos);
  EXPECT_FALSE(fs::exists(fatal.output));
}

TEST_F(ShotTest, ReachesEachScreenWithOrWithoutABookmark) {
  // The same screens are asked for with the bookmark at 0 and at page 4, as keys that work for one
  // might not land on the same screen with the other.
  for (const int16_t marked : {int16_t{0}, int16_t{4}}) {
    SCOPED_TRACE("bookmark " + std::to_string(marked));
    const fs::path folderWith = folder.Path() / ("marked" + std::to_string(marked));
    fs::create_directory(folderWith);
    ASSERT_TRUE(WriteIssue(folderWith, lector::testing::SampleIssue(5, {1, 3}, marked)).empty());
    const IssueCopy copy(folderWith);
    // Each call runs a new device on the same copy, so every list of keys has to work from the
    // reader's start and not from where the last one ended.
    const auto lastFrame = [&](std::vector<KeyPress> keys) {
      ScriptedDevice device(std::move(keys));
      copy.Run(device);
      return device.LastFrame();
    };
    EXPECT_TRUE(lector::testing::IssueRun::OnContents(lastFrame(copy.KeysToContents())));
    for (int page : {1, 2, 5}) {
      EXPECT_EQ(lector::testing::IssueRun::HeaderNumber(lastFrame(copy.KeysToPage(page))),
                std::to_string(page));
    }
    // The columns are inclusive: 32 to 48 are the 17 characters of the title.
    EXPECT_EQ(RowText(lastFrame(copy.KeysToOpening()), 12, 32, 48), "Revista de prueba");
    const Frame help = lastFrame(copy.KeysToHelpPanel());
    EXPECT_EQ(lector::testing::IssueRun::HeaderNumber(help), "1");
    std::string screen;
    // Rows are joined without breaks, so the heading is found whichever row it is on.
    for (int row = 1; row <= 25; ++row) screen += RowText(help, row);
    EXPECT_NE(screen.find("FUNCIONES DE LAS TECLAS"), std::string::npos);
  }
}

TEST_F(ShotTest, ReachesPagesPastTheFieldsFourDigits) {
  // An issue of 10,002 pages: the last is reached through page 9999 and Enter.
  const fs::path big = folder.Path() / "big";
  fs::create_directory(big);
  ASSERT_TRUE(WriteIssue(big, lector::testing::SampleIssue(10002)).empty());
  const IssueCopy copy(big);
  ScriptedDevice device(copy.KeysToPage(10002));
  copy.Run(device);
  // Columns 4 to 15 hold the 12 characters of the page's own text, so the page is known by its
  // content and not by its number in the header.
  EXPECT_EQ(RowText(device.LastFrame(), 3, 4, 15), "Pagina 10002");
  EXPECT_EQ(device.Beeps().size(), 0u);
}

}  // namespace
}  // namespace lector::zine
