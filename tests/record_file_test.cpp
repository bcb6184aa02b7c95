/*
 * Runs the record operations on real files in a temporary folder: bind a name, open, create or
 * replace, then seek, read or write whole records, and close. A tolerant call that fails leaves a
 * code which LastIoError hands over and clears, while a strict one throws a ProgramEnd that EndOf
 * catches. Some faults come from what the folder holds; others come from a SystemCalls subclass
 * given to the RecordFile, so that object has to outlive the file. The tests of ReplaceRecords
 * then look at what stays on disk after a success, a failed call or a process ended midway.
 */
#include "platform/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/case_name.h"
#include "support/failing_system_calls.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

using testing::Call;
using testing::FailingSystemCalls;
namespace fs = std::filesystem;

// Record n starts at byte 4 * n, so the byte lists below read in groups of four; a file of ten
// bytes holds two whole records and half of a third.
constexpr uint16_t kSize = 4;
using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, kSize>;

// A record's bytes, to write.
Record R(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {a, b, c, d};
}

using testing::CaseName;

// gtest builds a new fixture object for each test, and with it a new folder. The members are
// public because the setUp lambdas further down are not members, yet reach into the folder. Names
// are bound without a path while results are read from folder.Path(), so the tests need both to
// lead to the same place.
class RecordFileTest : public ::testing::Test {
 public:
  void Write(const std::string& name, const Bytes& bytes) {
    // Lets a name such as real/VARIAS.DAT be written in one call. For a bare name the parent is
    // the folder itself, and creating a folder that exists does nothing.
    fs::create_directories((folder.Path() / name).parent_path());
    folder.WriteFile(name, bytes);
  }
  Bytes Read(const std::string& name) { return folder.ReadFile(name); }
  bool Exists(const std::string& name) { return fs::exists(folder.Path() / name); }
  // Every entry of the folder, so that a leftover file shows.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    // Looks at the top level only: a file left inside a subfolder shows as nothing more than the
    // subfolder's name, and needs Exists to be seen.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      names.push_back(entry.path().filename().string());
    }
    // The iterator gives entries in no set order, so they are sorted to compare with a fixed list.
    // The order is by character code, which puts VARIAS.DAT before real.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder folder;
};

// Runs a strict operation and says how the program ended.
ProgramEnd EndOf(const std::function<void()>& body) {
  // The strict failure arrives as an exception, so the test process goes on and unwinding destroys
  // whatever RecordFile the body declared. An exception of another type is not caught here and
  // fails the test through gtest.
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end;
  }
  // Reached only when the body returns normally. ADD_FAILURE records the failure without leaving
  // the function, so the caller still gets an empty ProgramEnd to check.
  ADD_FAILURE() << "the program did not end";
  return {};
}

TEST_F(RecordFileTest, WritesSeeksAndReadsWholeRecords) {
  RecordFile file;
  BindFile(file, "DATOS.DAT");
  CreateRecords(file, kSize);
  // The three writes fill bytes 0 to 11 and leave the position at record 3, which is the end.
  // Seeking to record 1 then goes back to byte 4.
  for (uint8_t r = 0; r < 3; ++r) WriteRecord(file, R(r, r, r, r));
  EXPECT_TRUE(AtEnd(file));
  SeekRecord(file, 1);
  EXPECT_FALSE(AtEnd(file));
  Record record{};
  ReadRecord(file, record);
  EXPECT_EQ(record, R(1, 1, 1, 1));
  // The position advanced past record 1: record 2 is written over next.
  WriteRecord(file, R(9, 8, 7, 6));
  EXPECT_TRUE(AtEnd(file));
  CloseRecords(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(LastIoError(file), 0);
  EXPECT_EQ(Read("DATOS.DAT"), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 9, 8, 7, 6}));

  // Opening starts at record 0, for reading only: a write is refused and changes nothing.
  OpenRecords(file, kSize);
  ReadRecord(file, record);
  EXPECT_EQ(record, R(0, 0, 0, 0));
  // Tolerant, since a strict refusal would throw out of the test. The file is open, but not for
  // writing, and the code is the same one that a closed file gives.
  WriteRecord(file, R(5, 5, 5, 5), IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kFileNotOpen);
  CloseRecords(file);
  EXPECT_EQ(Read("DATOS.DAT"), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 9, 8, 7, 6}));

  // Creating empties a file that exists.
  CreateRecords(file, kSize);
  EXPECT_TRUE(AtEnd(file));
  CloseRecords(file);
  EXPECT_TRUE(Read("DATOS.DAT").empty());
}

