// Archives and diskette images: any bytes open as one, or fail with a reason, never a crash,
// a hang or a flood of memory; no path listed leads outside, and a read gives exactly the files
// asked for. Seeds: make_corpus.sh (a zip, an LZH archive, a tar.gz and a small FAT12 image).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/packed_issue.h"
#include "files/packed_files.h"
#include "fuzz/fuzz_support.h"

namespace {

// The files read of one input: enough for an issue and a few more.
constexpr std::size_t kMostFilesRead = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("packed", MFD_CLOEXEC);
  if (fd < 0) lector::fuzz::Fail("memfd_create");
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) lector::fuzz::Fail("write to the memfd");
    done += static_cast<std::size_t>(wrote);
  }
  try {
    const auto packed = lector::OpenPackedDescriptor(fd, "fuzz");
    std::vector<std::string> paths;
    for (const lector::PackedFile& file : packed->Files()) {
      lector::fuzz::Check(!file.path.empty() && lector::InnerPath(file.path) == file.path,
                          "a listed path stays inside");
      if (paths.size() < kMostFilesRead) paths.push_back(file.path);
    }
    lector::IssueFoldersInside(*packed);
    const auto read = packed->Read(paths);
    lector::fuzz::Check(read.size() == paths.size(), "every file asked for is read");
    for (const auto& [path, bytes] : read) {
      lector::fuzz::Check(bytes.size() <= lector::kMostUnpackedBytes, "no file past the limit");
    }
  } catch (const lector::PackedError&) {
  }
  return 0;
}
