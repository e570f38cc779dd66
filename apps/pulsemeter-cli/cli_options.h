// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line options shared by the subcommands: the analysis settings as the main window's
// controls would hold them, and the output choices.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace pm::cli {

struct AnalysisOptions {
  core::Settings settings;
  std::string resultsPath;  // empty: no test-results file
  std::string encoderPath;  // the encoder-data file; empty: the command's default
  std::string cyclesPath;   // empty: no per-cycle CSV file
  bool json = false;
  bool verbose = false;
};

// Thrown for bad usage (exit status 2).
struct UsageError {
  std::string message;
};

// Consumes the analysis option at args[i] (and its value); returns false when args[i] is not an
// analysis option. Throws UsageError for a bad value.
bool parseAnalysisOption(const std::vector<std::string>& args, size_t& i, AnalysisOptions& o);

extern const char* const kAnalysisOptionsHelp;

// Sends the log of every layer to stderr when on (--verbose); QT_LOGGING_RULES can also turn
// its categories on and off.
void setupLogging(bool verbose);

}  // namespace pm::cli
