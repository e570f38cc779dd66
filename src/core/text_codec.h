// SPDX-License-Identifier: GPL-3.0-or-later
// Shift_JIS (code page 932) text for the files the program writes and reads. Program texts are
// UTF-8 internally; files carry CP932 bytes.
#pragma once

#include <string>
#include <string_view>

namespace pm::core {

// UTF-8 → CP932. A character CP932 cannot hold becomes "?". ASCII passes through unchanged.
std::string toShiftJis(std::string_view utf8);

// CP932 → UTF-8; text that is not valid CP932 is taken as UTF-8 (invalid bytes become U+FFFD).
std::string fromShiftJis(std::string_view bytes);

}  // namespace pm::core