// A buffer of another size than the records is the caller's fault, never a short read.
TEST_F(RecordFileTest, ABufferOfAnotherSizeIsRefusedNotReadShort) {
  Write("A.DAT", {1, 2, 3, 4, 5, 6, 7, 8});
  RecordFile file;
  BindFile(file, "A.DAT");
  OpenRecords(file, kSize);
  std::array<uint8_t, kSize - 1> shortBuffer{};
  // kTolerant covers faults of input and output only: a wrong size throws all the same, and the
  // next line shows that it leaves no code pending.
  EXPECT_THROW(ReadRecord(file, shortBuffer, IoCheck::kTolerant), std::logic_error);
  EXPECT_EQ(LastIoError(file), 0);
  // A write of the right size to this file, opened for reading, would give kFileNotOpen. Expecting
  // logic_error instead means that the size is judged before the file's state.
  EXPECT_THROW(WriteRecord(file, std::array<uint8_t, kSize + 1>{}, IoCheck::kTolerant),
               std::logic_error);
}

TEST_F(RecordFileTest, OpeningAnOpenFileClosesItFirstAndAFailedOpenLeavesItClosed) {
  Write("A.DAT", {1, 2, 3, 4, 5, 6, 7, 8});
  RecordFile file;
  BindFile(file, "A.DAT");
  OpenRecords(file, kSize);
  SeekRecord(file, 1);
  OpenRecords(file, kSize);  // again: back at record 0
  Record record{};
  ReadRecord(file, record);
  EXPECT_EQ(record, R(1, 2, 3, 4));
  // On POSIX an open descriptor outlives the removal of the name, so the file bound here could
  // still be read. The next open must nevertheless give that descriptor up and, having found
  // nothing, leave the file closed.
  fs::remove(folder.Path() / "A.DAT");
  OpenRecords(file, kSize, IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kFileNotFound);
  EXPECT_FALSE(file.IsOpen());
}

// Faults this machine produces for real, met by tolerant calls.
struct RealFaultCase {
  const char* name;
  // Runs before the file is bound, to put the folder into the state that the fault needs.
  std::function<void(RecordFileTest&)> setUp;
  std::string fileName;
  std::function<void(RecordFile&)> run;  // the operations, all tolerant
  int code;
};
// gtest finds this overload through the type's namespace and uses it to show the parameter in
// messages; without it a struct is printed as raw bytes.
void PrintTo(const RealFaultCase& c, std::ostream* os) {
  *os << c.name;
}

// Adds the case parameter to the plain fixture: gtest makes one test per value in the list below,
// each with its own folder.
class RecordFileRealFaultTest : public RecordFileTest,
                                public ::testing::WithParamInterface<RealFaultCase> {};

TEST_P(RecordFileRealFaultTest, ReportsTheCodeAndKeepsItUntilTaken) {
  const RealFaultCase& c = GetParam();
  c.setUp(*this);
  RecordFile file;
  BindFile(file, c.fileName);
  c.run(file);
  // The field is looked at first because LastIoError takes the code away. For a missing file the
  // three checks see 2, 2 and then 0.
  EXPECT_EQ(file.pendingError, c.code);
  EXPECT_EQ(LastIoError(file), c.code);
  EXPECT_EQ(LastIoError(file), 0);
}

