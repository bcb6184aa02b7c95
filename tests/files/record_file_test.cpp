/*
 * Drives RecordFile against real files in a temporary folder and through SystemCalls, a seam whose
 * subclasses fail, hold, slow, number or refuse single calls. A file is bound to a name, then
 * opened, created or replaced, then read or written by whole records, and closed. Tolerant calls
 * leave a code that LastIoError hands over and clears, while strict ones throw a ProgramExit that
 * EndOf catches. The largest part concerns saving: ReplaceRecords, WriteRecord and CloseRecords
 * must leave the old file or the finished one, and no stray file beside it.
 */
#include "files/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/program_end.h"
#include "support/case_name.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::Call;
using testing::FailingSystemCalls;
namespace fs = std::filesystem;

// Record n starts at byte 4n, which keeps the files in these tests short enough to write out byte
// by byte.
constexpr uint16_t kSize = 4;
using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, kSize>;

// A record's bytes, to write.
Record R(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {a, b, c, d};
}

using testing::CaseName;

// Tests bind bare names such as "T.DAT" and look for the same files through these helpers, so the
// temporary folder has to be the working directory while the fixture lives.
class RecordFileTest : public ::testing::Test {
 public:
  void Write(const std::string& name, const Bytes& bytes) {
    // A name may contain a folder, as "sub/Varias.Dat" does, and that folder is made on the way.
    fs::create_directories((folder.Path() / name).parent_path());
    folder.WriteFile(name, bytes);
  }
  Bytes Read(const std::string& name) { return folder.ReadFile(name); }
  bool Exists(const std::string& name) { return fs::exists(folder.Path() / name); }
  // Every entry of the folder, so that a leftover file shows.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    // Looks at one level, so a leftover inside a subfolder does not show and has to be asked for
    // with Exists.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      names.push_back(entry.path().filename().string());
    }
    // The directory gives its entries in no fixed order; the sort is by bytes, which puts capitals
    // before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder folder;
};

// Runs a strict operation and says how the program ended.
ProgramExit EndOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit& end) {
    return end;
  }
  // This failure does not stop the test. The caller gets a default ProgramExit, and its own checks
  // then run on that.
  ADD_FAILURE() << "the program did not end";
  return {};
}

// A page turn reads one record: one call at the record's place, no seek before it; a fault in
// either part of that call fails the read.
TEST_F(RecordFileTest, ARecordIsReadInOneCallAtItsPlace) {
  // Record 1 is bytes 4 to 7. Record 0 is all zeros, so a read at the wrong place cannot pass for
  // the right one.
  Write("T.DAT", Bytes{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  const struct {
    Call fault;  // kUnlink: none met
    int code;
  } cases[] = {{Call::kUnlink, 0}, {Call::kRead, 162}, {Call::kSeek, 162}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    FailingSystemCalls calls;
    RecordFile file(calls);
    file.Bind((folder.Path() / "T.DAT").string());
    file.OpenRecords(kSize);
    file.SeekRecord(1);
    // Planned after the open and the seek, so that the read is the call to meet it.
    calls.FailNext(c.fault, EIO);
    Record record{};
    file.ReadRecord(record, IoCheck::kTolerant);
    EXPECT_EQ(file.LastIoError(), c.code);
    EXPECT_EQ(calls.Count(Call::kRead), 1);
    // The fault planned for kSeek is met inside the positional read, so the code is 162 while the
    // count of separate seeks stays at 0.
    EXPECT_EQ(calls.Count(Call::kSeek), 0);
    if (c.code == 0) {
      EXPECT_EQ(record, R(1, 2, 3, 4));
      // No seek was made, yet the next record follows: RecordFile keeps its own place and moves it
      // on by one record after each read.
      file.ReadRecord(record);
      EXPECT_EQ(record, R(5, 6, 7, 8));
    }
  }
}

TEST_F(RecordFileTest, WritesSeeksAndReadsWholeRecords) {
  RecordFile file;
  file.Bind("DATOS.DAT");
  file.CreateRecords(kSize);
  // After three writes the place is 3, which is also the number of records, so the file is at its
  // end.
  for (uint8_t r = 0; r < 3; ++r) file.WriteRecord(R(r, r, r, r));
  EXPECT_TRUE(file.AtEnd());
  file.SeekRecord(1);
  EXPECT_FALSE(file.AtEnd());
  Record record{};
  file.ReadRecord(record);
  EXPECT_EQ(record, R(1, 1, 1, 1));
  // The position advanced past record 1: record 2 is written over next.
  file.WriteRecord(R(9, 8, 7, 6));
  EXPECT_TRUE(file.AtEnd());
  file.CloseRecords();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.LastIoError(), 0);
  EXPECT_EQ(Read("DATOS.DAT"), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 9, 8, 7, 6}));

  // Opening starts at record 0, for reading only: a write is refused and changes nothing.
  file.OpenRecords(kSize);
  file.ReadRecord(record);
  EXPECT_EQ(record, R(0, 0, 0, 0));
  // A file opened by OpenRecords is for reading, and a write to it gives the same code as a write
  // to a file that is not open.
  file.WriteRecord(R(5, 5, 5, 5), IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kFileNotOpen);
  file.CloseRecords();
  EXPECT_EQ(Read("DATOS.DAT"), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 9, 8, 7, 6}));

  // Creating empties a file that exists.
  file.CreateRecords(kSize);
  EXPECT_TRUE(file.AtEnd());
  file.CloseRecords();
  EXPECT_TRUE(Read("DATOS.DAT").empty());
}

// A buffer of another size than the records is the caller's fault, never a short read.
TEST_F(RecordFileTest, ABufferOfAnotherSizeIsRefusedNotReadShort) {
  Write("A.DAT", {1, 2, 3, 4, 5, 6, 7, 8});
  RecordFile file;
  file.Bind("A.DAT");
  file.OpenRecords(kSize);
  std::array<uint8_t, kSize - 1> shortBuffer{};
  // Thrown even though the call is tolerant, and without leaving a code: tolerance covers faults
  // of the disk, not a wrong call.
  EXPECT_THROW(file.ReadRecord(shortBuffer, IoCheck::kTolerant), std::logic_error);
  EXPECT_EQ(file.LastIoError(), 0);
  EXPECT_THROW(file.WriteRecord(std::array<uint8_t, kSize + 1>{}, IoCheck::kTolerant),
               std::logic_error);
}

TEST_F(RecordFileTest, OpeningAnOpenFileClosesItFirstAndAFailedOpenLeavesItClosed) {
  Write("A.DAT", {1, 2, 3, 4, 5, 6, 7, 8});
  RecordFile file;
  file.Bind("A.DAT");
  file.OpenRecords(kSize);
  file.SeekRecord(1);
  // The file is open at record 1. Reading record 0 next shows that the second open started afresh
  // and did not keep the old place.
  file.OpenRecords(kSize);  // again: back at record 0
  Record record{};
  file.ReadRecord(record);
  EXPECT_EQ(record, R(1, 2, 3, 4));
  fs::remove(folder.Path() / "A.DAT");
  file.OpenRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kFileNotFound);
  // The handle from the earlier open is gone too: a failed open does not fall back to the file
  // that was open before.
  EXPECT_FALSE(file.IsOpen());
}

// Faults this machine produces for real, met by tolerant calls.
struct RealFaultCase {
  const char* name;
  std::function<void(RecordFileTest&)> setUp;
  std::string fileName;
  std::function<void(RecordFile&)> run;  // the operations, all tolerant
  int code;
};
// GoogleTest finds this by the argument's type and prints the name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const RealFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFileRealFaultTest : public RecordFileTest,
                                public ::testing::WithParamInterface<RealFaultCase> {};

