// The reader's entry in a web page: page.js puts the issue's files in the current directory of
// the in-memory file system and calls lector_run once for each reading, as a shell runs the
// program once for each start.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>

#include "browser_device.h"
#include "browser_keys.h"
#include "console/console.h"
#include "data/records.h"
#include "files/program_end.h"
#include "reader/leave.h"
#include "reader/main_loop.h"
#include "reader/startup.h"

namespace {

constexpr int kHangUpStatus = 128 + 1;
// lector_run's openAt for the contents.
constexpr int kOpenAtContents = -1;

// The issue record of VARIAS.DAT, or none where the file cannot be read.
std::optional<lector::IssueRecord> IssueOnFile() {
  using namespace lector;
  RecordFile file;
  file.Bind(kIssueFileName);
  file.OpenRecords(kIssueRecordSize, IoCheck::kTolerant);
  if (file.LastIoError() != 0) return std::nullopt;
  std::array<uint8_t, kIssueRecordSize> bytes{};
  file.ReadRecord(bytes, IoCheck::kTolerant);
  const bool read = file.LastIoError() == 0;
  file.CloseRecords(IoCheck::kTolerant);
  file.LastIoError();
  if (!read) return std::nullopt;
  return DecodeIssue(bytes);
}

// Puts the bookmark kept in the browser into VARIAS.DAT, where the file can be read.
void PutMarkOnFile(int16_t mark) {
  using namespace lector;
  std::optional<IssueRecord> issue = IssueOnFile();
  if (!issue) return;
  issue->markedPage = mark;
  RecordFile file;
  file.Bind(kIssueFileName);
  file.ReplaceRecords(kIssueRecordSize, IoCheck::kTolerant);
  if (file.LastIoError() != 0) return;
  file.WriteRecord(Encode(*issue), IoCheck::kTolerant);
  file.CloseRecords(IoCheck::kTolerant);
  file.LastIoError();
}

// The whole reader, ended as the native entry ends it: the status, a report on standard output
// and what failed on standard error.
int ReadIssue(int openAt) {
  lector::ReaderState state;
  // An address names a place to show at once, as zine preview shows it: no opening.
  state.skipOpening = openAt != 0;
  state.openAtContents = openAt == kOpenAtContents;
  state.openAtPage =
      static_cast<int16_t>(std::clamp<int>(openAt, 0, std::numeric_limits<int16_t>::max()));
  lector::BrowserDevice device;
  lector::Console console(device);
  try {
    lector::RunReader(console, state);
  } catch (const lector::ProgramExit& end) {
    lector::PrintEnd(end);
    return end.status;
  } catch (const lector::PageClosed&) {
    lector::SaveMarkQuietly(state);
    return kHangUpStatus;
  } catch (const std::exception& error) {
    lector::PrintFailure(error.what());
    return lector::kUnexpectedErrorStatus;
  }
}

}  // namespace

extern "C" {

// One reading of the issue in the current directory. keptMark is the bookmark the browser
// kept for it (-1 for none); openAt the page to show at once, without the title or the question
// about the bookmark (as lector --page, less the title), or -1 for the contents; 0: the title,
// then as the bookmark has it. The result is the exit status, and *markAfter the bookmark to
// keep (-1 when VARIAS.DAT could not be read).
EMSCRIPTEN_KEEPALIVE int lector_run(int keptMark, int openAt, int* markAfter) {
  if (keptMark >= 0) PutMarkOnFile(static_cast<int16_t>(keptMark));
  if (const auto named = IssueOnFile()) lector::NameIssueOnPage(named->issueName.Text());
  const int status = ReadIssue(openAt);
  const auto issue = IssueOnFile();
  *markAfter = issue ? issue->markedPage : -1;
  return status;
}

// The PC key for a keydown, character + 256 * scan code, or -1 for a key the page leaves to
// the browser.
EMSCRIPTEN_KEEPALIVE int lector_key_code(const char* key, int modifiers) {
  const auto pc = lector::KeyFromBrowser(key, modifiers);
  if (!pc) return -1;
  return pc->character | (pc->scanCode << 8);
}

}  // extern "C"
