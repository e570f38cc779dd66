// SPDX-License-Identifier: GPL-3.0-or-later
// The resume parameter file: the operator's settings from one run to the next.
//
// A positional text file in Shift_JIS with CR LF line ends: 9 setting lines, 6 lines for each of
// the four channels, a heading, the comment lines closed by "//", then the margin, reject-range,
// window-position, comparator-path, detail-data and level lines. The label before the first
// comma of a line is for a human reader and is never compared; each line's meaning comes from its
// place alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/resume_record.h"

namespace pm::shell {

// Version code in the resume file's name; a program with another code uses another file.
inline constexpr const char* kVersionCode = "340";

// dataFolder + "/Parameter/Resume340.txt".
std::string resumeFilePath(const std::string& dataFolder);

// A larger resume file is not read at all; a longer comment is cut there.
inline constexpr size_t kMaxResumeFileBytes = size_t{1} << 20;
inline constexpr size_t kMaxCommentBytes = size_t{64} << 10;

struct ResumeResult {
  bool ok = false;
  std::string status;  // what happened, for status panel 1
  int line = 0;        // reading: the 1-based file line it stopped at; 0 when it did not stop
  std::string note;    // reading: what was not taken as it stood (a comment cut short)
  int16_t code() const { return ok ? 0 : -1; }
};

// Writes the record to a temporary file in the same folder, flushes it to disk and renames it
// over path, so a failed write (missing or read-only folder, full disk) leaves the previous file
// as it was. Line breaks inside a one-line text are written as spaces, since they would shift
// every line after them; the status says so, and also when a character has no Shift_JIS form
// (it is written as "?").
ResumeResult SaveResumeParam(const std::string& path, const ResumeRecord& r);

// Reads the file into r line by line, in time linear in its size; a file larger than
// kMaxResumeFileBytes is not read (r keeps its values, the status says why). Reading stops at
// the first line that fails — the file is missing or unreadable, it ends early, a number field
// is not a number, or a value does not suit its control (a tick other than 0, 1 or 2, a list
// position beyond the channel's list, a flag other than True or False): the lines before it stay
// applied, that line and every later setting keep the values r already held, and the status
// names the line and the reason.
//
// The comment block ends at the line "//". When the fourteenth or else the tenth line from the
// end of the file is "//" (the shape of a complete file, where thirteen lines follow the
// comment, or nine in a file without the encoder lines) that line closes the block, so a
// comment line that is itself "//" comes back as comment text; otherwise the first "//" after
// the heading does. The comment keeps at most kMaxCommentBytes (UTF-8, cut at a character
// boundary); the rest is dropped, the lines after the block are read as usual, and note and
// status say so.
//
// A changed OmitRangeEffect tick is for the caller to act on, as a click on the check box.
ResumeResult LoadResumeParam(const std::string& path, ResumeRecord& r);

// The file's bytes for a record, and the reading of such bytes (the two functions above without
// the file system). `notes` receives the same remarks the save status carries, if not null.
std::string resumeFileBytes(const ResumeRecord& r, std::string* notes = nullptr);
ResumeResult readResumeBytes(std::string_view bytes, ResumeRecord& r);

}  // namespace pm::shell