constexpr auto kNothing = [](RecordFileTest&) {};
// Two whole records, bytes 0 to 3 and 4 to 7, and two bytes of a third. Each byte holds its own
// offset, so a value read tells where it came from.
constexpr auto kTenBytes = [](RecordFileTest& t) {
  t.folder.WriteFile("T.DAT", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
};
constexpr auto kSubFolder = [](RecordFileTest& t) {
  fs::create_directory(t.folder.Path() / "sub");
};
// Shared by the tables of real and of planned faults. The call is tolerant so that the code stays
// in the file for the test body to take.
constexpr auto kOpenTolerant = [](RecordFile& f) { OpenRecords(f, kSize, IoCheck::kTolerant); };
constexpr auto kCreateTolerant = [](RecordFile& f) { CreateRecords(f, kSize, IoCheck::kTolerant); };

// Code 2 means that only the last part of the name is missing, 3 that the way to it is missing or
// is no folder. POSIX reports a missing file and a missing folder with the same ENOENT, so that
// error alone cannot tell 2 from 3. Opening a folder must give 5, although POSIX allows a folder
// to be opened for reading. Codes stand as numbers, which also pins their values.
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
                        // Steps that should succeed are strict, so a surprise there throws and
                        // fails the case at once. The two reads take bytes 0 to 7.
                        OpenRecords(f, kSize);
                        Record record{};
                        ReadRecord(f, record);
                        ReadRecord(f, record);
                        // Two bytes remain: not at the end, but not a whole record either.
                        EXPECT_FALSE(AtEnd(f));
                        ReadRecord(f, record, IoCheck::kTolerant);
                        // The read fails with 100, yet the two bytes that were there, 8 and 9,
                        // have reached the buffer.
                        EXPECT_EQ(record[0], 8);
                        EXPECT_EQ(record[1], 9);
                        // After the failed read the file counts as ended, so a loop that reads
                        // until AtEnd stops. The call must also leave the pending 100 alone, since
                        // the test body checks for it afterwards.
                        EXPECT_TRUE(AtEnd(f, IoCheck::kTolerant));
                      },
                      100},
        RealFaultCase{"ReadAfterSeekPastTheEnd", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        OpenRecords(f, kSize);
                        // Record 7 would start at byte 28 of a ten-byte file. Seeking there is no
                        // fault in itself; the read that follows is the one to give 100.
                        SeekRecord(f, 7);
                        EXPECT_EQ(f.pendingError, 0);  // the place is accepted
                        EXPECT_TRUE(AtEnd(f));
                        Record record{};
                        ReadRecord(f, record, IoCheck::kTolerant);
                      },
                      100},
        RealFaultCase{"SeekBeforeTheFirstRecord", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        OpenRecords(f, kSize);
                        // Unlike a place past the end, a negative one is refused by the seek
                        // itself, with the code of a read past the end.
                        SeekRecord(f, -1, IoCheck::kTolerant);
                      },
                      100},
        RealFaultCase{"CloseOfAClosedFile", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        OpenRecords(f, kSize);
                        CloseRecords(f);
                        // The first close succeeded, so this one finds nothing open. Closing twice
                        // is a fault with its own code, not a call that does nothing.
                        CloseRecords(f, IoCheck::kTolerant);
                      },
                      103},
        RealFaultCase{"ReadOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        Record record{};
                        ReadRecord(f, record, IoCheck::kTolerant);
                      },
                      103},
        RealFaultCase{"WriteOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) { WriteRecord(f, R(0, 0, 0, 0), IoCheck::kTolerant); },
                      103},
        RealFaultCase{"SeekAndAtEndOfAFileNeverOpened", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        SeekRecord(f, 0, IoCheck::kTolerant);
                        // AtEnd answers true for a file that was never opened, so a loop that runs
                        // until the end is not entered.
                        EXPECT_TRUE(AtEnd(f, IoCheck::kTolerant));
                      },
                      103},
        RealFaultCase{"CodeStaysPendingUntilTaken", kTenBytes, "T.DAT",
                      [](RecordFile& f) {
                        CloseRecords(f, IoCheck::kTolerant);
                        // Looking at the field twice shows that reading it does not clear it; the
                        // test body then takes the code through LastIoError.
                        EXPECT_EQ(f.pendingError, 103);
                        EXPECT_EQ(f.pendingError, 103);
                      },
                      103}),
    CaseName());

// Too many open files: a child process, whose limit of descriptors is what it already holds.
TEST_F(RecordFileTest, NoFreeHandleGives4) {
  Write("T.DAT", {1, 2, 3, 4});
  // The lambda runs in the child that EXPECT_EXIT makes, because a lowered limit would stay with
  // the whole process and upset the tests that follow.
  const auto openWithNoFreeHandle = [] {
    RecordFile file;
    BindFile(file, "T.DAT");
    // A first open warms the sanitizers' caches, which need handles of their own.
    OpenRecords(file, kSize);
    CloseRecords(file);
    // dup returns the lowest free descriptor, and the limit is one above the highest descriptor
    // allowed. With 0 to 4 in use, dup gives 5, and a limit of 5 allows just 0 to 4, which are all
    // taken, so the next open must fail.
    const int lowest = ::dup(0);
    ::close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    OpenRecords(file, kSize, IoCheck::kTolerant);
    // Carries the code out as the exit status. _Exit leaves at once, with no destructors or exit
    // handlers, which might need a descriptor themselves.
    std::_Exit(LastIoError(file));
  };
  EXPECT_EXIT(openWithNoFreeHandle(), ::testing::ExitedWithCode(4), "");
}

// Faults this machine cannot produce (root passes every permission; there is no diskette),
// met through the seam.
struct SeamCase {
  const char* name;
  Call call;
  // The errno value with which the planned call fails.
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
  BindFile(file, "T.DAT");
  // The open comes before the fault is planned, so that the planned error meets the operation
  // under test and not a system call made by the open itself.
  if (c.opened) OpenRecords(file, kSize);
  calls.FailNext(c.call, c.error);
  c.run(file);
  EXPECT_EQ(LastIoError(file), c.code);
  // Keeps a case from passing when its system call was never made through the seam and the code
  // came from somewhere else.
  EXPECT_GT(calls.Count(c.call), 0);
}