TEST_P(RecordFileRealFaultTest, ReportsTheCodeAndKeepsItUntilTaken) {
  const RealFaultCase& c = GetParam();
  c.setUp(*this);
  RecordFile file;
  file.Bind(c.fileName);
  c.run(file);
  // PendingError looks without taking and LastIoError takes, so the order matters: the code is
  // seen twice and the third question gets 0.
  EXPECT_EQ(file.PendingError(), c.code);
  EXPECT_EQ(file.LastIoError(), c.code);
  EXPECT_EQ(file.LastIoError(), 0);
}

constexpr auto kNothing = [](RecordFileTest&) {};
constexpr auto kTenBytes = [](RecordFileTest& t) {
  t.folder.WriteFile("T.DAT", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
};
constexpr auto kSubFolder = [](RecordFileTest& t) {
  fs::create_directory(t.folder.Path() / "sub");
};
constexpr auto kOpenTolerant = [](RecordFile& f) { f.OpenRecords(kSize, IoCheck::kTolerant); };
constexpr auto kCreateTolerant = [](RecordFile& f) { f.CreateRecords(kSize, IoCheck::kTolerant); };

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileRealFaultTest,
    ::testing::Values(
        RealFaultCase{"MissingFile", kNothing, "NADA.DAT", kOpenTolerant, 2},
        RealFaultCase{"MissingFolder", kNothing, "nada/T.DAT", kOpenTolerant, 3},
        RealFaultCase{"CreateInMissingFolder", kNothing, "nada/T.DAT", kCreateTolerant, 3},
        RealFaultCase{"MissingFileInFolderThatExists", kSubFolder, "sub/NADA.DAT", kOpenTolerant,
                      2},
        RealFaultCase{"FileOnTheWayToTheName", kTenBytes, "T.DAT/X.DAT", kOpenTolerant, 3},
        RealFaultCase{"NameOfAFolder", kSubFolder, "sub", kOpenTolerant, 5},
        RealFaultCase{"TruncatedLastRecord", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        // The steps that must succeed are strict. If one of them fails it throws
                        // ProgramExit out of the test, and so cannot leave a code that passes for
                        // the expected one.
                        f.OpenRecords(kSize);
                        Record record{};
                        f.ReadRecord(record);
                        // Ten bytes hold records 0 to 3 and 4 to 7, and then the bytes 8 and 9
                        // alone.
                        f.ReadRecord(record);
                        // Two bytes remain: not at the end, but not a whole record either.
                        EXPECT_FALSE(f.AtEnd());
                        f.ReadRecord(record, IoCheck::kTolerant);
                        // The two bytes that exist are delivered although the read reports 100.
                        // The rest of the buffer is not checked.
                        EXPECT_EQ(record[0], 8);
                        EXPECT_EQ(record[1], 9);
                        // The incomplete read has used up the tail, so the place is now at the
                        // end.
                        EXPECT_TRUE(f.AtEnd(IoCheck::kTolerant));
                      },
                      100},
        RealFaultCase{"ReadAfterSeekPastTheEnd", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        f.OpenRecords(kSize);
                        // Record 7 would start at byte 28 of a file of ten. The seek merely notes
                        // the place, and the fault comes with the read.
                        f.SeekRecord(7);
                        EXPECT_EQ(f.PendingError(), 0);  // the place is accepted
                        EXPECT_TRUE(f.AtEnd());
                        Record record{};
                        f.ReadRecord(record, IoCheck::kTolerant);
                      },
                      100},
        RealFaultCase{"SeekBeforeTheFirstRecord", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        f.OpenRecords(kSize);
                        // Unlike a place past the end, one before the start is refused by the seek
                        // itself.
                        f.SeekRecord(-1, IoCheck::kTolerant);
                      },
                      100},
        RealFaultCase{"CloseOfAClosedFile", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        f.OpenRecords(kSize);
                        f.CloseRecords();
                        // The first close is strict and must succeed, so the 103 can come from
                        // this second one alone.
                        f.CloseRecords(IoCheck::kTolerant);
                      },
                      103},
        RealFaultCase{"ReadOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        Record record{};
                        f.ReadRecord(record, IoCheck::kTolerant);
                      },
                      103},
        RealFaultCase{"WriteOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) { f.WriteRecord(R(0, 0, 0, 0), IoCheck::kTolerant); }, 103},
        RealFaultCase{"SeekAndAtEndOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        f.SeekRecord(0, IoCheck::kTolerant);
                        // A file that is not open counts as at its end, so a tolerant loop on
                        // AtEnd stops rather than running for ever. The 103 is already pending
                        // from the seek.
                        EXPECT_TRUE(f.AtEnd(IoCheck::kTolerant));
                      },
                      103},
        RealFaultCase{"CodeStaysPendingUntilTaken", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        // Leaves its code untaken on purpose: the test's own body asks again
                        // afterwards and must still find it.
                        f.CloseRecords(IoCheck::kTolerant);
                        EXPECT_EQ(f.PendingError(), 103);
                        EXPECT_EQ(f.PendingError(), 103);
                      },
                      103}),
    CaseName());

// Too many open files: a child process, whose limit of descriptors is what it already holds.
TEST_F(RecordFileTest, NoFreeHandleGives4) {
  Write("T.DAT", {1, 2, 3, 4});
  const auto openWithNoFreeHandle = [] {
    RecordFile file;
    file.Bind("T.DAT");
    // A first open warms the sanitizers' caches, which need handles of their own.
    file.OpenRecords(kSize);
    file.CloseRecords();
    // dup returns the lowest free descriptor, which is closed again straight away. If it was 5,
    // then 0 to 4 are in use.
    const int lowest = ::dup(0);
    ::close(lowest);
    // The limit is one more than the highest descriptor allowed, so setting it to the lowest free
    // number refuses the next open. With 5 free, a limit of 5 still allows 0 to 4.
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    file.OpenRecords(kSize, IoCheck::kTolerant);
    // The code travels to the parent as the exit status. _Exit skips destructors and exit
    // handlers, which would have to run without a free descriptor.
    std::_Exit(file.LastIoError());
  };
  // The statement runs in a child process, so the lowered limit never reaches the tests that
  // follow.
  EXPECT_EXIT(openWithNoFreeHandle(), ::testing::ExitedWithCode(4), "");
}

