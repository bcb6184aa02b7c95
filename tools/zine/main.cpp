// zine: the toolbox for making and keeping issues.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "build_command.h"
#include "check_command.h"
#include "cli_text.h"
#include "command.h"
#include "export_text_command.h"
#include "files/shown_name.h"
#include "new_command.h"
#include "preview_command.h"
#include "search_command.h"
#include "shelf_command.h"
#include "unpack_command.h"
#ifdef LECTOR_ZINE_PICTURES
#include "export_html_command.h"
#include "export_web_command.h"
#include "shot_command.h"
#endif

namespace {

constexpr const char* kVersion = "zine " LECTOR_VERSION;

// CLI11's help with the descriptions wrapped to the terminal, beside a name column that
// narrows on a narrow terminal.
class WrappingFormatter : public CLI::Formatter {
 public:
  explicit WrappingFormatter(int width) : width_(width) {
    column_width(static_cast<std::size_t>(std::min(30, width * 3 / 8)));
  }

  std::string make_description(const CLI::App* app) const override {
    return lector::zine::Wrapped(CLI::Formatter::make_description(app), width_ - indent_);
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Beside(CLI::Formatter::make_option_desc(option));
  }
  // An option group is shown indented by two.
  std::string make_expanded(const CLI::App* command) const override {
    indent_ += 2;
    std::string text = CLI::Formatter::make_expanded(command);
    indent_ -= 2;
    return text;
  }
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             Beside(command->get_description()), get_column_width());
    return out.str();
  }

 private:
  // Text for the column right of the names.
  std::string Beside(const std::string& text) const {
    return lector::zine::Wrapped(text, width_ - indent_ - static_cast<int>(get_column_width()));
  }

  int width_;
  mutable int indent_ = 0;
};

// The innermost command that the arguments reached.
const CLI::App* Innermost(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) return Innermost(*command);
  return &app;
}

// "zine export text".
std::string CommandName(const CLI::App& command) {
  if (command.get_parent() == nullptr) return "zine";
  return CommandName(*command.get_parent()) + " " + command.get_name();
}

// CLI11 says "not expected" both of an unknown option and of one argument too many.
std::string UsageError(const CLI::App& command, const CLI::ParseError& error) {
  const std::vector<std::string> extras = command.remaining();
  for (const std::string& extra : extras) {
    if (extra.size() > 1 && extra.front() == '-') return "unknown option " + extra;
  }
  if (extras.empty()) return error.what();
  if (command.get_require_subcommand_min() > 0) return "unknown command " + extras.front();
  return "too many arguments";
}

// Where a command goes on the command line: under zine, or under `zine export`.
enum class Under { kZine, kExport };

// zine's commands in the order that --help lists them; the pictures where the build has them.
struct Registration {
  Under under;
  lector::zine::AddCommand add;
};
constexpr Registration kCommands[] = {
    {Under::kZine, lector::zine::AddNewCommand},
    {Under::kZine, lector::zine::AddBuildCommand},
    {Under::kZine, lector::zine::AddPreviewCommand},
    {Under::kZine, lector::zine::AddCheckCommand},
    {Under::kZine, lector::zine::AddUnpackCommand},
    {Under::kZine, lector::zine::AddSearchCommand},
    {Under::kZine, lector::zine::AddShelfCommand},
    {Under::kExport, lector::zine::AddExportTextCommand},
#ifdef LECTOR_ZINE_PICTURES
    {Under::kExport, lector::zine::AddExportHtmlCommand},
    {Under::kExport, lector::zine::AddExportWebCommand},
    {Under::kZine, lector::zine::AddShotCommand},
#endif
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zine: the toolbox for making and keeping issues of the magazine", "zine"};
  app.set_version_flag("-V,--version", kVersion);
  app.formatter(std::make_shared<WrappingFormatter>(lector::zine::TerminalColumns()));
  app.require_subcommand(1);
  // `export` only groups its forms; it stands where its first form comes.
  CLI::App* exportCommand = nullptr;
  std::vector<lector::zine::Command> commands;
  for (const Registration& registration : kCommands) {
    if (registration.under == Under::kZine) {
      commands.push_back(registration.add(app));
      continue;
    }
    if (exportCommand == nullptr) {
      exportCommand = app.add_subcommand("export", "Write an issue out in another form.")
                          ->require_subcommand(1);
    }
    commands.push_back(registration.add(*exportCommand));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version go to stdout with status 0, usage errors to stderr with 2.
    if (error.get_exit_code() == 0) return app.exit(error);
    const CLI::App* command = Innermost(app);
    const std::string name = CommandName(*command);
    std::cerr << name << ": " << lector::Shown(UsageError(*command, error)) << "\n";
    const bool brief = std::any_of(commands.begin(), commands.end(), [&](const auto& c) {
      return c.app == command && c.briefUsageErrors;
    });
    if (brief) {
      std::cerr << "Try '" << name << " --help' for more information.\n";
    } else {
      std::cerr << "\n" << command->help(command == &app ? "" : name.substr(0, name.rfind(' ')));
    }
    return 2;
  }
  for (const lector::zine::Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return 2;
}
