#include "results/test_results.h"

#include <string_view>

#include "core/number_text.h"
#include "core/text_codec.h"
#include "results/csv_append.h"

namespace pm::results {
namespace {

constexpr std::string_view kHeader2Block = ",Min/Mean(%),Max/Mean(%),Means),σ(s),No. of Pulse";

}  // namespace

std::string testResultsHeader1(const core::Settings& s) {
  std::string out = "Sample Name";
  for (int ch = 0; ch < core::kChannels; ++ch) {
    out += ",Ch" + core::generalText(static_cast<int64_t>(ch + 1)) + ",";
    out += s.ch[ch].InputSignal;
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
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const core::ChannelResult& r = m.ChResult[ch][core::kTime];
    out += ",";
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
  if (!AppendResultLine(path, header, core::toShiftJis(testResultsLine(m, s)) + "\r\n"))
    return {false, kTestResultsFailed};
  return {true, "Saved Test Results to the " + path + "."};
}

}  // namespace pm::results