// Faults this machine cannot produce (root passes every permission; there is no diskette),
// met through the seam.
struct SeamCase {
  const char* name;
  Call call;
  int error;
  bool opened;                           // the file is opened before the fault is planned
  std::function<void(RecordFile&)> run;  // tolerant where the fault is met
  int code;
};
void PrintTo(const SeamCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFileSeamTest : public RecordFileTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(RecordFileSeamTest, MapsTheSystemErrorToItsCode) {
  const SeamCase& c = GetParam();
  Write("T.DAT", {1, 2, 3, 4, 5, 6, 7, 8});
  FailingSystemCalls calls;
  RecordFile file(calls);
  file.Bind("T.DAT");
  // Opened before the fault is planned, and strictly, so the setup cannot use the fault up nor
  // fail unnoticed.
  if (c.opened) file.OpenRecords(kSize);
  calls.FailNext(c.call, c.error);
  c.run(file);
  EXPECT_EQ(file.LastIoError(), c.code);
  // Shows that the planned call was really reached, so the code is no refusal made before the
  // system was asked.
  EXPECT_GT(calls.Count(c.call), 0);
}

constexpr auto kReadTolerant = [](RecordFile& f) {
  Record record{};
  f.ReadRecord(record, IoCheck::kTolerant);
};
// Used on a file opened for reading. The write still goes to the system, so the planned error
// decides the code; without one it would be 103.
constexpr auto kWriteTolerant = [](RecordFile& f) {
  f.WriteRecord(R(1, 1, 1, 1), IoCheck::kTolerant);
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileSeamTest,
    ::testing::Values(
        SeamCase{"ReadOnlyFileRefusesOpen", Call::kOpen, EACCES, false, kOpenTolerant, 5},
        SeamCase{"ReadOnlyFileRefusesCreate", Call::kOpen, EACCES, false, kCreateTolerant, 5},
        SeamCase{"NotPermitted", Call::kOpen, EPERM, false, kOpenTolerant, 5},
        SeamCase{"WriteProtectedDisk", Call::kOpen, EROFS, false, kCreateTolerant, 150},
        SeamCase{"NoDeviceBehindTheName", Call::kOpen, ENXIO, false, kOpenTolerant, 152},
        SeamCase{"NoMediumInTheDrive", Call::kOpen, ENOMEDIUM, false, kOpenTolerant, 152},
        SeamCase{"DriveFailsOnOpen", Call::kOpen, EIO, false, kOpenTolerant, 162},
        SeamCase{"SystemOutOfHandles", Call::kOpen, ENFILE, false, kOpenTolerant, 4},
        SeamCase{"DriveFailsOnRead", Call::kRead, EIO, true, kReadTolerant, 162},
        SeamCase{"DriveFailsOnWrite", Call::kWrite, EIO, true, kWriteTolerant, 162},
        SeamCase{"DiskFull", Call::kWrite, ENOSPC, true, kWriteTolerant, 101},
        SeamCase{"WriteProtectedOnWrite", Call::kWrite, EROFS, true, kWriteTolerant, 150},
        SeamCase{"DriveFailsOnStatus", Call::kFileStatus, EIO, true,
                 [](RecordFile& f) { f.AtEnd(IoCheck::kTolerant); }, 162},
        SeamCase{"DriveFailsOnClose", Call::kClose, EIO, true,
                 [](RecordFile& f) {
                   // The handle is given up even when the system reports an error from the close,
                   // so the file can be opened again and the same descriptor is not closed twice.
                   f.CloseRecords(IoCheck::kTolerant);
                   EXPECT_FALSE(f.IsOpen());  // closed even so
                 },
                 162}),
    CaseName());

// Writes half of what it is given, then finds the disk full.
class FillingDisk : public SystemCalls {
 public:
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    // errno has to be set by hand, since the real write, which would set it, is not called.
    if (full_) {
      errno = ENOSPC;
      return -1;
    }
    full_ = true;
    // A write may store less than it was given, and the caller must then offer the rest. Of a
    // 4-byte record this takes 2; the attempt at the other 2 finds the disk full.
    return SystemCalls::Write(fd, buffer, count / 2);
  }

 private:
  bool full_ = false;
};

TEST_F(RecordFileTest, WriteThatStoresPartOfTheRecordGives101) {
  FillingDisk calls;
  RecordFile file(calls);
  file.Bind("T.DAT");
  file.CreateRecords(kSize);
  file.WriteRecord(R(1, 2, 3, 4), IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kDiskWriteError);
  file.CloseRecords();
  // CreateRecords writes straight into the file, so half a record stays behind. A save through
  // ReplaceRecords never puts such a half into place.
  EXPECT_EQ(Read("T.DAT"), (Bytes{1, 2}));
}

TEST(RuntimeErrorReportTest, WritesThreeDigitsAndUppercaseHexLocation) {
  // The code is padded to three digits and each half of the location to four, so 2 becomes 002 and
  // 0x10 becomes 0010.
  EXPECT_EQ(RuntimeErrorReport(2, 0x0001, 0x0010), "Runtime error 002 at 0001:0010.\r\n");
  EXPECT_EQ(RuntimeErrorReport(162, 0xBEEF, 0x00AB), "Runtime error 162 at BEEF:00AB.\r\n");
}

// The operation also gets the calls, so a case can open the file first and plan its fault just
// before the step that is to fail.
struct StrictCase {
  const char* name;
  std::function<void(RecordFile&, FailingSystemCalls&)> run;  // strict, and fails
  int code;
};
void PrintTo(const StrictCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFileStrictTest : public RecordFileTest,
                             public ::testing::WithParamInterface<StrictCase> {};

TEST_P(RecordFileStrictTest, EndsTheProgramWithTheReportAndTheCodeAsStatus) {
  const StrictCase& c = GetParam();
  Write("T.DAT", {1, 2, 3, 4});
  FailingSystemCalls calls;
  RecordFile file(calls);
  file.Bind("T.DAT");
  // EndOf takes the exception here, after which the status and the report are compared.
  const ProgramExit end = EndOf([&] { c.run(file, calls); });
  EXPECT_EQ(end.status, c.code);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", c.code);
  // The location varies from case to case, so its shape alone is checked: four capital hex digits,
  // a colon and four more.
  EXPECT_TRUE(std::regex_match(end.report, std::regex(std::string("Runtime error ") + digits +
                                                      " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << end.report;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileStrictTest,
    ::testing::Values(StrictCase{"MissingFile",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   // Binding again replaces the T.DAT that the test has already
                                   // bound.
                                   f.Bind("NADA.DAT");
                                   f.OpenRecords(kSize);
                                 },
                                 2},
                      StrictCase{"MissingFolder",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   f.Bind("nada/NADA.DAT");
                                   f.CreateRecords(kSize);
                                 },
                                 3},
                      StrictCase{"ReadPastTheEnd",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   f.OpenRecords(kSize);
                                   // The file holds one record, so place 1 is its end: the seek
                                   // succeeds and the read finds nothing.
                                   f.SeekRecord(1);
                                   Record record{};
                                   f.ReadRecord(record);
                                 },
                                 100},
                      StrictCase{"CloseOfAClosedFile",
                                 [](RecordFile& f, FailingSystemCalls&) { f.CloseRecords(); }, 103},
                      StrictCase{"WriteProtectedDisk",
                                 [](RecordFile& f, FailingSystemCalls& calls) {
                                   f.OpenRecords(kSize);
                                   calls.FailNext(Call::kWrite, EROFS);
                                   f.WriteRecord(R(0, 0, 0, 0));
                                 },
                                 150},
                      StrictCase{"DriveFailsOnStatus",
                                 [](RecordFile& f, FailingSystemCalls& calls) {
                                   f.OpenRecords(kSize);
                                   // Planned after the open, so that the question of the file's
                                   // size is what meets it.
                                   calls.FailNext(Call::kFileStatus, EIO);
                                   f.AtEnd();
                                 },
                                 162}),
    CaseName());

TEST_F(RecordFileTest, TolerantFailureDoesNotEndTheProgram) {
  RecordFile file;
  file.Bind("NADA.DAT");
  EXPECT_NO_THROW(file.OpenRecords(kSize, IoCheck::kTolerant));
  EXPECT_NE(file.LastIoError(), 0);
  // Closing after a failed open is a fault of its own with its own code, and a tolerant call
  // reports that without ending the program either.
  EXPECT_NO_THROW(file.CloseRecords(IoCheck::kTolerant));
  EXPECT_EQ(file.LastIoError(), io_error::kFileNotOpen);
}

TEST_F(RecordFileTest, ReplacingWritesANewFileThatTheCloseMovesIntoPlace) {
  Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
  // Modes that a usual umask would strip from a new file.
  fs::permissions(folder.Path() / "VARIAS.DAT", fs::perms(0662));
  // With this mask a file made with mode 0662 would come out as 0640. Finding 0662 at the end
  // shows that the mode is set explicitly. The mask belongs to the whole process, so it is put
  // back as soon as the new file exists.
  const mode_t previousMask = ::umask(022);
  RecordFile file;
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  ::umask(previousMask);
  file.WriteRecord(R(7, 7, 7, 7));
  // Until the close the old file stands whole.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  file.CloseRecords();
  EXPECT_EQ(file.LastIoError(), 0);
  // Only the record written changes: the one past it is the old file's still.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  // The file now in place is another one than before, so its mode had to be carried over from the
  // old file.
  EXPECT_EQ(fs::status(folder.Path() / "VARIAS.DAT").permissions(), fs::perms(0662));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, ReplacingAFileThatDoesNotExistCreatesIt) {
  RecordFile file;
  file.Bind("NUEVO.DAT");
  // A strict call, so a missing file is no fault here, as it would be for OpenRecords.
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(3, 3, 3, 3));
  file.CloseRecords();
  EXPECT_EQ(Read("NUEVO.DAT"), (Bytes{3, 3, 3, 3}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"NUEVO.DAT"});
}

