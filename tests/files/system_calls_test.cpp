#include "files/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;

// Each call that a signal can interrupt, made on a file of its own that it succeeds on.
struct InterruptibleCall {
  const char* name;
  std::function<long(SystemCalls&, const std::string& path, int fd)> make;
};

const InterruptibleCall kCalls[] = {
    {"open",
     [](SystemCalls& c, const std::string& p, int) {
       const int fd = c.Open(p.c_str(), O_RDONLY, 0);
       if (fd >= 0) ::close(fd);
       return long{fd};
     }},
    {"read",
     [](SystemCalls& c, const std::string&, int fd) {
       char byte;
       return long{c.Read(fd, &byte, 1)};
     }},
    {"write", [](SystemCalls& c, const std::string&, int fd) { return long{c.Write(fd, "x", 1)}; }},
    {"sync", [](SystemCalls& c, const std::string&, int fd) { return long{c.Sync(fd)}; }},
    {"seek", [](SystemCalls& c, const std::string&, int fd) { return long{c.Seek(fd, 1)}; }},
    {"rename", [](SystemCalls& c, const std::string& p,
                  int) { return long{c.Rename(p.c_str(), (p + ".moved").c_str())}; }},
    {"unlink", [](SystemCalls& c, const std::string& p, int) { return long{c.Unlink(p.c_str())}; }},
};

class SystemCallsTest : public ::testing::Test {
 protected:
  // The call on a fresh file of one byte, with `interruptions` tries interrupted first; what
  // it returned, with errno kept.
  long Make(const InterruptibleCall& call, int interruptions) {
    const std::string path = (folder.Path() / "file").string();
    fs::remove(path + ".moved");
    folder.WriteFile("file", {'a'});
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    InterruptCalls(interruptions);
    const long result = call.make(calls, path, fd);
    const int error = errno;
    left = InterruptCalls(0);
    ::close(fd);
    errno = error;
    return result;
  }

  testing::TempFolder folder;
  SystemCalls calls;
  int left = 0;  // interruptions that no try took
};

TEST_F(SystemCallsTest, AnInterruptedCallIsMadeAgainButNotForEver) {
  for (const InterruptibleCall& call : kCalls) {
    SCOPED_TRACE(call.name);
    EXPECT_GE(Make(call, 1), 0) << "one interruption is no failure";
    EXPECT_EQ(left, 0);
    EXPECT_GE(Make(call, kMostInterruptedTries - 1), 0);
    // A stream of signals: the call gives up, and says why.
    errno = 0;
    EXPECT_EQ(Make(call, kMostInterruptedTries + 50), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(left, 50) << "as many tries as the bound, no more";
  }
}

// The descriptor is gone all the same: a close made again could close another file's.
TEST_F(SystemCallsTest, AnInterruptedCloseIsDone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  InterruptCalls(1);
  EXPECT_EQ(calls.Close(fds[0]), 0);
  EXPECT_EQ(InterruptCalls(0), 0);
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "released";
  ::close(fds[1]);
}

TEST_F(SystemCallsTest, AfterASignalThatEndsTheRunAnInterruptedCallFailsAtOnce) {
  for (const InterruptibleCall& call : kCalls) {
    SCOPED_TRACE(call.name);
    NoteEndingSignal(SIGTERM);
    NoteEndingSignal(SIGHUP);
    EXPECT_EQ(EndingSignal(), SIGTERM) << "the first is kept";
    errno = 0;
    EXPECT_EQ(Make(call, 10), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(left, 9) << "one try";
    // An ending signal changes nothing for a call that nothing interrupts.
    EXPECT_GE(Make(call, 0), 0);
    ForgetEndingSignal();
    EXPECT_EQ(EndingSignal(), 0);
    EXPECT_GE(Make(call, 10), 0) << "forgotten, the tries go on again";
  }
}

}  // namespace
}  // namespace lector
