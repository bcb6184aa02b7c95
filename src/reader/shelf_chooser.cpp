#include "reader/shelf_chooser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "data/issue_folder.h"
#include "data/records.h"
#include "reader/leave.h"
#include "reader/main_loop.h"
#include "reader/startup.h"
#include "screen/adapter.h"
#include "screen/draw.h"
#include "terminal/terminal_device.h"

namespace lector {
namespace {

using namespace literals;

// The contents screen's box, rule and arrow row; one issue a row from row 5 to row 20.
constexpr int16_t kBoxLeft = 12, kBoxTop = 3, kBoxRight = 69, kBoxBottom = 23;
constexpr int16_t kRuleRow = 21, kArrowRow = 22, kNoticeRow = 24;
constexpr int16_t kFirstRow = 5;
constexpr std::size_t kRows = 16;
// A row runs from column 14 to 67: a blank, the title, a blank, the page count, a blank.
constexpr int16_t kRowLeft = 14;
constexpr std::size_t kTitleWidth = 40, kPagesWidth = 11;
// The most of a folder's name shown after a name that another issue has too.
constexpr std::size_t kFolderWidth = 20;

std::string FolderName(const ShelfIssue& issue) {
  return issue.folder.filename().string();
}

// A name as a row shows it: code page 437, control bytes (which would move the console's
// cursor) as blanks.
std::string Blanked(std::string text) {
  for (char& c : text) {
    if (static_cast<uint8_t>(c) < ' ') c = ' ';
  }
  return text;
}

// UTF-8 in code page 437, '?' for what it lacks.
std::string Cp437Text(std::string_view utf8) {
  std::string text;
  for (std::size_t at = 0; at < utf8.size();) {
    text += static_cast<char>(Cp437FromUnicode(DecodeUtf8(utf8, at)).value_or('?'));
  }
  return Blanked(text);
}

// The folder's name (UTF-8 on disk) in code page 437.
std::string FolderText(const ShelfIssue& issue) {
  return Cp437Text(FolderName(issue));
}

// What a row shows as the issue's title: its name as stored, or the folder's name.
std::string ShownTitle(const ShelfIssue& issue) {
  return issue.name.empty() ? FolderText(issue) : Blanked(issue.name);
}

// Text as the list sorts and finds it: each byte by FoldedLetter, so case and accents aside.
std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(FoldedLetter(static_cast<uint8_t>(c)));
  return text;
}

// The title with the folder's name after it, the name cut so that the folder's shows.
std::string WithFolder(std::string title, std::string folder) {
  folder.resize(std::min(folder.size(), kFolderWidth));
  const std::string tag = " [" + folder + "]";
  while (!title.empty() && title.back() == ' ') title.pop_back();
  title.resize(std::min(title.size(), kTitleWidth - tag.size()));
  return title + tag;
}

std::string PagesText(int16_t pages) {
  if (pages <= 0) return {};
  const std::string_view unit = pages == 1 ? std::string_view(" pág."_cp) : " págs."_cp;
  return std::to_string(pages) + std::string(unit);
}

std::string Separator() {
  std::string rule = "\xC7";  // ╟
  rule.append(kBoxRight - kBoxLeft - 1, '\xC4');
  rule += '\xB6';  // ╢
  return rule;
}

struct ShelfRow {
  std::string title;   // cut or padded to kTitleWidth
  std::string pages;   // right-aligned in kPagesWidth
  std::string folded;  // the whole title, Folded, for finding by its start
  std::filesystem::path folder;
  // What the check finds wrong, once the row has been in sight: empty for nothing.
  std::optional<std::string> damage;
};

// The widest reason the notice row shows.
constexpr std::size_t kReasonWidth = 78;

// Why the issue in the folder is damaged, as zine check finds its errors (those of the files'
// heads and sizes: the pages' lines give only warnings), or empty where it is not.
std::string Damage(const std::filesystem::path& folder) {
  const CheckReport report = OpenIssue(folder).CheckStructure();
  if (!report.HasErrors()) return {};
  const auto first = std::find_if(report.findings.begin(), report.findings.end(),
                                  [](const Finding& f) { return f.severity == Severity::kError; });
  std::string reason = "Con errores";
  if (report.errors > 1) reason += " (" + std::to_string(report.errors) + ")";
  if (first != report.findings.end()) {
    reason += ": " + Cp437Text((first->file.empty() ? "" : first->file + ": ") + first->message);
  }
  if (reason.size() > kReasonWidth) reason.resize(kReasonWidth);
  return reason;
}

// Checked as the rows come in sight, so that the first screen of a long shelf waits for no more
// than its own issues.
void CheckInSight(std::vector<ShelfRow>& rows, std::size_t top) {
  for (std::size_t k = top; k < std::min(rows.size(), top + kRows); ++k) {
    if (!rows[k].damage) rows[k].damage = Damage(rows[k].folder);
  }
}

struct View {
  std::size_t top = 0;     // the issue on the first row
  std::size_t chosen = 0;  // the highlighted one
  std::string typed;       // the start of a title being typed to find it
};

// The rows of the issues. Where two issues' names are alike (case and accents aside), each of
// them shows its folder's name too, to tell the copies apart.
std::vector<ShelfRow> Rows(const std::vector<ShelfIssue>& issues) {
  std::map<std::string, int> named;  // Folded name -> issues with it
  for (const ShelfIssue& issue : issues) {
    if (!issue.name.empty()) ++named[Folded(ShownTitle(issue))];
  }
  std::vector<ShelfRow> rows;
  for (const ShelfIssue& issue : issues) {
    std::string title = ShownTitle(issue);
    std::string folded = Folded(title);
    if (!issue.name.empty() && named[folded] > 1) title = WithFolder(title, FolderText(issue));
    title.resize(kTitleWidth, ' ');
    std::string pages = PagesText(issue.pageCount);
    pages.insert(0, kPagesWidth - std::min(kPagesWidth, pages.size()), ' ');
    rows.push_back({std::move(title), std::move(pages), std::move(folded), issue.folder, {}});
  }
  return rows;
}

// Arrows black on the bar's grey, the words in the bar colours, as on the contents screen.
void DrawArrows(Console& console, bool above, bool below) {
  if (above) {
    console.MoveCursor(17, kArrowRow);
    SetBarColours(console);
    console.SetForeground(pc_colour::kBlack);
    console.WriteText("\x18");  // ↑
    SetBarColours(console);
    console.WriteText(" NUMEROS ANTERIORES ");
  }
  if (below) {
    console.MoveCursor(43, kArrowRow);
    SetBarColours(console);
    console.WriteText(" NUMEROS SIGUIENTES ");
    SetBarColours(console);
    console.SetForeground(pc_colour::kBlack);
    console.WriteText("\x19");  // ↓
  }
  SetNormalColours(console);
}

void DrawRow(Console& console, int16_t row, const ShelfRow& issue, bool chosen) {
  // A damaged issue marked just inside the box, beside its row.
  if (issue.damage && !issue.damage->empty()) {
    WriteAt(console, kRowLeft - 1, row, "!", TextStyle::kHighlight);
  }
  const std::string title = " " + issue.title + " ";
  const std::string pages = issue.pages + " ";
  if (chosen) {
    WriteAt(console, kRowLeft, row, title + pages, TextStyle::kBar);
    return;
  }
  SetNormalColours(console);
  WriteAt(console, kRowLeft, row, title, TextStyle::kAsIs);
  SetHighlightColours(console);
  console.WriteText(pages);
  SetNormalColours(console);
}

void DrawChooser(Console& console, const std::vector<ShelfRow>& rows, const View& view,
                 std::string_view notice) {
  console.SetWindow(1, 1, 80, 25);
  HideCursor(console);
  PaintScreen(console, " ESTANTERIA DE NUMEROS", "");
  constexpr std::string_view kKeys =
      "\x18\x19:Elegir  Re pag/Av pag:Saltar  Letras:Buscar  Enter:Leer  Esc:Salir";
  WriteAt(console, static_cast<int16_t>(41 - kKeys.size() / 2), 25, kKeys, TextStyle::kBar);
  DrawBox(console, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, false);
  WriteAt(console, kBoxLeft, kRuleRow, Separator(), TextStyle::kAsIs);
  DrawArrows(console, view.top > 0, view.top + kRows < rows.size());
  for (std::size_t k = 0; k < kRows && view.top + k < rows.size(); ++k) {
    DrawRow(console, static_cast<int16_t>(kFirstRow + k), rows[view.top + k],
            view.top + k == view.chosen);
  }
  if (!notice.empty()) {
    WriteAt(console, static_cast<int16_t>(40 - notice.size() / 2), kNoticeRow, notice,
            TextStyle::kHighlight);
  }
}

// The list scrolled as little as keeps the highlight in sight.
void KeepInSight(View& view) {
  if (view.chosen < view.top) view.top = view.chosen;
  if (view.chosen >= view.top + kRows) view.top = view.chosen - kRows + 1;
}

// Moves the highlight for the key after a 0, the list scrolling to keep it in sight; a beep
// where it cannot move.
void Move(Console& console, View& view, uint8_t scan, std::size_t count) {
  const std::size_t last = count - 1;
  const std::size_t lastTop = count > kRows ? count - kRows : 0;
  std::size_t next = view.chosen;
  switch (scan) {
    case scan_code::kUp:
      next = next > 0 ? next - 1 : 0;
      break;
    case scan_code::kDown:
      next = std::min(next + 1, last);
      break;
    case scan_code::kPageUp:
      // A page turns the list with the highlight, as far as the list goes.
      next = next > kRows ? next - kRows : 0;
      view.top = view.top > kRows ? view.top - kRows : 0;
      break;
    case scan_code::kPageDown:
      next = std::min(next + kRows, last);
      view.top = std::min(view.top + kRows, lastTop);
      break;
    case scan_code::kHome:
      next = 0;
      break;
    case scan_code::kEnd:
      next = last;
      break;
    default:
      return;
  }
  if (next == view.chosen) Beep(console);
  view.chosen = next;
  KeepInSight(view);
}

// A typed character adds to the start of a title to find, Backspace takes the last back (a beep
// where none is left): the highlight goes to the first issue from it on (round to the top) whose
// title starts so; a beep where none does, the start as it was.
void Find(Console& console, View& view, const std::vector<ShelfRow>& rows, uint8_t key) {
  std::string typed = view.typed;
  if (key == key_code::kBackspace) {
    if (typed.empty()) {
      Beep(console);
      return;
    }
    typed.pop_back();
  } else if (key >= ' ') {
    typed += static_cast<char>(key);
  } else {
    return;  // other keys do nothing
  }
  const std::string start = Folded(typed);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t at = (view.chosen + k) % rows.size();
    if (rows[at].folded.starts_with(start)) {
      view.typed = typed;
      view.chosen = at;
      KeepInSight(view);
      return;
    }
  }
  Beep(console);
}