TEST_F(RecordFileTest, AFileThatCannotBeFoundWhileThereIsRetriedNotMadeAnew) {
  Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2, 3});
  FailingSystemCalls calls;
  RecordFile file(calls);
  file.Bind("VARIAS.DAT");
  // The open claims that the file is missing while it stands in the folder. Believing that would
  // start an empty new file, and the close would then drop the five bytes past the first record.
  calls.FailNext(Call::kOpen, ENOENT);
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  // The next attempt finds it, and what lies past the record stays.
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(7, 7, 7, 7));
  file.CloseRecords();
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2, 3}));

  // A handle that has read the file knows it is there, even when every call says it is not.
  FailingSystemCalls lying;
  RecordFile opened(lying);
  opened.Bind("VARIAS.DAT");
  opened.OpenRecords(kSize);
  opened.CloseRecords();
  // Two plans together: neither a look at the name nor an open can find the file now, and the
  // earlier OpenRecords is the one sign left that it exists.
  lying.FailNext(Call::kLinkStatus, ENOENT);
  lying.FailNext(Call::kOpen, ENOENT);
  opened.ReplaceRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(opened.LastIoError(), io_error::kFileNotFound);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2, 3}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// One fault in a save and its code. atWrite chooses the moment, because sync, close and rename do
// not come until CloseRecords.
struct ReplaceFaultCase {
  const char* name;
  Call call;
  int error;
  bool atWrite;  // the fault meets the write, else the close
  int code;
};
void PrintTo(const ReplaceFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFileReplaceFaultTest : public RecordFileTest,
                                   public ::testing::WithParamInterface<ReplaceFaultCase> {};

TEST_P(RecordFileReplaceFaultTest, LeavesTheOldFileWholeAndNoNewFileBehind) {
  const ReplaceFaultCase& c = GetParam();
  Write("VARIAS.DAT", {1, 1, 1, 1});
  FailingSystemCalls calls;
  RecordFile file(calls);
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  if (c.atWrite) calls.FailNext(c.call, c.error);
  file.WriteRecord(R(7, 7, 7, 7), IoCheck::kTolerant);
  if (!c.atWrite) {
    // Taking the code here shows that the write went through and leaves nothing pending, so the
    // code below belongs to the close.
    ASSERT_EQ(file.LastIoError(), 0);
    calls.FailNext(c.call, c.error);
    file.CloseRecords(IoCheck::kTolerant);
  }
  EXPECT_EQ(file.LastIoError(), c.code);
  // A failed write closes the file by itself and drops the new file, which is why the write cases
  // make no call to CloseRecords.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileReplaceFaultTest,
    ::testing::Values(ReplaceFaultCase{"FailedWrite", Call::kWrite, EIO, true, 162},
                      ReplaceFaultCase{"DiskFullOnWrite", Call::kWrite, ENOSPC, true, 101},
                      ReplaceFaultCase{"FailedSync", Call::kSync, EIO, false, 162},
                      ReplaceFaultCase{"FailedClose", Call::kClose, EIO, false, 162},
                      ReplaceFaultCase{"FailedRename", Call::kRename, EIO, false, 162}),
    CaseName());

TEST_F(RecordFileTest, ReplacingARefusedFileFailsAsWriteProtectedAndKeepsIt) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  for (const int error : {EACCES, EPERM, EROFS}) {
    FailingSystemCalls calls;
    RecordFile file(calls);
    file.Bind("VARIAS.DAT");
    calls.FailNext(Call::kOpen, error);
    // Refusals that a plain open reports as access denied are reported as write protection when
    // they meet a save.
    file.ReplaceRecords(kSize, IoCheck::kTolerant);
    EXPECT_EQ(file.LastIoError(), io_error::kWriteProtected) << error;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  }
}

TEST_F(RecordFileTest, ReplacingInAMissingFolderGives3) {
  RecordFile file;
  file.Bind("nada/VARIAS.DAT");
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kPathNotFound);
}

// A folder that takes no new files, while its files can still be written.
class RefusingNewFiles : public SystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    // The check for an existing file matters: opening one that is there passes even with O_CREAT,
    // as it does in a folder without write permission.
    if ((flags & O_CREAT) != 0 && !fs::exists(path)) {
      errno = EACCES;
      return -1;
    }
    return SystemCalls::Open(path, flags, mode);
  }
};

TEST_F(RecordFileTest, ReplacingWritesInPlaceWhereNoNewFileCanBeMade) {
  Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
  RefusingNewFiles calls;
  RecordFile file(calls);
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  // Never emptied nor cut: the new record goes over the old bytes, and the rest stays.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  file.WriteRecord(R(7, 7, 7, 7));
  // Read before the close: in place, the bytes are in the file as soon as they are written,
  // whereas a separate new file would not show yet.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  file.CloseRecords();
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});

  // With no old file either, the folder's refusal is the answer.
  file.Bind("NUEVO.DAT");
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  // Writing in place needs an old file to write into, so here the refusal cannot be worked around.
  EXPECT_EQ(file.LastIoError(), io_error::kWriteProtected);
}

// A folder that refuses new files, and a disk that then fails at one call of the save.
class RefusingNewFilesFailing : public testing::FailingSystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    // The refusal comes before the base class is asked, so a refused open neither uses up a
    // planned fault nor is counted there.
    if ((flags & O_CREAT) != 0 && !fs::exists(path)) {
      errno = EACCES;
      return -1;
    }
    return FailingSystemCalls::Open(path, flags, mode);
  }
};

TEST_F(RecordFileTest, AFailureWritingInPlaceNeverEmptiesTheFile) {
  for (const Call call : {Call::kWrite, Call::kSync}) {
    Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
    RefusingNewFilesFailing calls;
    RecordFile file(calls);
    file.Bind("VARIAS.DAT");
    file.ReplaceRecords(kSize);
    calls.FailNext(call, EIO);
    file.WriteRecord(R(7, 7, 7, 7), IoCheck::kTolerant);
    // A failed write may have closed the file already, while the sync fault waits for the close.
    // The check serves both, and LastIoError then finds one code either way.
    if (file.IsOpen()) file.CloseRecords(IoCheck::kTolerant);
    EXPECT_EQ(file.LastIoError(), io_error::kGeneralFailure);
    const Bytes left = Read("VARIAS.DAT");
    EXPECT_EQ(left.size(), 8u) << static_cast<int>(call);
    // Bytes 4 to 7 must be the old ones. The first four are not checked, since after a failure in
    // place the record may be old or new.
    EXPECT_TRUE(std::equal(left.begin() + 4, left.end(), Bytes{2, 2, 2, 2}.begin()));
  }
}