constexpr auto kReadTolerant = [](RecordFile& f) {
  Record record{};
  ReadRecord(f, record, IoCheck::kTolerant);
};
// The seam test opens the file for reading, yet its write cases expect the code of the planned
// error and not kFileNotOpen. So the write has to reach the system call; refusing it earlier, from
// the way the file was opened, would break those cases.
constexpr auto kWriteTolerant = [](RecordFile& f) {
  WriteRecord(f, R(1, 1, 1, 1), IoCheck::kTolerant);
};

// The error decides the code more than the call does: EIO gives 162 on open, read, write, status
// and close alike, and EROFS gives 150 on open and on write. EACCES and EPERM share 5, ENXIO and
// ENOMEDIUM share 152. ENFILE, the limit of the whole system, gives the same 4 as the process's
// own limit in the test above.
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
                 [](RecordFile& f) { AtEnd(f, IoCheck::kTolerant); }, 162},
        SeamCase{"DriveFailsOnClose", Call::kClose, EIO, true,
                 [](RecordFile& f) {
                   CloseRecords(f, IoCheck::kTolerant);
                   EXPECT_FALSE(f.IsOpen());  // closed even so
                 },
                 162}),
    CaseName());

// Writes half of what it is given, then finds the disk full.
class FillingDisk : public SystemCalls {
 public:
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    // errno has to be set along with the -1, because that is how a system call tells its reason.
    if (full_) {
      errno = ENOSPC;
      return -1;
    }
    full_ = true;
    // A short count is no error to the system: for a record of four bytes this stores two and
    // returns 2, and it is up to the caller to notice. If the caller tries again for the rest, it
    // meets ENOSPC.
    return SystemCalls::Write(fd, buffer, count / 2);
  }

 private:
  // Never goes back to false, so the disk stays full for as long as the object lives and each use
  // needs a new one.
  bool full_ = false;
};

TEST_F(RecordFileTest, WriteThatStoresPartOfTheRecordGives101) {
  FillingDisk calls;
  RecordFile file(calls);
  BindFile(file, "T.DAT");
  CreateRecords(file, kSize);
  WriteRecord(file, R(1, 2, 3, 4), IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kDiskWriteError);
  CloseRecords(file);
  // CreateRecords writes straight into the named file, so the half record that was stored stays
  // there. The replacing tests below expect the opposite.
  EXPECT_EQ(Read("T.DAT"), (Bytes{1, 2}));
}

TEST(RuntimeErrorReportTest, WritesThreeDigitsAndUppercaseHexLocation) {
  // Short values are padded with zeros, the code to three digits and each half of the location to
  // four, and the line ends with a carriage return and a line feed.
  EXPECT_EQ(RuntimeErrorReport(2, 0x0001, 0x0010), "Runtime error 002 at 0001:0010.\r\n");
  EXPECT_EQ(RuntimeErrorReport(162, 0xBEEF, 0x00AB), "Runtime error 162 at BEEF:00AB.\r\n");
}

struct StrictCase {
  const char* name;
  // Gets the system calls as well as the file, so that a case can open the file first and plan its
  // fault afterwards.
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
  BindFile(file, "T.DAT");
  const ProgramEnd end = EndOf([&] { c.run(file, calls); });
  EXPECT_EQ(end.status, c.code);
  // Room for three digits and the terminating zero, which is enough for codes up to 999.
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", c.code);
  // regex_match has to cover the whole report, so text before or after it fails too. The location
  // is checked for its form only, four uppercase hexadecimal digits on each side, and its value is
  // left open.
  EXPECT_TRUE(std::regex_match(end.report, std::regex(std::string("Runtime error ") + digits +
                                                      " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << end.report;
}

// No operation here names an IoCheck, so the table also shows that strict is the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileStrictTest,
    ::testing::Values(StrictCase{"MissingFile",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   // Binds anew over the T.DAT that the test body has bound, so
                                   // this name is the one opened.
                                   BindFile(f, "NADA.DAT");
                                   OpenRecords(f, kSize);
                                 },
                                 2},
                      StrictCase{"MissingFolder",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   BindFile(f, "nada/NADA.DAT");
                                   CreateRecords(f, kSize);
                                 },
                                 3},
                      StrictCase{"ReadPastTheEnd",
                                 [](RecordFile& f, FailingSystemCalls&) {
                                   OpenRecords(f, kSize);
                                   // T.DAT holds one record, so record 1 is exactly the end: the
                                   // strict seek passes and the read is what ends the program.
                                   SeekRecord(f, 1);
                                   Record record{};
                                   ReadRecord(f, record);
                                 },
                                 100},
                      StrictCase{"CloseOfAClosedFile",
                                 [](RecordFile& f, FailingSystemCalls&) { CloseRecords(f); }, 103},
                      StrictCase{"WriteProtectedDisk",
                                 [](RecordFile& f, FailingSystemCalls& calls) {
                                   OpenRecords(f, kSize);
                                   calls.FailNext(Call::kWrite, EROFS);
                                   WriteRecord(f, R(0, 0, 0, 0));
                                 },
                                 150},
                      StrictCase{"DriveFailsOnStatus",
                                 [](RecordFile& f, FailingSystemCalls& calls) {
                                   OpenRecords(f, kSize);
                                   calls.FailNext(Call::kFileStatus, EIO);
                                   AtEnd(f);
                                 },
                                 162}),
    CaseName());

