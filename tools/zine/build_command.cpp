/*
 * Compiles an issue's source text and writes the result either as three files in a folder or as
 * one zip archive. RunBuild drives the work and compiles before it touches the target, so a source
 * with errors leaves the disk as it was. The source is pulled rather than loaded:
 * CompileIssueSource asks for pieces through a callback onto SourceReader, and a failed read looks
 * like the end of the text until the reader's error is checked. Findings and failures go to
 * standard error, the closing page and entry counts to standard output.
 */
#include "build_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_text.h"
#include "data/issue_folder.h"
#include "data/issue_source.h"
#include "files/packed_files.h"
#include "files/shown_name.h"
#include "issue_install.h"
#include "output_check.h"

namespace lector::zine {

Command AddBuildCommand(CLI::App& zine) {
  auto [command, options] = NewCommand<BuildOptions>(
      zine, "build",
      "Compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT and "
      "VARIAS.DAT in OUTDIR, which is created if missing, or into one zip archive (-o FILE) to "
      "hand the issue on. An issue already in OUTDIR, or a FILE already there, is left "
      "alone unless --force is given. The source format is in man zine (SOURCE FORMAT); zine "
      "new SOURCE writes a starter source to begin from.");
  command->add_option("SOURCE", options->source, "the issue source; - for standard input")
      ->required();
  CLI::Option* folder = command->add_option("OUTDIR", options->folder, "the folder for the issue");
  // Neither OUTDIR nor -o is marked as required: excludes only bars giving both, and RunBuild
  // catches the case where neither is given.
  command
      ->add_option("-o,--output", options->zip, "a zip archive for the issue, in place of OUTDIR")
      ->excludes(folder)
      ->type_name("FILE");
  command->add_flag("--force", options->force, "replace an issue already in OUTDIR or FILE");
  command->add_flag("--strict", options->strict,
                    "treat warnings (what the reader will garble) as errors");
  return Runs(command, options, RunBuild);
}

namespace {

namespace fs = std::filesystem;

// Of each kind, errors and warnings.
constexpr std::size_t kMostFindingsShown = 50;

// Gives back the exit status 1, so that a caller can report and leave in one statement;
// CompileSource ignores it and returns nothing instead.
int Fail(const std::string& message) {
  std::cerr << "zine: " << Shown(message) << "\n";
  return 1;
}

// The source a piece at a time, "-" for standard input; a failure ends it early and says why.
class SourceReader {
 public:
  explicit SourceReader(const std::string& path)
      : standardInput_(path == "-"),
        fd_(standardInput_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~SourceReader() {
    // Standard input was not opened here, so it is left open.
    if (!standardInput_ && fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // The next piece; empty at the end or on a failure.
  std::string_view Next() {
    // The piece returned points into buffer_ and holds only until the next call. Once error_ is
    // set the loop is not entered again, so a failure is final.
    while (fd_ >= 0 && error_.empty()) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      // A signal interrupted the read before any byte came; that is no failure, so it is tried
      // again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = std::strerror(errno);
      // At the end of the input got is 0 and error_ stays empty, which is how a caller tells the
      // end from a failure.
      if (got <= 0) break;
      return {buffer_.data(), static_cast<std::size_t>(got)};
    }
    return {};
  }
  const std::string& Error() const { return error_; }

 private:
  // Must stay declared above fd_: members are initialised in the order of declaration, and the
  // initialiser of fd_ reads this one.
  bool standardInput_;
  int fd_;
  std::string error_;
  std::array<char, 65536> buffer_{};
};

// The issue that the source compiles to, its errors and warnings told; nothing where it does
// not compile, or has warnings under --strict.
std::optional<Issue> CompileSource(const BuildOptions& options) {
  // Named as compilers name standard input.
  const std::string shownSource = options.source == "-" ? "<stdin>" : options.source;
  SourceCompile source = CompileSourceFile(options.source);
  // Checked before the findings are told: a read that broke off midway leaves a cut text, and
  // errors found in that would mislead.
  if (!source.readError.empty()) {
    Fail("cannot read " + shownSource + ": " + source.readError);
    return std::nullopt;
  }
  // Told before either check below, so warnings show on a successful build too, and the --strict
  // message comes after the warnings that caused it.
  std::cerr << FindingsText(shownSource, source.compiled);
  if (!source.compiled.Ok()) return std::nullopt;
  if (options.strict && !source.compiled.warnings.empty()) {
    Fail("--strict: warnings are errors; nothing written");
    return std::nullopt;
  }
  return std::move(source.compiled.issue);
}

// Whether the build may write into the folder: "" with the issue files it holds already (where
// --force allows replacing them), else why not. A folder that is missing is created.
std::string PrepareFolder(const fs::path& folder, bool force, ExistingFiles& existing,
                          bool& created) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // A path whose status cannot be had counts as missing as well, and create_directories then
  // reports the reason. It also sets error afresh, so what the status call left there does not
  // matter.
  if (!fs::exists(status)) {
    created = fs::create_directories(folder, error);
    return error ? "cannot create " + folder.string() + ": " + error.message() : "";
  }
  if (!fs::is_directory(status)) return folder.string() + " is not a folder";
  existing = IssueFilesByName(folder, error);
  if (error) return "cannot list " + folder.string() + ": " + error.message();
  std::vector<std::string> all;
  // existing keeps a list of names for each issue file; they are joined and sorted only to be
  // named in the message.
  for (const auto& names : existing) all.insert(all.end(), names.begin(), names.end());
  std::sort(all.begin(), all.end());
  if (!all.empty() && !force) {
    std::string names;
    for (const std::string& name : all) names += (names.empty() ? "" : ", ") + name;
    return folder.string() + " already holds an issue (" + names + "); use --force to replace it";
  }
  // Even --force does not put a file in a folder's place, so this is checked before anything is
  // installed. symlink_status looks at a link itself, so a link to a folder is not refused here.
  for (int k = 0; k < 3; ++k) {
    const fs::path path = folder / TargetName(k, existing);
    const fs::file_status target = fs::symlink_status(path, error);
    if (fs::exists(target) && fs::is_directory(target)) {
      return path.string() + " is a folder; nothing written";
    }
  }
  return "";
}

}  // namespace

SourceCompile CompileSourceFile(const std::string& path) {
  SourceReader source(path);
  // Without this, a source that could not be opened would be compiled as an empty text.
  if (!source.Error().empty()) return {{}, source.Error()};
  CompiledIssue compiled = CompileIssueSource([&] { return source.Next(); });
  // The error is asked for again after the compile, since a read can fail after some pieces have
  // been handed over.
  return {std::move(compiled), source.Error()};
}

std::string FindingsText(const std::string& shownSource, const CompiledIssue& compiled) {
  struct Told {
    // Points into the caller's CompiledIssue, which outlives this list, so no finding is copied.
    const SourceError* finding;
    std::string_view kind;
  };
  std::vector<Told> told;
  std::string more;
  // As compilers give them, so that editors and terminals can jump to the spot; a binary file
  // has an error on every line, so only the first few are told.
  const auto take = [&](const std::vector<SourceError>& findings, std::string_view kind) {
    // The cut is made for each kind on its own, before sorting. With 53 errors and 2 warnings, 50
    // errors and both warnings are listed, and a last line says "3 more errors not shown".
    const std::size_t shown = std::min(findings.size(), kMostFindingsShown);
    for (const SourceError& finding : std::span(findings).first(shown)) {
      told.push_back({&finding, kind});
    }
    if (shown < findings.size()) {
      const auto count = static_cast<long long>(findings.size() - shown);
      more += Shown(shownSource) + ": " + std::to_string(count) + " more " + std::string(kind) +
              (count == 1 ? "" : "s") + " not shown\n";
    }
  };
  take(compiled.errors, "error");
  take(compiled.warnings, "warning");
  // Errors are taken before warnings and the sort is stable, so at the same line and column the
  // error comes first.
  std::stable_sort(told.begin(), told.end(), [](const Told& a, const Told& b) {
    return std::pair(a.finding->line, a.finding->column) <
           std::pair(b.finding->line, b.finding->column);
  });
  std::string text;
  for (const Told& line : told) {
    text += Shown(shownSource + ":" + std::to_string(line.finding->line) + ":" +
                  std::to_string(line.finding->column) + ": " + std::string(line.kind) + ": " +
                  line.finding->message) +
            "\n";
  }
  return text + more;
}

// The issue as one zip archive of its three files, for handing it on.
int WriteZip(const BuildOptions& options, const Issue& issue) {
  std::error_code error;
  // Looks at a link itself, so even a dangling link at this path counts as existing and needs
  // --force. The folder test comes first because --force does not lift it.
  const fs::file_status status = fs::symlink_status(options.zip, error);
  if (fs::is_directory(status)) return Fail(options.zip + " is a folder; nothing written");
  if (fs::exists(status) && !options.force) {
    return Fail(options.zip + " already exists; use --force to replace it");
  }
  const IssueFileBytes bytes = EncodeIssue(issue);
  const auto text = [](const std::vector<uint8_t>& file) {
    return std::string(file.begin(), file.end());
  };
  const std::string failure =
      WriteZipArchive(options.zip, {{std::string(kPagesFileName), text(bytes.pages)},
                                    {std::string(kContentsFileName), text(bytes.contents)},
                                    {std::string(kIssueFileName), text(bytes.issue)}});
  if (!failure.empty()) return Fail(failure);
  std::cout << Shown(options.zip) << ": " << Counted(std::ssize(issue.pages), "page", "pages")
            << ", " << Counted(std::ssize(issue.entries), "entry", "entries") << "\n";
  return 0;
}

int RunBuild(const BuildOptions& options) {
  const fs::path folder = options.folder;
  // A usage error, as the command line's own are told.
  if (options.folder.empty() && options.zip.empty()) {
    std::cerr << "zine build: OUTDIR is required (or -o FILE)\n";
    return 2;
  }
  // Compiled before the target is looked at, so a source with errors is told about them even where
  // the target would be refused.
  const std::optional<Issue> issue = CompileSource(options);
  if (!issue) return 1;
  if (!options.zip.empty()) return WriteZip(options, *issue);
  // Its files replace the source where it is one of them, and the text is lost.
  if (const std::optional<std::string> name = IssueFileAt(options.source, folder)) {
    return Fail("the source " + options.source +
                " would be replaced by the build (it is the issue's " + *name +
                "); nothing written");
  }
  ExistingFiles existing;
  // Set only where PrepareFolder made the folder itself, so that a failed install never removes
  // one that was there before.
  bool created = false;
  if (const std::string why = PrepareFolder(folder, options.force, existing, created);
      !why.empty()) {
    return Fail(why);
  }
  const std::string installError = InstallIssue(folder, *issue, existing);
  if (!installError.empty()) {
    std::error_code ignored;
    // A removal that fails is ignored, so that the install's own error is the one told.
    if (created) fs::remove(folder, ignored);  // only if still empty
    return Fail(installError);
  }
  std::cout << Shown(folder.string()) << ": " << Counted(std::ssize(issue->pages), "page", "pages")
            << ", " << Counted(std::ssize(issue->entries), "entry", "entries") << "\n";
  return 0;
}

}  // namespace lector::zine