TEST_F(RecordFileTest, ReplacingFollowsALinkToItsTargetAndKeepsTheLink) {
  fs::create_directory(folder.Path() / "real");
  Write("real/VARIAS.DAT", {1, 1, 1, 1});
  // The target is given relative to the link's own folder, so the save has to resolve it from
  // there.
  fs::create_symlink("real/VARIAS.DAT", folder.Path() / "VARIAS.DAT");
  RecordFile file;
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(7, 7, 7, 7));
  file.CloseRecords();
  EXPECT_EQ(file.LastIoError(), 0);
  // A rename over the link itself would put a regular file in its place and leave real/VARIAS.DAT
  // with the old record.
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "VARIAS.DAT"));
  EXPECT_EQ(Read("real/VARIAS.DAT"), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"VARIAS.DAT", "real"}));
  // Entries does not look inside folders, so a leftover beside the target needs this question of
  // its own.
  EXPECT_FALSE(Exists("real/VARIAS.DAT.new"));
}

// New files that killed saves left, under the fixed name of older saves or a random one, are
// removed by the next save.
TEST_F(RecordFileTest, StaleNewFilesOfOursAreRemoved) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  Write("VARIAS.DAT.new", {9, 9});
  Write("VARIAS.DAT.new.Ab3dEf", {9, 9, 9});
  Write("VARIAS.DAT.newer", {4});  // not a name a save gives
  RecordFile file;
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(7, 7, 7, 7));
  file.CloseRecords();
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7}));
  // The two new files are gone, while the longer name stays because neither pattern fits it:
  // ".new" alone, or ".new." with a random ending.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"VARIAS.DAT", "VARIAS.DAT.newer"}));
}

// Whatever else stands at a new file's name is neither followed, written nor removed: the save
// makes its new file under a name of its own beside it.
TEST_F(RecordFileTest, SomethingElseAtANewFilesNameIsLeftAloneAndNeverFollowed) {
  // Each entry has a description for the failure message and a function that puts something at the
  // path it is given.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> plants = {
      {"a link to another file",
       [&](const fs::path& at) { fs::create_symlink(folder.Path() / "victim", at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const auto& [what, plant] : plants) {
    for (const std::string name : {"VARIAS.DAT.new", "VARIAS.DAT.new.Ab3dEf"}) {
      SCOPED_TRACE(what + " at " + name);
      Write("VARIAS.DAT", {1, 1, 1, 1});
      Write("victim", {5, 5, 5, 5, 5, 5});
      fs::permissions(folder.Path() / "victim", fs::perms(0600));
      // Planted after the victim is written, so the link to it leads to a real file that a
      // careless save could damage.
      plant(folder.Path() / name);
      RecordFile file;
      file.Bind("VARIAS.DAT");
      file.ReplaceRecords(kSize);
      file.WriteRecord(R(7, 7, 7, 7));
      file.CloseRecords();
      EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7}));
      EXPECT_EQ(Read("victim"), (Bytes{5, 5, 5, 5, 5, 5}));
      // A save gives its new file the old one's mode, so following the link could change the
      // victim's permissions even with its bytes intact.
      EXPECT_EQ(fs::status(folder.Path() / "victim").permissions(), fs::perms(0600));
      EXPECT_EQ(Entries(), (std::vector<std::string>{"VARIAS.DAT", name, "victim"}));
      // remove_all takes away a link and not what it leads to, which clears the name for the next
      // round.
      fs::remove_all(folder.Path() / name);
    }
  }
}

// The machine's calls, each after `before` is told its number (from 0): a test kills the
// process there, or has a signal interrupt the call.
class ActingAt : public SystemCalls {
 public:
  ActingAt(bool folderRefuses, std::function<void(int)> before)
      : folderRefuses_(folderRefuses), before_(std::move(before)) {}
  int Made() const { return made_; }
  int Open(const char* p, int f, mode_t m) override {
    // Counted before the refusal, so a refused open has a number too and a test can act there.
    Die();
    // Refuses every open that carries O_CREAT, whether or not the file exists, which drives the
    // save to write in place.
    if (folderRefuses_ && (f & O_CREAT) != 0) {
      errno = EACCES;
      return -1;
    }
    return SystemCalls::Open(p, f, m);
  }
  ssize_t Read(int fd, void* b, std::size_t c) override {
    // The comma makes the order certain: the callback runs first, the real call second, and the
    // value of the second is returned. Dying in the callback therefore means that this call never
    // happened.
    return Die(), SystemCalls::Read(fd, b, c);
  }
  ssize_t ReadAt(int fd, void* b, std::size_t c, off_t o) override {
    return Die(), SystemCalls::ReadAt(fd, b, c, o);
  }
  ssize_t Write(int fd, const void* b, std::size_t c) override {
    return Die(), SystemCalls::Write(fd, b, c);
  }
  int Close(int fd) override { return Die(), SystemCalls::Close(fd); }
  int Sync(int fd) override { return Die(), SystemCalls::Sync(fd); }
  off_t Seek(int fd, off_t o) override { return Die(), SystemCalls::Seek(fd, o); }
  int FileStatus(int fd, struct stat* s) override { return Die(), SystemCalls::FileStatus(fd, s); }
  int LinkStatus(const char* p, struct stat* s) override {
    return Die(), SystemCalls::LinkStatus(p, s);
  }
  int ChangeMode(int fd, mode_t m) override { return Die(), SystemCalls::ChangeMode(fd, m); }
  int Rename(const char* f, const char* t) override { return Die(), SystemCalls::Rename(f, t); }
  int Unlink(const char* p) override { return Die(), SystemCalls::Unlink(p); }
  int Lock(int fd) override { return Die(), SystemCalls::Lock(fd); }
  off_t SeekData(int fd, off_t o) override { return Die(), SystemCalls::SeekData(fd, o); }
  off_t SeekHole(int fd, off_t o) override { return Die(), SystemCalls::SeekHole(fd, o); }
  int Truncate(int fd, off_t size) override { return Die(), SystemCalls::Truncate(fd, size); }

 private:
  // The number passed is the count before this call, so the first call is 0; after call n is
  // announced, Made() gives n + 1.
  void Die() { before_(made_++); }
  bool folderRefuses_;
  std::function<void(int)> before_;
  int made_ = 0;
};

