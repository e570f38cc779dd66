// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder-data file OutputData/EncoderData.csv: two header lines when the file is new, then
// one line per analysis with the encoder measures in the order of the encoder grid. Shift_JIS
// with CR LF, appended exactly as the test-results file is.
#pragma once

#include <ctime>
#include <string>

#include "core/encoder_measures.h"
#include "core/settings.h"
#include "results/test_results.h"

namespace pm::results {

// The three line kinds as UTF-8 text without a line end. A data line: the sample name followed
// by the sample index, the date and time, then per grid row its min, max, mean, σ and count
// (SI units, degrees and percent; empty where not measured; the direction's text in the min
// field and its reversals as the count), then the index state, the smallest edge separation in %
// of the mean A period and the phase, state and PPR verdicts.
std::string encoderDataHeader1();
std::string encoderDataHeader2();
std::string encoderDataLine(const core::EncoderMeasures& e, const core::Settings& s,
                            const std::string& dateTime);

// "yyyy/mm/dd hh:mm:ss" of a moment in local time.
std::string dateTimeText(std::time_t t);

inline constexpr const char* kEncoderDataFailed = "Failed to save Encoder Data.";

// Appends one line for the measures (stamped with the current local time); the file is created
// with its header lines when nothing is there. ok = false and "Failed to save Encoder Data." for
// any failure, with the guarantees of the test-results file.
SaveOutcome SaveEncoderData(const std::string& path, const core::EncoderMeasures& e,
                            const core::Settings& s);

}  // namespace pm::results