TEST_F(RecordFileTest, TolerantFailureDoesNotEndTheProgram) {
  RecordFile file;
  BindFile(file, "NADA.DAT");
  EXPECT_NO_THROW(OpenRecords(file, kSize, IoCheck::kTolerant));
  EXPECT_NE(LastIoError(file), 0);
  // The open failed, so there is nothing to close and this call fails as well. LastIoError has
  // already taken the code of the open, so the code checked next belongs to the close.
  EXPECT_NO_THROW(CloseRecords(file, IoCheck::kTolerant));
  EXPECT_EQ(LastIoError(file), io_error::kFileNotOpen);
}

TEST_F(RecordFileTest, ReplacingWritesANewFileThatTheCloseMovesIntoPlace) {
  Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
  // Modes that a usual umask would strip from a new file.
  fs::permissions(folder.Path() / "VARIAS.DAT", fs::perms(0662));
  // With this mask a file created with mode 0662 would come out as 0640, so finding 0662 after the
  // close shows that the old mode was put on the new file separately. The mask belongs to the
  // whole process and is therefore restored right after ReplaceRecords.
  const mode_t previousMask = ::umask(022);
  RecordFile file;
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  ::umask(previousMask);
  WriteRecord(file, R(7, 7, 7, 7));
  // Until the close the old file stands whole.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  CloseRecords(file);
  EXPECT_EQ(LastIoError(file), 0);
  // Only the record written changes: the one past it is the old file's still.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  EXPECT_EQ(fs::status(folder.Path() / "VARIAS.DAT").permissions(), fs::perms(0662));
  // The new file must have become VARIAS.DAT, with nothing left under its own name.
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, ReplacingAFileThatDoesNotExistCreatesIt) {
  RecordFile file;
  BindFile(file, "NUEVO.DAT");
  // A missing old file is no fault here, as it is for OpenRecords. There are no old bytes to keep,
  // so the result is just the record written.
  ReplaceRecords(file, kSize);
  WriteRecord(file, R(3, 3, 3, 3));
  CloseRecords(file);
  EXPECT_EQ(Read("NUEVO.DAT"), (Bytes{3, 3, 3, 3}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"NUEVO.DAT"});
}

struct ReplaceFaultCase {
  const char* name;
  Call call;
  int error;
  // Chooses when the fault is planned: before WriteRecord, or after it has succeeded and before
  // CloseRecords.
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
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  // Planned only after ReplaceRecords, which writes too when it copies the old file and would
  // otherwise meet a kWrite fault itself.
  if (c.atWrite) calls.FailNext(c.call, c.error);
  WriteRecord(file, R(7, 7, 7, 7), IoCheck::kTolerant);
  // When the write fails, no close follows, yet the checks below want the file closed and the new
  // file gone: the failed write must give up the replacement itself. For the other cases the write
  // has to succeed first, and the fault then meets the close.
  if (!c.atWrite) {
    ASSERT_EQ(LastIoError(file), 0);
    calls.FailNext(c.call, c.error);
    CloseRecords(file, IoCheck::kTolerant);
  }
  EXPECT_EQ(LastIoError(file), c.code);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// Sync, close and rename are all met inside CloseRecords. A failure at any of them must come out
// as an error with the old file untouched, even though the record itself was written without
// trouble.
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
  // The table of planned faults expects 5 when OpenRecords meets EACCES or EPERM; a replacement
  // reports all three errors as kWriteProtected. File and calls are made anew each time, so
  // nothing carries over between errors.
  for (const int error : {EACCES, EPERM, EROFS}) {
    FailingSystemCalls calls;
    RecordFile file(calls);
    BindFile(file, "VARIAS.DAT");
    calls.FailNext(Call::kOpen, error);
    ReplaceRecords(file, kSize, IoCheck::kTolerant);
    EXPECT_EQ(LastIoError(file), io_error::kWriteProtected) << error;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  }
}

