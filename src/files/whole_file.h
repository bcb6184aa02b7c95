// Files read and written whole, with every short or interrupted call carried on and the reason
// of a failure kept (an ofstream loses it): the one loop beneath the issue writer and zine.
#pragma once

#include <string>
#include <string_view>

namespace lector {

// Each returns 0, or the errno of the first failure.
int WriteAll(int fd, std::string_view bytes);
int ReadAll(int fd, std::string& bytes);

// Opens the file with `flags` (O_WRONLY | O_CREAT and any of O_TRUNC, O_EXCL, O_NOFOLLOW), writes
// it whole, flushes it to the disk where `sync` is set, and closes it: 0 or the errno.
int WriteFile(const char* path, int flags, std::string_view bytes, bool sync);
int ReadFile(const char* path, std::string& bytes);

}  // namespace lector
