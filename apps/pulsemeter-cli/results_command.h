// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pm::cli {

// pulsemeter-cli results --to-csv PATH [FILE] — returns the exit status.
int runResults(const std::vector<std::string>& args);

extern const char* const kResultsHelp;

}  // namespace pm::cli
