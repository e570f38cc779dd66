// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the main window's commands: file test, path split, clamped counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::shell {

// True when path names a file that can be opened for reading (it is opened and closed again);
// false for a missing or unreadable file, a folder, or a bad path.
bool FileExists(const std::string& path);

// The text as a number rounded to an integer (halves to even), raised to min and lowered to
// max, as plain integer text. A text that is not a number, or one too large in magnitude for a
// 32-bit integer, counts as 0.
std::string ClampIntText(std::string_view text, int32_t min, int32_t max);

// Splits at the last "/" into the part before it and the part after it; a path without "/"
// leaves both outputs unchanged.
void SplitPath(const std::string& full, std::string& folder, std::string& name);

}  // namespace pm::shell
