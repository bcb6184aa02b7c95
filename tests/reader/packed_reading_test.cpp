// An issue read from memory, as from an archive or image: the same screens as from its folder,
// and the bookmark kept in the store, offered on the next start, the issue's bytes untouched.
#include <gtest/gtest.h>

#include <fstream>

#include "files/mark_store.h"
#include "reader/leave.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;
using namespace lector::testing;

// Gives the issue's three files as pairs of name and bytes, the form in which an issue is read
// from memory. The name of the contents file can be chosen, to try another case.
IssueFiles FilesOf(const Issue& issue, const std::string& contentsName = "titulos.DAT") {
  const IssueFileBytes bytes = EncodeIssue(issue);
  // Copying by range keeps zero bytes, which would end a C string early.
  const auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  return {{"PANTALLA.DAT", text(bytes.pages)},
          {contentsName, text(bytes.contents)},
          {"VARIAS.DAT", text(bytes.issue)}};
}

RunResult RunPacked(PackedReading& reading, ScriptedDevice& device) {
  return RunReaderWith(device, reading.state);
}

// On an issue without a mark, the keys end the opening, open page 1 from the contents, turn to
// page 2, mark it and leave with Esc.
const std::vector<KeyPress> kTurnAndMark = {' ', 13, KeyPress::Extended(scan_code::kPageDown), 'M',
                                            27};

TEST(PackedReading, ShowsEveryScreenAsTheFolderDoes) {
  const TempFolder state;
  // The reader keeps marks for packed issues under this variable's folder, so pointing it at a
  // temporary one keeps the run away from the user's own marks.
  const ScopedVariable store("XDG_STATE_HOME", state.Path().c_str());
  const Issue demo = DemoIssue();
  IssueRun folder(demo);
  const RunResult fromFolder = folder.Run(kTurnAndMark);
  // The contents file's name in another case, as a diskette's 8.3 name may have it.
  PackedReading packed(FilesOf(demo, "TITULOS.DAT"));
  ScriptedDevice device(kTurnAndMark);
  const RunResult fromMemory = RunPacked(packed, device);
  EXPECT_EQ(fromMemory.status, 0);
  EXPECT_EQ(fromMemory.status, fromFolder.status);
  // This has to stop the test on a difference, since the loop below indexes both lists with one
  // counter.
  ASSERT_EQ(device.Frames().size(), folder.device.Frames().size());
  for (std::size_t k = 0; k < device.Frames().size(); ++k) {
    EXPECT_TRUE(device.Frames()[k] == folder.device.Frames()[k]) << "frame " << k;
  }
}

TEST(PackedReading, TheBookmarkGoesToTheStoreAndIsOfferedNextTime) {
  const TempFolder state;
  const ScopedVariable store("XDG_STATE_HOME", state.Path().c_str());
  const IssueFiles files = FilesOf(SampleIssue(5));
  {
    // The first reading and its device are gone at the end of this block, so the second start can
    // learn of the mark only from the store.
    PackedReading first(files);
    ScriptedDevice device(kTurnAndMark);
    const RunResult result = RunPacked(first, device);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0) << result.reason;
    EXPECT_EQ(first.calls.Files(), files);
  }
  // The key is computed from the issue's bytes, so a later reading of the same bytes finds the
  // same mark.
  const std::string key = MarkKey(IssueBytesInOrder(files));
  EXPECT_EQ(StoredMark(state.Path() / "lector", key), 2);

  PackedReading second(files);
  ScriptedDevice device({' ', 'S', 27});
  RunPacked(second, device);
  ASSERT_GE(device.Screens().size(), 2u);
  EXPECT_EQ(device.Screens()[1].screen, ScreenId::kBookmarkQuestion);
  // Key 2 is the Esc, so this frame is the page opened by the S: page 2, marked in the first run.
  EXPECT_EQ(IssueRun::HeaderNumber(device.FrameAtKey(2)), "2");
}

TEST(PackedReading, AStoreThatCannotBeWrittenEndsWithItsReason) {
  const TempFolder state;
  // A plain file stands where the state folder should be, so the "lector" folder cannot be made
  // beneath it and saving the mark fails.
  std::ofstream(state.Path() / "file") << "";
  const ScopedVariable store("XDG_STATE_HOME", (state.Path() / "file").c_str());
  PackedReading reading(FilesOf(SampleIssue(3)));
  ScriptedDevice device(kTurnAndMark);
  const RunResult result = RunPacked(reading, device);
  EXPECT_EQ(result.status, io_error::kDiskWriteError);
  EXPECT_TRUE(result.reason.starts_with("the bookmark could not be saved: cannot make " +
                                        (state.Path() / "file/lector").string()))
      << result.reason;
  // The reason can also be asked of the state after the run, and must match the one in the result.
  EXPECT_EQ(UnsavedMarkReason(reading.state), result.reason);
}

}  // namespace
}  // namespace lector
