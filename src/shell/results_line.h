// SPDX-License-Identifier: GPL-3.0-or-later
// The test-results line of an analysed wave set: the names that would shift its columns are
// refused, and the line uses up a sample index only when it has been written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model.h"
#include "core/settings.h"
#include "results/test_results.h"
#include "shell/main_state.h"

namespace pm::shell {

// Captions of the texts that go into the comma-separated files unquoted.
inline constexpr std::string_view kCaptionSampleName = "Sample Name";
inline constexpr std::string_view kCaptionIndex = "Index";
// "Ch1 Signal Name" ... "Ch4 Signal Name".
std::string signalNameCaption(int ch);

// A text with a comma, CR or LF would shift or cut the columns of the test-results, detail and
// sample files, which have no quoting.
bool breaksFileColumns(std::string_view text);
// "<caption>: no commas or line breaks."
std::string noCommasMessage(std::string_view caption);
// The message for the first of the sample name, the sample index and the four signal names that
// breaks the files' columns; nullopt when none does.
std::optional<std::string> fileBreakingName(const core::Settings& s);

// Which sample index a results line takes.
enum class IndexUse {
  NewRecord,   // a new wave set (acquisition, file input): NextSampleIndex
  SameRecord,  // the loaded wave set analysed again (margin, reject check box): the index shown
};

// Appends the results line for m to the file at path (results::SaveTestResults). A name that
// breaks the columns refuses the line (ok false, the name's message). For a NewRecord line that
// was written, s.SampleIndex becomes its index and the next line takes the one after it
// (SampleIndexUsed). An empty path writes nothing and counts as written: the line is only
// reported.
results::SaveOutcome SaveResultsLine(const std::string& path, const core::Model& m,
                                     core::Settings& s, MainState& st, IndexUse use);

}  // namespace pm::shell