// The chooser until Enter (the issue to read) or Esc (the end). A console of its own, so that
// its first wait shows the whole screen again after a reading.
std::size_t Choose(ConsoleDevice& device, std::vector<ShelfRow>& rows, View& view,
                   std::string notice) {
  Console console(device);
  for (;;) {
    CheckInSight(rows, view.top);
    // What is typed to find, else the notice, else why the highlighted issue is damaged.
    std::string shown = notice.empty() ? *rows[view.chosen].damage : notice;
    if (!view.typed.empty()) shown = "Buscar: " + view.typed;
    DrawChooser(console, rows, view, shown);
    notice.clear();
    const uint8_t key = console.ReadKeyCode();
    if (key == key_code::kEnter) return view.chosen;
    if (key == key_code::kEsc) {
      // The screen given back as the reader leaves it.
      SetNormalColours(console);
      console.SetBackground(pc_colour::kBlack);
      console.ClearWindow();
      ShowCursor(console);
      console.Present();
      EndProgram(0);
    }
    if (key == 0) {
      view.typed.clear();
      Move(console, view, console.ReadKeyCode(), rows.size());
    } else {
      Find(console, view, rows, key);
    }
  }
}

// The shelf's folder held open, to come back to whatever the readings did to their paths.
class ShelfPlace {
 public:
  ShelfPlace() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0)
      EndProgram(1, {}, std::string("the shelf cannot be kept: ") + std::strerror(errno));
  }
  ~ShelfPlace() { ::close(fd_); }
  ShelfPlace(const ShelfPlace&) = delete;
  ShelfPlace& operator=(const ShelfPlace&) = delete;
  void Return() const {
    if (::fchdir(fd_) != 0) {
      EndProgram(1, {}, std::string("cannot go back to the shelf: ") + std::strerror(errno));
    }
  }

 private:
  int fd_;
};