// The old file, with the record written over its first.
Bytes WithFirstRecord(Bytes bytes, const Record& record) {
  // The bytes must be at least as long as the record, or the copy would run past their end; the
  // files used here have four bytes or more.
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

// A save killed at any of its system calls leaves the old file or the old file with the new
// record, every byte past the record kept: of one record, one byte longer, and longer than
// the pieces it is copied in.
TEST_F(RecordFileTest, ASaveKilledAtAnyCallLeavesTheOldFileOrTheNewRecordInIt) {
  Bytes longer(40000);
  // The pattern comes round after 256 bytes, so pieces put at a wrong place show unless they are
  // off by a multiple of that.
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i * 7 + 1);
  const Bytes olds[] = {{1, 1, 1, 1}, {1, 1, 1, 1, 5}, longer};
  const Record written = R(7, 7, 7, 7);
  for (const Bytes& old : olds) {
    for (const bool folderRefuses : {false, true}) {
      SCOPED_TRACE(std::to_string(old.size()) + " bytes" + (folderRefuses ? ", in place" : ""));
      const Bytes saved = WithFirstRecord(old, written);
      bool finished = false;
      // Each round kills one call later. Once n is past the save's last call nothing dies and the
      // loop ends. The 100 keeps a save that never finishes from looping for ever.
      for (int n = 0; !finished && n < 100; ++n) {
        // Puts the old file back but leaves the new files of killed saves lying, so that the save
        // which finishes at last has something to clear away.
        Write("VARIAS.DAT", old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          ActingAt calls(folderRefuses, [n](int call) {
            // _Exit runs no destructors, so nothing can tidy up, just as after a kill. The 9
            // differs from the 0 and 1 that a save which ran to its end gives.
            if (call == n) std::_Exit(9);
          });
          RecordFile file(calls);
          file.Bind("VARIAS.DAT");
          file.ReplaceRecords(kSize, IoCheck::kTolerant);
          file.WriteRecord(written, IoCheck::kTolerant);
          file.CloseRecords(IoCheck::kTolerant);
          std::_Exit(file.LastIoError() == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal has crashed rather than stopped where it was told to, so it
        // does not count as a killed save.
        ASSERT_TRUE(WIFEXITED(status));
        finished = WEXITSTATUS(status) != 9;
        const Bytes left = Read("VARIAS.DAT");
        // Two states are allowed, the old bytes or the same with the new record. An empty,
        // shortened or mixed file is neither.
        EXPECT_TRUE(left == old || left == saved) << "killed at call " << n;
        if (finished) {
          EXPECT_EQ(WEXITSTATUS(status), 0);
          EXPECT_TRUE(left == saved);
        }
      }
      // Fails if the 100 rounds ran out before a save got through, in which case the last states
      // were never checked.
      EXPECT_TRUE(finished);
      // The save that finished removed the new files of those killed before it.
      EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
    }
  }
}

// A signal is not a disk fault: a save interrupted once at any of its calls, the write, the
// sync and the rename among them, makes the call again and saves all the same.
TEST_F(RecordFileTest, ASaveInterruptedOnceAtAnyCallStillSaves) {
  const Bytes old = {1, 1, 1, 1, 5};
  bool finished = false;
  for (int n = 0; !finished && n < 100; ++n) {
    Write("VARIAS.DAT", old);
    bool taken = false;  // by the call it was meant for, not a later one
    ActingAt calls(false, [&](int call) {
      // InterruptCalls(0) tells whether an interruption is still waiting. If none is when call n +
      // 1 is announced, call n took the one planned for it.
      if (call == n + 1) taken = InterruptCalls(0) == 0;
      // Planned just before call n is made, so the calls ahead of it run undisturbed.
      if (call == n) InterruptCalls(1);
    });
    RecordFile file(calls);
    file.Bind("VARIAS.DAT");
    file.ReplaceRecords(kSize, IoCheck::kTolerant);
    file.WriteRecord(R(7, 7, 7, 7), IoCheck::kTolerant);
    file.CloseRecords(IoCheck::kTolerant);
    // If call n was the save's last, no later call comes to check whether it took the
    // interruption, so that is done here.
    if (calls.Made() == n + 1) taken = InterruptCalls(0) == 0;
    // Clears an interruption nobody took, which would otherwise strike the file operations that
    // follow.
    InterruptCalls(0);
    // With 20 calls, numbered 0 to 19, the round with n = 20 interrupts nothing: Made() is 20,
    // which is not more than n, and the loop ends.
    finished = calls.Made() <= n;
    SCOPED_TRACE("interrupted at call " + std::to_string(n));
    EXPECT_TRUE(finished || taken) << "the call took no interruption";
    EXPECT_EQ(file.LastIoError(), 0);
    EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 5}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  }
  EXPECT_TRUE(finished);
}

// Copying the old file is part of the save: a failure there leaves it whole and nothing else.
TEST_F(RecordFileTest, AFailedCopyOfTheOldFileLeavesItWholeAndNoNewFile) {
  const Bytes old = {1, 1, 1, 1, 2, 2, 2, 2, 3};
  const struct {
    Call call;
    int error;
    int code;
  } cases[] = {{Call::kRead, EIO, 162}, {Call::kWrite, ENOSPC, 101}, {Call::kWrite, EIO, 162}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Write("VARIAS.DAT", old);
    FailingSystemCalls calls;
    RecordFile file(calls);
    file.Bind("VARIAS.DAT");
    // Planned before ReplaceRecords and with no WriteRecord in the test, so the read or write that
    // meets it belongs to the copy.
    calls.FailNext(c.call, c.error);
    file.ReplaceRecords(kSize, IoCheck::kTolerant);
    EXPECT_EQ(file.LastIoError(), c.code);
    // With the copy failed there is nothing to write a record into, so the file is not left open.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read("VARIAS.DAT"), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  }
  // A disk that takes part of the copy, then no more.
  Write("VARIAS.DAT", old);
  FillingDisk filling;
  RecordFile file(filling);
  file.Bind("VARIAS.DAT");
  // Of the nine bytes the first write takes four and the next finds the disk full, which must be
  // reported as a write error and not pass for a finished copy.
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kDiskWriteError);
  EXPECT_EQ(Read("VARIAS.DAT"), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, StrictFailureWhileReplacingLeavesNoNewFileBehind) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  FailingSystemCalls calls;
  const ProgramExit end = EndOf([&] {
    // Declared inside the body, so the exception destroys it on the way out; the folder is looked
    // at after that.
    RecordFile file(calls);
    file.Bind("VARIAS.DAT");
    file.ReplaceRecords(kSize);
    file.WriteRecord(R(7, 7, 7, 7));
    // The sync belongs to the close, so the write before it succeeds and the strict close ends the
    // program.
    calls.FailNext(Call::kSync, EIO);
    file.CloseRecords();
  });
  EXPECT_EQ(end.status, io_error::kGeneralFailure);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, RebindingWhileReplacingDropsTheNewFile) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  Write("OTRO.DAT", {2, 2, 2, 2});
  RecordFile file;
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(7, 7, 7, 7));
  // Binding without a close gives up the save: the record already written goes with the new file
  // and never reaches VARIAS.DAT.
  file.Bind("OTRO.DAT");
  file.OpenRecords(kSize);
  file.CloseRecords();
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Read("OTRO.DAT"), (Bytes{2, 2, 2, 2}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"OTRO.DAT", "VARIAS.DAT"}));
}

// A save that stops at its new file's sync until let go, so that another can come in between.
class HeldAtSync : public SystemCalls {
 public:
  int Sync(int fd) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Holds the first sync alone; later ones pass straight through.
    if (!reached_) {
      reached_ = true;
      changed_.notify_all();
      // The wait gives up the mutex, so Release can take it. The predicate guards against waking
      // without cause and against a Release that came before the wait.
      changed_.wait(lock, [&] { return released_; });
    }
    return SystemCalls::Sync(fd);
  }
  bool WaitUntilReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives up after five seconds with false, so a save that never syncs fails the test and does
    // not hang it.
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return reached_; });
  }
  // Must be called once a save is held, or that thread never ends and joining it blocks.
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// A save that tells when it finds the lock taken.
class WatchingLocks : public SystemCalls {
 public:
  int Lock(int fd) override {
    // The real call returns at once, also when another holds the lock, and does so before the
    // mutex is taken. A result other than 0 is the refusal that the test waits for.
    const int result = SystemCalls::Lock(fd);
    if (result != 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      refused_ = true;
      changed_.notify_all();
    }
    return result;
  }
  bool WaitUntilRefused() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return refused_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool refused_ = false;
};

// One save of a record, tolerant throughout: the code it ends with.
int SaveRecord(SystemCalls& calls, const Record& record) {
  RecordFile file(calls);
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  // -1 marks a save that could not begin, apart from the codes of a save that began and then
  // failed.
  if (file.LastIoError() != 0) return -1;
  file.WriteRecord(record, IoCheck::kTolerant);
  file.CloseRecords(IoCheck::kTolerant);
  return file.LastIoError();
}

