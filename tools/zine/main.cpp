// zine: the toolbox for making issues.
#include <iostream>
#include <string_view>
#include <vector>

#include "build_command.h"
#include "usage.h"

int main(int argc, char** argv) {
  using lector::zine::kUsage;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view command = args.front();
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  if (command == "build") return lector::zine::RunBuild(rest);
  std::cerr << "zine: unknown command " << command << "\n" << kUsage;
  return 2;
}
