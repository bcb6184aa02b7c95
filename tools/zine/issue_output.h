// An issue written out whole to a file or to standard output, as unpack and export text do.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "data/issue_check.h"

namespace lector::zine {

// An output that would land on one of the issue's own files, said on standard error; true then.
bool RefusedOutput(const std::string& command, const std::string& folder,
                   const std::string& output);

// The issue's errors on standard error; true when it has none.
bool ReportErrors(const std::string& folder, const CheckReport& report);

// Runs the writing into the file, or standard output (empty or "-"), or says which page could
// not be read or why the output failed; false then.
bool WriteIssue(const std::string& command, const std::string& folder, const std::string& path,
                const std::function<void(std::ostream&)>& write);

}  // namespace lector::zine
