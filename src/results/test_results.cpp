// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/test_results.h"

#include <string_view>

#include "core/atomic_file.h"
#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "results/csv_append.h"
#include "results/result_display.h"

namespace pm::results {
namespace {

// Builds one comma-separated line of results per call and the two header lines for it. All three
// share one column layout: column 0 for the sample, then per channel five columns and an empty one
// between channels, so channel ch starts at column 1 + 6ch. SaveTestResults converts the texts to
// Shift_JIS and passes header and line to AppendResultLine. The comma that opens this block steps
// over the sample column or the empty one.
constexpr std::string_view kHeader2Block = ",Min/Mean(%),Max/Mean(%),Means),σ(s),No. of Pulse";

}  // namespace

std::string testResultsHeader1(const core::Settings& s) {
  std::string out = "Sample Name";
  for (int ch = 0; ch < core::kChannels; ++ch) {
    out += ",Ch" + core::generalText(static_cast<int64_t>(ch + 1)) + ",";
    out += s.ch[ch].InputSignal;
    // Channel index 3 has no empty column after it, hence one comma less; this header ends at
    // column 23, as the second one does.
    out += ch < 3 ? ",,,," : ",,,";
  }
  return out;
}

std::string testResultsHeader2() {
  std::string out;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    if (ch > 0) out += ",";
    out += kHeader2Block;
  }
  return out;
}

std::string testResultsLine(const core::Model& m, const core::Settings& s) {
  std::string out = s.SampleNo + s.SampleIndex;
  static const core::ChannelResult kNotMeasured{};
  for (int ch = 0; ch < core::kChannels; ++ch) {
    // The row the result grid shows for the channel's type; zeros for a channel that is not
    // shown or has no statistics (a gate).
    const int kind = core::resultKind(s.type(ch));
    // kind is tested first, so a negative one never indexes ChResult. kNotMeasured is static and
    // shared by all channels without a result.
    const core::ChannelResult& r =
        kind >= 0 && channelShown(m, s, ch) ? m.ChResult[ch][kind] : kNotMeasured;
    out += ",";
    // Plain numbers without a unit, unlike the cells of the result grid.
    out += core::generalText(r.MinValue);
    out += ",";
    out += core::generalText(r.MaxValue);
    out += ",";
    out += core::generalText(r.MeanValue);
    out += ",";
    out += core::generalText(r.SigmaValue);
    out += ",";
    out += core::generalText(static_cast<int64_t>(r.TotalCount));
    out += ",";
  }
  return out;
}

SaveOutcome SaveTestResults(const std::string& path, const core::Model& m,
                            const core::Settings& s) {
  const std::string header = core::toShiftJis(testResultsHeader1(s)) + "\r\n" +
                             core::toShiftJis(testResultsHeader2()) + "\r\n";
  std::string why;
  const bool ok =
      AppendResultLine(path, header, core::toShiftJis(testResultsLine(m, s)) + "\r\n", &why);
  core::logFileWrite("a test-results line to", path, ok, why);
  if (ok) return {true, "Saved Test Results to the " + path + "."};
  return {false, std::string(kTestResultsFailed) + " " + core::reasonSentence(why)};
}

}  // namespace pm::results

