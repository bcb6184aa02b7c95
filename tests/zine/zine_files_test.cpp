// zine's one file unit: whole reads and writes that say why they failed, new files that never
// open what is already there, and scratch folders that leave nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "files.h"
#include "support/scripted_run.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// Gives a FileError's text, so that a test can compare the whole message; an empty result means
// that nothing was thrown. Exceptions of other types pass through and fail the test.
std::string ThrownBy(const std::function<void()>& run) {
  try {
    run();
  } catch (const FileError& error) {
    return error.what();
  }
  return "";
}

TEST(ZineFiles, WholeFileComesBackByteForByteAcrossManyReads) {
  lector::testing::TempFolder dir;
  std::string bytes(200'000, 'x');
  // The NUL, the 0xff byte and the closing newline would each show up a read or write that stops
  // at a terminator, alters bytes outside ASCII or trims the end.
  bytes[0] = '\0';
  bytes[100'000] = '\xff';
  bytes.back() = '\n';
  const fs::path path = dir.Path() / "big";
  ASSERT_EQ(WriteWholeFile(path.string(), bytes), "");
  EXPECT_EQ(ReadWhole(path), bytes);
  EXPECT_EQ(ThrownBy([&] { ReadWhole(dir.Path() / "none"); }),
            (dir.Path() / "none").string() + ": No such file or directory");
}

TEST(ZineFiles, AFailedWriteSaysWhy) {
  // The device takes the open and refuses every byte: the reason must be the write's own.
  EXPECT_EQ(WriteWholeFile("/dev/full", std::string(10, 'x')),
            "/dev/full: No space left on device");
  lector::testing::TempFolder dir;
  // The folder "no" is never made, so here it is the open that fails, where /dev/full fails at the
  // write.
  const std::string missing = (dir.Path() / "no" / "file").string();
  EXPECT_EQ(WriteWholeFile(missing, "x"), missing + ": No such file or directory");
}

TEST(ZineFiles, ANewFileNeverOpensWhatIsThere) {
  lector::testing::TempFolder dir;
  const fs::path kept = dir.Path() / "kept";
  ASSERT_EQ(WriteWholeFile(kept.string(), "old"), "");
  const fs::path link = dir.Path() / "link";
  // The link dangles. A plain create would follow it and make "target", so the loop expects a
  // refusal and the check after it that "target" is still absent.
  fs::create_symlink(dir.Path() / "target", link);
  for (const fs::path& path : {kept, link}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(ThrownBy([&] { WriteNewFile(path, "new", true); }), path.string() + ": File exists");
  }
  EXPECT_EQ(ReadWhole(kept), "old");
  EXPECT_FALSE(fs::exists(dir.Path() / "target"));

  const fs::path fresh = dir.Path() / "fresh";
  WriteNewFile(fresh, "synced", true);
  EXPECT_EQ(ReadWhole(fresh), "synced");
}

TEST(ZineFiles, AScratchFolderGoesWithAllItHolds) {
  lector::testing::TempFolder dir;
  // Declared outside the block so that the path outlives the scratch folder and can be looked up
  // once the destructor has run.
  fs::path inside;
  {
    const ScratchFolder scratch(dir.Path(), ".zine-test-");
    inside = scratch.Path();
    EXPECT_EQ(inside.parent_path(), dir.Path());
    EXPECT_TRUE(inside.filename().string().starts_with(".zine-test-"));
    WriteNewFile(inside / "a", "a", false);
    MoveInto(inside / "a", inside / "b");
    EXPECT_EQ(ReadWhole(inside / "b"), "a");
  }
  EXPECT_FALSE(fs::exists(inside));
  const fs::path missing = dir.Path() / "missing";
  EXPECT_EQ(ThrownBy([&] { ScratchFolder scratch(missing, "x-"); }),
            missing.string() + ": cannot write here: No such file or directory");
  // The source is what is missing, yet the message names the destination: MoveInto reports the
  // path it was to fill.
  EXPECT_EQ(ThrownBy([&] { MoveInto(dir.Path() / "gone", dir.Path() / "to"); }),
            (dir.Path() / "to").string() + ": No such file or directory");
}

}  // namespace
}  // namespace lector::zine
