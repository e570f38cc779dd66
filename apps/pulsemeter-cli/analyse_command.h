// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pm::cli {

// pulsemeter-cli analyse [options] FILE... — returns the exit status.
int runAnalyse(const std::vector<std::string>& args);

extern const char* const kAnalyseHelp;

}  // namespace pm::cli