TEST_F(RecordFileTest, ReplacingInAMissingFolderGives3) {
  RecordFile file;
  BindFile(file, "nada/VARIAS.DAT");
  // Replacing makes a missing file but not a missing folder.
  ReplaceRecords(file, kSize, IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kPathNotFound);
}

// A folder that takes no new files, while its files can still be written.
class RefusingNewFiles : public SystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    // Refuses only to make a file that is not there yet; an existing one opens even with O_CREAT
    // among the flags. Taking write permission from the folder would not do the same, as root is
    // not held back by it.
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
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  // Never emptied nor cut: the new record goes over the old bytes, and the rest stays.
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  // Here the record shows in the file at once, before the close, whereas a replacement through a
  // new file shows nothing until then.
  WriteRecord(file, R(7, 7, 7, 7));
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  CloseRecords(file);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});

  // With no old file either, the folder's refusal is the answer.
  BindFile(file, "NUEVO.DAT");
  // The same file object is used again after its close, and now there is no old file to fall back
  // on.
  ReplaceRecords(file, kSize, IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kWriteProtected);
}

// A folder that refuses new files, and a disk that then fails at one call of the save.
class RefusingNewFilesFailing : public testing::FailingSystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    if ((flags & O_CREAT) != 0 && !fs::exists(path)) {
      errno = EACCES;
      return -1;
    }
    // Goes on to FailingSystemCalls and not straight to SystemCalls, so that failures planned for
    // an open would still take effect.
    return FailingSystemCalls::Open(path, flags, mode);
  }
};

TEST_F(RecordFileTest, AFailureWritingInPlaceNeverEmptiesTheFile) {
  for (const Call call : {Call::kWrite, Call::kSync}) {
    Write("VARIAS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
    RefusingNewFilesFailing calls;
    RecordFile file(calls);
    BindFile(file, "VARIAS.DAT");
    ReplaceRecords(file, kSize);
    // A kWrite fault meets the write of the record; a kSync fault lets the write pass and meets
    // the close.
    calls.FailNext(call, EIO);
    WriteRecord(file, R(7, 7, 7, 7), IoCheck::kTolerant);
    // A failed write may have closed the file already, and closing it again would be a fault of
    // its own, with another code than the one checked next.
    if (file.IsOpen()) CloseRecords(file, IoCheck::kTolerant);
    EXPECT_EQ(LastIoError(file), io_error::kGeneralFailure);
    const Bytes left = Read("VARIAS.DAT");
    EXPECT_EQ(left.size(), 8u) << static_cast<int>(call);
    // Writing in place has no way back, so the first record may be old or new and is not compared.
    // Bytes 4 to 7 lie past the record and must be as they were.
    EXPECT_TRUE(std::equal(left.begin() + 4, left.end(), Bytes{2, 2, 2, 2}.begin()));
  }
}

TEST_F(RecordFileTest, ReplacingFollowsALinkToItsTargetAndKeepsTheLink) {
  fs::create_directory(folder.Path() / "real");
  Write("real/VARIAS.DAT", {1, 1, 1, 1});
  // The link is relative to the folder it stands in. Moving the new file over the link's own name
  // would destroy the link and leave the real file with its old content.
  fs::create_symlink("real/VARIAS.DAT", folder.Path() / "VARIAS.DAT");
  RecordFile file;
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  WriteRecord(file, R(7, 7, 7, 7));
  CloseRecords(file);
  EXPECT_EQ(LastIoError(file), 0);
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "VARIAS.DAT"));
  EXPECT_EQ(Read("real/VARIAS.DAT"), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"VARIAS.DAT", "real"}));
  // The new file stands beside the target, not beside the link, and Entries does not look into
  // real, so its absence there is checked by name.
  EXPECT_FALSE(Exists("real/VARIAS.DAT.new"));
}

TEST_F(RecordFileTest, AStaleNewFileOfOursIsReplaced) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  // Such as a save that was cut short leaves behind. Being a plain file it must not block the next
  // save, and its two bytes must not turn up in the result.
  Write("VARIAS.DAT.new", {9, 9});
  RecordFile file;
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  WriteRecord(file, R(7, 7, 7, 7));
  CloseRecords(file);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

