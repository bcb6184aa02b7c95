/*
 * Builds the demo issue from its source text at run time, and flattens an issue's pages into plain
 * lines of text.
 */
#include "demo_pages.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "console/cp437.h"
#include "data/issue_source.h"

namespace lector {

Issue DemoIssue() {
  // Two steps up from this source file's own path, as the compiler was given it, then down into
  // examples.
  const auto source = std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" /
                      "demo" / "demo.txt";
  std::ifstream in(source);
  std::stringstream text;
  text << in.rdbuf();
  CompiledIssue compiled = CompileIssueSource(text.str());
  if (!compiled.Ok())
    throw std::runtime_error("the demo issue does not compile: " + source.string());
  return compiled.issue;
}

std::string PageText(const Issue& issue) {
  std::string text;
  for (const PageRecord& page : issue.pages) {
    for (const Str74& line : page.lines) {
      // Trimmed while a character is still one byte; a line of blanks alone stays as an empty
      // line.
      std::string_view chars(reinterpret_cast<const char*>(line.chars.data()), line.chars.size());
      while (!chars.empty() && (chars.back() == ' ' || chars.back() == '\0'))
        chars.remove_suffix(1);
      text += Cp437ToUtf8(chars);
      text += '\n';
    }
  }
  return text;
}

}  // namespace lector