// A second save that comes while the first is syncing waits for it, then saves over what the
// first left: neither fails, and no new file is left or put in place empty.
TEST_F(RecordFileTest, ASaveThatComesDuringAnotherWaitsForItAndNeitherFails) {
  Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
  HeldAtSync first;
  WatchingLocks second;
  // A value that SaveRecord does not return for a finished save, so a thread that never ran cannot
  // pass for success.
  int firstCode = -2, secondCode = -2;
  std::thread a([&] { firstCode = SaveRecord(first, R(7, 7, 7, 7)); });
  // Makes sure that the first save is in its sync before the second starts, which fixes the order
  // of the two.
  const bool firstSyncing = first.WaitUntilReached();
  std::thread b([&] { secondCode = SaveRecord(second, R(8, 8, 8, 8)); });
  // EXPECT and not ASSERT: returning here would destroy threads still joinable, which ends the
  // whole process, and the first save would stay held.
  EXPECT_TRUE(firstSyncing);
  EXPECT_TRUE(second.WaitUntilRefused()) << "the second save did not wait for the first";
  // Let go after the second save has met the lock, so the overlap has really happened and was not
  // a matter of luck.
  first.Release();
  a.join();
  b.join();
  EXPECT_EQ(firstCode, 0);
  EXPECT_EQ(secondCode, 0);
  // The second save copies what the first left, so its record wins, and the four bytes past it are
  // still the original ones.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{8, 8, 8, 8, 2, 2, 2, 2}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// Calls that take their time over the disk, as a slow one does, so that saves overlap: all of
// them together take longer than one save waits for another.
class SlowDisk : public SystemCalls {
 public:
  ssize_t Write(int fd, const void* b, std::size_t c) override {
    // Poll without descriptors merely waits, here for two milliseconds.
    Poll(nullptr, 0, 2);
    return SystemCalls::Write(fd, b, c);
  }
  int Sync(int fd) override {
    // A save syncs for at least 150 ms, so twelve of them one after another take 1.8 seconds or
    // more.
    Poll(nullptr, 0, 150);
    return SystemCalls::Sync(fd);
  }
};

// Twelve processes saving at once on a slow disk: each ends well, however long the others take,
// and the file is whole, with the last save's record and every byte past it.
TEST_F(RecordFileTest, TwelveProcessesSavingAtOnceAllSucceedAndLeaveAWholeFile) {
  // 0xEE lies outside 1 to 12, so a byte of the tail cannot be taken for a saved record, nor the
  // other way round.
  const Bytes tail(3000, 0xEE);
  Bytes old = {1, 1, 1, 1};
  old.insert(old.end(), tail.begin(), tail.end());
  Write("VARIAS.DAT", old);
  // A starting signal: children wait on the read end, which reports the end of the data when no
  // write end is open any more.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (uint8_t k = 1; k <= 12; ++k) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child first closes its own copy of the write end; holding it would keep its read from
    // ever ending.
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      // Nothing is ever written, so a result of 0 is the pipe's end. An error gives -1, and that
      // child then exits as failed without saving.
      const bool started = ::read(start[0], &go, 1) == 0;  // all go at the pipe's close
      SlowDisk calls;
      std::_Exit(started && SaveRecord(calls, R(k, k, k, k)) == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  // Waits for all twelve before the file is read, so no save is still under way.
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  const Bytes left = Read("VARIAS.DAT");
  ASSERT_EQ(left.size(), old.size());
  EXPECT_GE(left[0], 1);
  EXPECT_LE(left[0], 12);
  // The record must be one child's alone: four equal bytes, whichever child came last.
  EXPECT_EQ(Bytes(left.begin(), left.begin() + 4), Bytes(4, left[0]));
  EXPECT_EQ(Bytes(left.begin() + 4, left.end()), tail);
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// Another process that holds the file's lock and never lets go: the save gives up after its wait,
// as 33, without spinning, and the file stays as it was.
TEST_F(RecordFileTest, ALockHeldTooLongIsGivenUpAs33) {
  // Time passes in the count alone: Poll adds what it was asked to wait and returns 0, as a
  // timeout does, so the test need not wait for real.
  class Clockless : public FailingSystemCalls {
   public:
    int Poll(pollfd*, nfds_t, int timeoutMs) override {
      waitedMs += timeoutMs;
      return 0;
    }
    int waitedMs = 0;
  };
  Write("VARIAS.DAT", {1, 1, 1, 1});
  const int holder = ::open((folder.Path() / "VARIAS.DAT").c_str(), O_RDONLY);
  // A flock belongs to the opened file and not to the process, so this lock stands against the
  // save's own handle even within one process.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  Clockless calls;
  RecordFile file(calls);
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize, IoCheck::kTolerant);
  EXPECT_EQ(file.LastIoError(), io_error::kLockViolation);
  EXPECT_NE(file.Failure().find("another process has been saving it"), std::string::npos)
      << file.Failure();
  // Too little would mean giving up early or trying again without waiting in between; the upper
  // bound keeps a user from waiting without end.
  EXPECT_GE(calls.waitedMs, 1000);
  EXPECT_LE(calls.waitedMs, 10000);
  EXPECT_FALSE(file.IsOpen());
  ::close(holder);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// A save of a sparse file of gigabytes copies its data, not its holes: quick, and as sparse.
TEST_F(RecordFileTest, ASparseFileIsSavedWithItsHolesKept) {
  // 2 << 30 is 2147483648, one more than a 32-bit int can hold, hence the shift in off_t.
  constexpr off_t kSparseSize = off_t{2} << 30;
  Write("VARIAS.DAT", {1, 1, 1, 1});
  {
    const int fd = ::open((folder.Path() / "VARIAS.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writing the last four bytes stretches the file to its full size, and what lies between is a
    // hole without blocks. The test therefore needs a file system that supports holes.
    ASSERT_EQ(::pwrite(fd, "tail", 4, kSparseSize - 4), 4);
    ::close(fd);
  }
  RecordFile file;
  file.Bind("VARIAS.DAT");
  file.ReplaceRecords(kSize);
  file.WriteRecord(R(7, 7, 7, 7));
  file.CloseRecords();
  struct stat saved {};
  ASSERT_EQ(::stat((folder.Path() / "VARIAS.DAT").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_size, kSparseSize);
  // st_blocks counts units of 512 bytes. The file must take less than 1 MB on disk although its
  // length is 2 GB.
  EXPECT_LT(saved.st_blocks * 512, off_t{1} << 20) << "the holes were filled in";
  const int fd = ::open((folder.Path() / "VARIAS.DAT").c_str(), O_RDONLY);
  char head[4] = {}, end[4] = {};
  EXPECT_EQ(::pread(fd, head, 4, 0), 4);
  EXPECT_EQ(::pread(fd, end, 4, kSparseSize - 4), 4);
  ::close(fd);
  // Both ends are compared, since a copy that skipped the hole at a wrong offset would lose or
  // move the tail.
  EXPECT_EQ(std::string(head, 4), std::string(4, '\x07'));
  EXPECT_EQ(std::string(end, 4), "tail");
}

// One set of files, the name bound, and which file must answer to it.
struct BindCase {
  const char* name;
  std::vector<std::string> files;  // each holds one record: its index in this list
  std::string bound;
  int found;  // the index of the file opened, -1 for none
};
void PrintTo(const BindCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordFileBindTest : public RecordFileTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(RecordFileBindTest, TakesTheExactNameElseTheOneMatchIgnoringCase) {
  const BindCase& c = GetParam();
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    // Filling each file with its own index lets the first byte read tell which of them was opened.
    Write(c.files[i], Bytes(kSize, static_cast<uint8_t>(i)));
  }
  RecordFile file;
  file.Bind(c.bound);
  file.OpenRecords(kSize, IoCheck::kTolerant);
  if (c.found < 0) {
    EXPECT_EQ(file.LastIoError(), io_error::kFileNotFound);
    // With no file open there is no record to compare, so a case that finds none ends here.
    return;
  }
  ASSERT_EQ(file.LastIoError(), 0);
  Record record{};
  file.ReadRecord(record);
  EXPECT_EQ(record[0], c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileBindTest,
    ::testing::Values(
        BindCase{"ExactName", {"titulos.DAT"}, "titulos.DAT", 0},
        BindCase{"OtherCase", {"titulos.dat"}, "titulos.DAT", 0},
        BindCase{"AllUpper", {"TITULOS.DAT"}, "titulos.DAT", 0},
        BindCase{"ExactBeforeOtherCase", {"Titulos.dat", "titulos.DAT"}, "titulos.DAT", 1},
        BindCase{"TwoMatchesTakeNone", {"TITULOS.DAT", "titulos.dat"}, "Titulos.Dat", -1},
        BindCase{"NoMatch", {"titulo.DAT"}, "titulos.DAT", -1},
        BindCase{"InAFolder", {"sub/Varias.Dat"}, "sub/VARIAS.DAT", 0}),
    CaseName());

TEST_F(RecordFileTest, BindingKeepsTheFirst79CharactersOfTheName) {
  const std::string name(100, 'n');
  RecordFile file;
  file.Bind(name);
  file.CreateRecords(kSize);
  file.CloseRecords();
  // The 21 characters past the limit are cut without an error, so two long names alike in their
  // first 79 would mean the same file.
  EXPECT_EQ(Entries(), std::vector<std::string>{std::string(79, 'n')});
}

// Reading every record up to the end in one read gives what a loop of AtEnd and ReadRecord
// gives: the same records, position, code, reason and report, whether the file ends on a
// record, inside one, past the buffer's room, or a call fails on the way.
struct UntilEndOutcome {
  // What the two ways of reading are compared by. The end stays at its default when the run left
  // no code, since then there is no strict run.
  std::size_t records = 0;
  Bytes bytes;
  int code = 0;
  std::string failure;
  ProgramExit end;  // of the strict run
  bool operator==(const UntilEndOutcome&) const = default;
};

UntilEndOutcome RecordsUntilEnd(const fs::path& path, std::size_t room, Call fault, bool oneRead) {
  UntilEndOutcome outcome;
  // The tolerant pass comes first because its code decides whether there is a strict pass at all.
  for (const IoCheck check : {IoCheck::kTolerant, IoCheck::kStrict}) {
    FailingSystemCalls calls;
    RecordFile file(calls);
    file.Bind(path.string());
    file.OpenRecords(kSize);
    // Place 1 is accepted even in an empty file, so the cases without a second record also get
    // this far.
    file.SeekRecord(1);  // from the second record: the count starts where the file stands
    // Reading never unlinks a file, so planning kUnlink amounts to planning nothing.
    calls.FailNext(fault, EIO);
    Bytes bytes(room * kSize);
    std::size_t records = 0;
    const auto read = [&] {
      if (oneRead) {
        records = file.ReadRecordsUntilEnd(bytes, check);
        // Checks what the single read is for: several records by one call and no separate seek.
        // Runs that end in an error are left out.
        if (records > 1 && file.PendingError() == 0) {
          EXPECT_EQ(calls.Count(Call::kRead), 1);
          EXPECT_EQ(calls.Count(Call::kSeek), 0);
        }
        return;
      }
      // The room is checked first, so a full buffer ends the loop without another question to the
      // file, and bytes behind it leave no code. AtEnd comes before PendingError because it can
      // set the code itself.
      while (records < room && !file.AtEnd(check) && file.PendingError() == 0) {
        Record record{};
        file.ReadRecord(record, check);
        // A record cut short is not counted, though the read may have delivered part of it.
        if (file.PendingError() != 0) break;
        std::copy(record.begin(), record.end(), bytes.begin() + records * kSize);
        ++records;
      }
    };
    if (check == IoCheck::kTolerant) {
      read();
      // Cut to the records counted, so the unused part of the buffer does not enter the
      // comparison.
      bytes.resize(records * kSize);
      outcome.records = records;
      outcome.bytes = bytes;
      outcome.failure = file.Failure();
      outcome.code = file.LastIoError();
    } else if (outcome.code != 0) {
      outcome.end = EndOf(read);
    }
  }
  return outcome;
}

TEST_F(RecordFileTest, ReadingUntilTheEndInOneReadGivesWhatTheLoopGives) {
  struct Case {
    const char* name;
    std::size_t fileBytes;
    std::size_t room;  // records the buffer holds
    Call fault;        // kUnlink: none met
    std::size_t records;
    int code;
  };
  // One record is skipped, so 4 * 5 + 3 bytes leave four whole records and three bytes: 4 and code
  // 100. Of 4 * 20 + 1 bytes the buffer takes eight records and the odd byte is never reached, so
  // the code is 0. 4 * 9 bytes fill the buffer exactly.
  const Case cases[] = {
      {"empty past the first record", 0, 8, Call::kUnlink, 0, 0},
      {"one record, only the skipped one", 4, 8, Call::kUnlink, 0, 0},
      {"ends on a record", 4 * 5, 8, Call::kUnlink, 4, 0},
      {"ends inside a record", 4 * 5 + 3, 8, Call::kUnlink, 4, 100},
      {"more than the buffer holds", 4 * 20 + 1, 8, Call::kUnlink, 8, 0},
      {"exactly the buffer", 4 * 9, 8, Call::kUnlink, 8, 0},
      {"the size cannot be had", 4 * 5, 8, Call::kFileStatus, 0, 162},
      {"the seek fails", 4 * 5, 8, Call::kSeek, 0, 162},
      {"the read fails", 4 * 5, 8, Call::kRead, 0, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes content(c.fileBytes);
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k * 7);
    Write("T.DAT", content);
    const fs::path path = folder.Path() / "T.DAT";
    // The loop is checked against the table first and then serves as the measure for the single
    // read, so a fault in either can be told apart.
    const UntilEndOutcome loop = RecordsUntilEnd(path, c.room, c.fault, false);
    const UntilEndOutcome one = RecordsUntilEnd(path, c.room, c.fault, true);
    EXPECT_EQ(loop.records, c.records);
    EXPECT_EQ(loop.code, c.code);
    EXPECT_EQ(one.records, loop.records);
    EXPECT_EQ(one.bytes, loop.bytes);
    EXPECT_EQ(one.code, loop.code);
    EXPECT_EQ(one.failure, loop.failure);
    EXPECT_EQ(one.end.status, loop.end.status);
    EXPECT_EQ(one.end.report, loop.end.report);
    EXPECT_EQ(one.end.reason, loop.end.reason);
  }
}

TEST_F(RecordFileTest, ReadingUntilTheEndOfAClosedFileGives103) {
  RecordFile file;
  Bytes bytes(2 * kSize);
  EXPECT_EQ(file.ReadRecordsUntilEnd(bytes, IoCheck::kTolerant), 0u);
  EXPECT_EQ(file.LastIoError(), 103);
  // The strict call on a closed file reports its own location, so here the whole text can be
  // compared.
  const ProgramExit end = EndOf([&] { file.ReadRecordsUntilEnd(bytes); });
  EXPECT_EQ(end.report, "Runtime error 103 at 0001:0060.\r\n");
}

}  // namespace
}  // namespace lector