// Whatever else stands at the new file's name is neither followed nor written, but reported.
TEST_F(RecordFileTest, SomethingElseInTheWayOfTheNewFileIsReportedAndNeverFollowed) {
  // Each entry puts something other than a plain file at the path it is given. Following the first
  // link would write into victim, and following the second would create a file called nowhere.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> plants = {
      {"a link to another file",
       [&](const fs::path& at) { fs::create_symlink(folder.Path() / "victim", at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const auto& [what, plant] : plants) {
    Write("VARIAS.DAT", {1, 1, 1, 1});
    Write("victim", {5, 5, 5, 5, 5, 5});
    // A known mode, so that the check further down also notices if the old file's mode were put on
    // victim through the link.
    fs::permissions(folder.Path() / "victim", fs::perms(0600));
    plant(folder.Path() / "VARIAS.DAT.new");
    RecordFile file;
    BindFile(file, "VARIAS.DAT");
    ReplaceRecords(file, kSize, IoCheck::kTolerant);
    EXPECT_EQ(LastIoError(file), io_error::kAccessDenied) << what;
    // The reason is still there after LastIoError has taken the code, and it names the file that
    // stands in the way.
    EXPECT_NE(LastIoReason(file).find("VARIAS.DAT.new is in the way"), std::string::npos)
        << what << ": " << LastIoReason(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1})) << what;
    EXPECT_EQ(Read("victim"), (Bytes{5, 5, 5, 5, 5, 5})) << what;
    EXPECT_EQ(fs::status(folder.Path() / "victim").permissions(), fs::perms(0600)) << what;
    // Clears the name for the next plant, which could not be made over an existing one. remove_all
    // takes away a link itself, not what it points to.
    fs::remove_all(folder.Path() / "VARIAS.DAT.new");
  }
}

// Calls that end the process, as a kill would, at the n-th call of the save.
class DyingAt : public SystemCalls {
 public:
  // n counts from 0: with 0 the very first call ends the process.
  DyingAt(int n, bool folderRefuses) : n_(n), folderRefuses_(folderRefuses) {}
  int Open(const char* p, int f, mode_t m) override {
    Die();
    // Refuses every open with O_CREAT, whether or not the file exists, which drives the save to
    // write in place.
    if (folderRefuses_ && (f & O_CREAT) != 0) {
      errno = EACCES;
      return -1;
    }
    return SystemCalls::Open(p, f, m);
  }
  ssize_t Read(int fd, void* b, std::size_t c) override {
    // The comma makes Die run first, so the call at which the process ends is not carried out: the
    // disk is as the n calls before it left it.
    return Die(), SystemCalls::Read(fd, b, c);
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

 private:
  void Die() {
    // With n = 2 the calls see 2, 1 and 0, and the third one ends the process. _Exit runs no
    // destructors, so the RecordFile gets no chance to tidy up, just as with a kill. Status 9 lets
    // the parent tell this from a save that ran to its end.
    if (n_-- == 0) std::_Exit(9);
  }
  int n_;
  bool folderRefuses_;
};

// The old file, with the record written over its first.
Bytes WithFirstRecord(Bytes bytes, const Record& record) {
  // The copy starts at byte 0 and does not grow the vector, so bytes must hold at least one
  // record.
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

// A save killed at any of its system calls leaves the old file or the old file with the new
// record, every byte past the record kept: of one record, one byte longer, and longer than
// the pieces it is copied in.
TEST_F(RecordFileTest, ASaveKilledAtAnyCallLeavesTheOldFileOrTheNewRecordInIt) {
  Bytes longer(40000);
  // Byte i is i * 7 + 1 cut to eight bits: 1, 8, 15 and so on, repeating only after 256 bytes.
  // Neighbours differ, so lost or misplaced bytes show in the comparison.
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i * 7 + 1);
  const Bytes olds[] = {{1, 1, 1, 1}, {1, 1, 1, 1, 5}, longer};
  const Record written = R(7, 7, 7, 7);
  for (const Bytes& old : olds) {
    for (const bool folderRefuses : {false, true}) {
      SCOPED_TRACE(std::to_string(old.size()) + " bytes" + (folderRefuses ? ", in place" : ""));
      const Bytes saved = WithFirstRecord(old, written);
      bool finished = false;
      // Each round lets the save get one call further, until a child outlives its n and finishes.
      // The bound of 100 keeps a save that never finishes from looping for ever; the check after
      // the loop then fails.
      for (int n = 0; !finished && n < 100; ++n) {
        // Written afresh each round, as the child before may have put the new record in place.
        Write("VARIAS.DAT", old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          // The child leaves through _Exit on every path here, so it never returns into gtest to
          // run the remaining tests a second time.
          DyingAt calls(n, folderRefuses);
          RecordFile file(calls);
          BindFile(file, "VARIAS.DAT");
          ReplaceRecords(file, kSize, IoCheck::kTolerant);
          WriteRecord(file, written, IoCheck::kTolerant);
          CloseRecords(file, IoCheck::kTolerant);
          // Status 0 or 1, both distinct from the 9 of DyingAt, so a save that failed is not taken
          // for one that was ended.
          std::_Exit(LastIoError(file) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal, such as a crash, has no exit status to read, so the test
        // stops here.
        ASSERT_TRUE(WIFEXITED(status));
        finished = WEXITSTATUS(status) != 9;
        const Bytes left = Read("VARIAS.DAT");
        EXPECT_TRUE(left == old || left == saved) << "killed at call " << n;
        if (finished) {
          // The run that was not ended must have succeeded, and then only the new content will do:
          // the old file is no longer an allowed outcome.
          EXPECT_EQ(WEXITSTATUS(status), 0);
          EXPECT_TRUE(left == saved);
        }
        // A child ended midway may leave the new file behind. Removing it starts each round from
        // the same folder; if there is none, remove just returns false.
        fs::remove(folder.Path() / "VARIAS.DAT.new");
      }
      EXPECT_TRUE(finished);
    }
  }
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
    BindFile(file, "VARIAS.DAT");
    // Planned before ReplaceRecords, so kRead and kWrite meet the copying of the old file. No
    // record has been written yet, and the replace itself has to report the fault.
    calls.FailNext(c.call, c.error);
    ReplaceRecords(file, kSize, IoCheck::kTolerant);
    EXPECT_EQ(LastIoError(file), c.code);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read("VARIAS.DAT"), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
  }
  // A disk that takes part of the copy, then no more.
  Write("VARIAS.DAT", old);
  FillingDisk filling;
  RecordFile file(filling);
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize, IoCheck::kTolerant);
  EXPECT_EQ(LastIoError(file), io_error::kDiskWriteError);
  EXPECT_EQ(Read("VARIAS.DAT"), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, StrictFailureWhileReplacingLeavesNoNewFileBehind) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  FailingSystemCalls calls;
  // calls stands outside the body and so outlives the file, which unwinding destroys before EndOf
  // returns. The folder is therefore looked at when the file object is already gone.
  const ProgramEnd end = EndOf([&] {
    RecordFile file(calls);
    BindFile(file, "VARIAS.DAT");
    ReplaceRecords(file, kSize);
    WriteRecord(file, R(7, 7, 7, 7));
    calls.FailNext(Call::kSync, EIO);
    CloseRecords(file);
  });
  EXPECT_EQ(end.status, io_error::kGeneralFailure);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"VARIAS.DAT"});
}

