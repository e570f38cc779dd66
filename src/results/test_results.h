// SPDX-License-Identifier: GPL-3.0-or-later
// The test-results file: two header lines when the file is new, then one line per analysis with
// the statistics of the four channels as the result grid shows them (the row of each channel's
// signal type; zeros for a channel not shown or a gate). Shift_JIS with CR LF; never truncated.
#pragma once

#include <string>

#include "core/model.h"
#include "core/settings.h"

namespace pm::results {

// The three line kinds as UTF-8 text without a line end.
std::string testResultsHeader1(const core::Settings& s);
std::string testResultsHeader2();
std::string testResultsLine(const core::Model& m, const core::Settings& s);

inline constexpr const char* kTestResultsFailed = "Failed to save Test Results.";

struct SaveOutcome {
  bool ok;
  std::string status;  // for status panel 1
};

// Appends one data line to the file at path, creating it with the header lines first when no
// file exists there. Every writer holds an advisory lock (flock) of the file while it writes, and
// whoever finds the file empty under the lock writes both header lines before its line, so
// programs that create the file at the same moment lose no line and none of them fails. An
// existing file is only ever appended to, with one write per call. Any failure (no folder, no
// permission, a short write, a failing close, a lock held for more than a few seconds) gives
// ok = false and "Failed to save Test Results." followed by the reason; a failed write is cut
// off again, and a file this call created is removed again when its header could not be
// written whole, so the next call starts it afresh.
SaveOutcome SaveTestResults(const std::string& path, const core::Model& m,
                            const core::Settings& s);

}  // namespace pm::results
