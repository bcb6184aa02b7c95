// Leaving the reader: the page file closed, a changed bookmark saved, the screen given back.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "reader/startup.h"

namespace lector {

[[noreturn]] void LeaveReader(Console& console, ReaderState& state);
// Retry a close, or the creation of VARIAS.DAT's new record, until it succeeds, showing a
// message for the diskette troubles the user can put right.
void CloseRetrying(Console& console, RecordFile& file);
void RewriteRetrying(Console& console, RecordFile& file);
void ShowDiskError(Console& console, int16_t code);
// Saves a changed bookmark without drawing or retrying, for an end forced from outside;
// false when it could not be saved.
bool SaveMarkQuietly(ReaderState& state);
// Why the bookmark could not be saved, as standard error says it ("VARIAS.DAT: the bookmark
// could not be saved: read-only file system"), from the issue file's last failure.
std::string UnsavedMarkReason(const RecordFile& file);
// The same of the reading: the issue file's reason, or the mark store's where the mark goes there.
std::string UnsavedMarkReason(const ReaderState& state);

}  // namespace lector
