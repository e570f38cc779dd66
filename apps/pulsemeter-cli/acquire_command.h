// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pm::cli {

// pulsemeter-cli acquire --host ADDR [options] — returns the exit status.
int runAcquire(const std::vector<std::string>& args);

extern const char* const kAcquireHelp;

}  // namespace pm::cli
