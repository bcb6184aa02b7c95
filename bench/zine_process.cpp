#include "zine_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lector {

long RunZine(std::vector<std::string> args, int status) {
  std::vector<char*> argv;
  args.insert(args.begin(), "zine");
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child's peak counts what it shares of this process until its exec: hand back to the
  // system what the benchmarks before have freed.
  ::malloc_trim(0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(LECTOR_ZINE_PATH, argv.data());
    ::_exit(127);
  }
  int got = 0;
  rusage usage{};
  ::wait4(child, &got, 0, &usage);
  if (!WIFEXITED(got) || WEXITSTATUS(got) != status) return -1;
  return usage.ru_maxrss;
}

}  // namespace lector