// What the chooser says of a reading that ended otherwise than well; nothing for a good end.
std::string EndNotice(int status, bool tells) {
  if (status == 0) return {};
  constexpr std::string_view kEnded = "La lectura acabó con el código "_cp;
  std::string notice(kEnded);
  notice += std::to_string(status);
  if (tells) notice += "; el detalle, al salir";
  return notice;
}

// One reading, as `lector ISSUE` reads: in its folder, with a console and a state of its own.
// Returns the notice the chooser shows next.
// The reading of one issue until its end, which is returned; a signal is passed on once the
// bookmark is saved quietly (or why not, in `told`).
ProgramExit ReadUntilEnd(ConsoleDevice& device, const ShelfIssue& issue, ReaderState& state,
                         std::vector<ProgramExit>& told) {
  Console console(device);
  try {
    RunReader(console, state);
  } catch (const ProgramExit& ended) {
    return ended;
  } catch (const TerminalSignal&) {
    if (!SaveMarkQuietly(state)) {
      told.push_back({0, {}, FolderName(issue) + ": " + UnsavedMarkReason(state)});
    }
    throw;
  }
  return {};
}

// An issue in an archive or image, read from memory; the archive's fault is a notice.
std::optional<ProgramExit> ReadPacked(ConsoleDevice& device, const ShelfIssue& issue,
                                      std::vector<ProgramExit>& told) {
  std::unique_ptr<PackedReading> reading;
  try {
    reading = std::make_unique<PackedReading>(ReadPackedIssue(issue));
  } catch (const PackedError& error) {
    told.push_back({1, {}, error.what()});
    return std::nullopt;
  }
  return ReadUntilEnd(device, issue, reading->state, told);
}