TEST_F(RecordFileTest, RebindingWhileReplacingDropsTheNewFile) {
  Write("VARIAS.DAT", {1, 1, 1, 1});
  Write("OTRO.DAT", {2, 2, 2, 2});
  RecordFile file;
  BindFile(file, "VARIAS.DAT");
  ReplaceRecords(file, kSize);
  WriteRecord(file, R(7, 7, 7, 7));
  // Binding another name while a replacement is under way abandons it: the 7s written must not
  // reach VARIAS.DAT, neither now nor when OTRO.DAT is closed.
  BindFile(file, "OTRO.DAT");
  OpenRecords(file, kSize);
  CloseRecords(file);
  EXPECT_EQ(Read("VARIAS.DAT"), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Read("OTRO.DAT"), (Bytes{2, 2, 2, 2}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"OTRO.DAT", "VARIAS.DAT"}));
}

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
    // Fills file i with the value i, so the first byte read tells which of the files was opened.
    Write(c.files[i], Bytes(kSize, static_cast<uint8_t>(i)));
  }
  RecordFile file;
  BindFile(file, c.bound);
  OpenRecords(file, kSize, IoCheck::kTolerant);
  // Returns early, since with no file open there is no record to read.
  if (c.found < 0) {
    EXPECT_EQ(LastIoError(file), io_error::kFileNotFound);
    return;
  }
  ASSERT_EQ(LastIoError(file), 0);
  Record record{};
  ReadRecord(file, record);
  EXPECT_EQ(record[0], c.found);
}

// An exact name wins even when another file matches without regard to case. Two inexact matches
// count as none, so the outcome does not hang on the order in which the folder lists them. Both of
// those cases need a file system that tells upper from lower case, or the two names would be one
// file.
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
  BindFile(file, name);
  // This strict call succeeds, so the cut from 100 characters to 79 is made silently, and the file
  // appears under the shortened name.
  CreateRecords(file, kSize);
  CloseRecords(file);
  EXPECT_EQ(Entries(), std::vector<std::string>{std::string(79, 'n')});
}

}  // namespace
}  // namespace lector
