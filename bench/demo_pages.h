// The demo issue and its page texts, for the benchmarks that set the reader beside less.
#pragma once

#include <string>

#include "data/issue_writer.h"

namespace lector {

// examples/demo/demo.txt, compiled.
Issue DemoIssue();
// The page texts as a text file: 21 lines a page, trailing blanks dropped, in UTF-8.
std::string PageText(const Issue& issue);

}  // namespace lector