// One reading, as `lector ISSUE` reads: in its folder, with a console and a state of its own.
// Returns the notice the chooser shows next.
std::string Read(ConsoleDevice& device, const ShelfIssue& issue, const ShelfPlace& shelf,
                 std::vector<ProgramExit>& told) {
  ProgramExit end;
  if (!issue.packedFile.empty()) {
    const std::optional<ProgramExit> ended = ReadPacked(device, issue, told);
    if (!ended) return std::string("No se puede abrir el archivo de ese número"_cp);
    end = *ended;
  } else if (::chdir(issue.folder.c_str()) != 0) {
    told.push_back({1, {}, FolderName(issue) + ": " + std::strerror(errno)});
    return std::string("No se puede abrir la carpeta de ese número"_cp);
  } else {
    ReaderState state;
    end = ReadUntilEnd(device, issue, state, told);
  }
  shelf.Return();
  const bool tells = !end.report.empty() || !end.reason.empty();
  if (tells) {
    told.push_back(
        {end.status, end.report, end.reason.empty() ? "" : FolderName(issue) + ": " + end.reason});
  }
  return EndNotice(end.status, tells);
}

}  // namespace

std::vector<ShelfIssue> IssuesToChoose(const std::filesystem::path& folder) {
  if (HoldsIssue(folder)) return {};
  std::error_code error;
  std::vector<ShelfIssue> issues = ShelfIssues(folder, error);
  // A folder that cannot be listed is left for the reader to report.
  if (error) issues.clear();
  return issues;
}

void RunShelf(ConsoleDevice& device, const std::vector<ShelfIssue>& issues,
              std::vector<ProgramExit>& told) {
  const ShelfPlace shelf;
  std::vector<ShelfRow> rows = Rows(issues);
  if (rows.empty()) EndProgram(0);
  View view;
  std::string notice;
  for (;;) {
    const std::size_t chosen = Choose(device, rows, view, notice);
    view.typed.clear();
    notice = Read(device, issues[chosen], shelf, told);
    rows[chosen].damage.reset();  // the reading may have changed it
  }
}

}  // namespace lector
