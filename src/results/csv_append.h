// SPDX-License-Identifier: GPL-3.0-or-later
// Appending lines to the program's result files (test results, encoder data): the file is
// created with its header lines when nothing is there yet, and an existing file is only ever
// appended to.
#pragma once

#include <string>

namespace pm::results {

// Appends `line` (its bytes with their line end) to the file at path in a single write, to a
// regular file opened for appending, creating the file when nothing is at path. Every writer
// holds an advisory lock (flock) of the file while it writes, and whoever finds the file empty
// under the lock writes `header` (the header lines' bytes) before its line: programs that create
// the file at the same moment lose no line and none of them fails. An existing file is only ever
// appended to. False for any failure (no folder, no permission, a short write, a failing close, a
// lock held by another program for more than a few seconds), with the step and the system's
// reason in reason if given; a failed write is cut back, so no partial line stays behind, and a
// file this call created is removed again when its header could not be written whole.
bool AppendResultLine(const std::string& path, const std::string& header, const std::string& line,
                      std::string* reason = nullptr);

}  // namespace pm::results
