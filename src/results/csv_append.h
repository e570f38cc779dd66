// Appending lines to the program's result files (test results, encoder data): the file is
// created with its header lines when nothing is there yet, and an existing file is only ever
// appended to.
#pragma once

#include <string>

namespace pm::results {

// Appends `line` (its bytes with their line end) to the file at path in a single write, to a
// regular file opened for appending; when nothing is at path, the file is first created with
// `header` (the header lines' bytes). False for any failure (no folder, no permission, a short
// write, a failing close); a file this call created is removed again when its header could not be
// written whole, and a short append is cut back, so no partial line stays behind. After a
// failure errno holds the system's reason (ENOSPC for a write the disk took only part of).
bool AppendResultLine(const std::string& path, const std::string& header, const std::string& line);

}  // namespace pm::results
