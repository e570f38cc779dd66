// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/results_line.h"

#include "core/number_text.h"

namespace pm::shell {

// Builds the messages that refuse names which would break the file columns, and writes the results
// line together with its sample index. SaveResultsLine checks the names first, then chooses the
// index, saves, and commits the index only after success.
std::string signalNameCaption(int ch) {
  return "Ch" + core::generalText(static_cast<int64_t>(ch + 1)) + " Signal Name";
}

bool breaksFileColumns(std::string_view text) {
  return text.find_first_of(",\r\n") != std::string_view::npos;
}

std::string noCommasMessage(std::string_view caption) {
  return std::string(caption) + ": no commas or line breaks.";
}

std::optional<std::string> fileBreakingName(const core::Settings& s) {
  if (breaksFileColumns(s.SampleNo)) return noCommasMessage(kCaptionSampleName);
  if (breaksFileColumns(s.SampleIndex)) return noCommasMessage(kCaptionIndex);
  for (int ch = 0; ch < core::kChannels; ++ch)
    if (breaksFileColumns(s.ch[ch].SigName)) return noCommasMessage(signalNameCaption(ch));
  return std::nullopt;
}

results::SaveOutcome SaveResultsLine(const std::string& path, const core::Model& m,
                                     core::Settings& s, MainState& st, IndexUse use) {
  if (const auto refused = fileBreakingName(s)) return {false, *refused};
  const std::string index =
      use == IndexUse::NewRecord ? NextSampleIndex(st, s.SampleIndex) : s.SampleIndex;
  results::SaveOutcome o{true, {}};
  if (!path.empty()) {
    // The file gets a copy carrying the new index, so a failed save leaves s with the index it
    // had.
    core::Settings line = s;
    line.SampleIndex = index;
    o = results::SaveTestResults(path, m, line);
  }
  // With an empty path o.ok is still true, so a NewRecord uses up its index.
  if (o.ok && use == IndexUse::NewRecord) SampleIndexUsed(st, s, index);
  return o;
}

}  // namespace pm::shell
