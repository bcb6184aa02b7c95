// The reader as in reader_fuzz, while system calls fail as a fifth piece of the input plans:
// four bytes a plan, for which call, with which error, after how many calls succeed and how
// many times. The save of the bookmark must still leave VARIAS.DAT whole: old, or old with the
// new bookmark.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "fuzz/reader_run.h"
#include "support/failing_system_calls.h"

namespace {

using lector::testing::Call;

// What disks, folders and kernels answer.
constexpr int kErrors[] = {EIO,          ENOSPC, EDQUOT,    EROFS,   EACCES,  EPERM,
                           ENOENT,       EEXIST, EISDIR,    ENOTDIR, EMFILE,  ENFILE,
                           EINTR,        EAGAIN, EBADF,     EXDEV,   ELOOP,   EBUSY,
                           ENAMETOOLONG, EFBIG,  ENOMEDIUM, ENXIO,   ETXTBSY, 4321};
constexpr int kCalls = static_cast<int>(Call::kUnlink) + 1;
constexpr std::size_t kMostPlans = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const lector::fuzz::IssueFolder folder;
  const auto pieces = lector::fuzz::Pieces(data, size, 5);
  lector::testing::FailingSystemCalls calls;
  bool unlinkFails = false;
  const std::string_view plans = pieces[4];
  for (std::size_t at = 0; at + 4 <= plans.size() && at / 4 < kMostPlans; at += 4) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(plans[at + k]); };
    const auto call = static_cast<Call>(byte(0) % kCalls);
    const int error = kErrors[byte(1) % std::size(kErrors)];
    const int after = byte(2) % 32;
    // The top bit: every call from then on.
    const int times = (byte(3) & 0x80) ? -1 : 1 + byte(3) % 8;
    calls.FailNext(call, error, times, after);
    unlinkFails = unlinkFails || call == Call::kUnlink;
  }
  lector::fuzz::RunReaderAndCheck(folder, lector::fuzz::ReaderInputFrom(pieces), calls,
                                  unlinkFails);
  return 0;
}
