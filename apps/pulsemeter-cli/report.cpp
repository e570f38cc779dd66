// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/drivers.h"
#include "core/number_text.h"
#include "core/version.h"
#include "encoder_report.h"
#include "results/result_display.h"
#include "results/test_results.h"

namespace pm::cli {
namespace {

// Renders one analysed wave set as a JSON line for programs or as a table for people. Both forms
// walk the channels in order and share analysed(), which applies the channel rule of the driver
// that ran and leaves gate channels out, and note(), which says why a channel has no measurement.
// The JSON line carries the numbers themselves beside the grid's texts; the table prints the
// measured values as the grid shows them. beginJsonLine() leaves its object open, and reportJson()
// adds the fields and closes it.
bool analysed(const Report& r, int ch) {
  const auto driver = r.fileAnalysis ? core::Driver::FileAnalysis : core::Driver::AnalysisCommon;
  return core::channelInUse(driver, r.model, r.settings, ch) && !r.settings.isGate(ch);
}

// A unit text of the result display without its leading space; null where there is none.
Json unitOf(const char* text) {
  // " V" becomes "V"; an empty text, or a lone space, becomes null.
  std::string u = text;
  if (!u.empty() && u[0] == ' ') u.erase(0, 1);
  return u.empty() ? Json(nullptr) : Json(u);
}

// Why the channel has no measurement ("channel 3 was not transferred"); empty when it has one.
std::string note(const Report& r, int ch) {
  return results::noMeasurementText(
      ch, results::noMeasurement(r.model, r.settings, ch, !r.fileAnalysis));
}

}  // namespace

std::string isoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  // For 2026-12-18T10:00:00+0900 the text has 24 characters, so the colon goes in at 22 and gives
  // +09:00. If strftime fails, n is 0 and the size check keeps the position from wrapping below
  // zero.
  std::string t(buf, n);
  // %z gives +0900; ISO 8601 in its extended form wants +09:00.
  if (t.size() >= 5) t.insert(t.size() - 2, ":");
  return t;
}

JsonWriter beginJsonLine() {
  JsonWriter j;
  j.beginObject();
  j.key("schema").value(kJsonSchema);
  j.key("program").value(core::kProgramNameVersion);
  j.key("time").value(isoTimeNow());
  return j;
}

std::string reportJson(const Report& r) {
  const core::Model& m = r.model;
  JsonWriter j = beginJsonLine();
  // An empty host marks a file's report. It is a separate field from fileAnalysis, so the caller
  // has to set the two to match.
  if (r.host.empty()) {
    j.key("file").value(r.file);
    j.beginArray("warnings");
    for (const std::string& w : r.warnings) j.value(w);
    j.endArray();
  } else {
    j.key("host").value(r.host);
  }
  if (r.repeat > 0) j.key("repeat").value(r.repeat);
  j.key("sample").value(r.settings.SampleNo);
  j.key("index").value(r.settings.SampleIndex);
  j.key("points").value(static_cast<long long>(m.WavePoints));
  j.key("ana_start").value(static_cast<long long>(m.window().AnaStart));
  j.key("ana_end").value(static_cast<long long>(m.window().AnaEnd));
  j.beginArray("channels");
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const core::SignalType t = r.settings.type(ch);
    const int kind = core::resultKind(t);
    // The levels are read from entry 0 whatever the channel's kind, while the statistics come from
    // the entry of its kind.
    const core::ChannelResult& lv = m.ChResult[ch][0];
    j.beginObject();
    j.key("channel").value(ch + 1);
    j.key("type").value(r.settings.ch[ch].InputSignal);
    j.key("analysed").value(analysed(r, ch));
    // The kind follows from the signal type alone, so numbers can stand here for a channel whose
    // "analysed" is false; a reader of the line has to look at both.
    if (kind >= 0) {
      const core::ChannelResult& res = m.ChResult[ch][kind];
      j.key("kind").value(kind);
      j.key("min").value(res.MinValue);
      j.key("max").value(res.MaxValue);
      j.key("mean").value(res.MeanValue);
      j.key("sigma").value(res.SigmaValue);
      j.key("count").value(static_cast<long long>(res.TotalCount));
    } else {
      j.key("kind").null();
      // Written as null, not left out, so that a channel object has the same keys with and without
      // a kind.
      for (const char* k : {"min", "max", "mean", "sigma", "count"}) j.key(k).null();
    }
    const results::TypeUnits units = results::unitsFor(t);
    j.key("unit").value(unitOf(units.meanSigma));       // of mean and sigma
    j.key("min_max_unit").value(unitOf(units.minMax));  // "%" for P.W.(%), else as unit
    j.key("top").value(static_cast<double>(lv.TopLevel));
    j.key("base").value(static_cast<double>(lv.BaseLevel));
    j.key("center").value(static_cast<double>(lv.CenterLevel));
    j.beginArray("grid");
    // A channel takes every second grid row from row 2 on: channel 1 is row 2, channel 4 is row 8.
    // Columns 3 to 7 hold min, max, mean, sigma and count, as reportTable heads them.
    for (int col = 3; col <= 7; ++col) j.value(r.resultGrid.text(2 + 2 * ch, col));
    j.endArray();
    if (const std::string n = note(r, ch); n.empty())
      j.key("note").null();
    else
      j.key("note").value(n);
    j.endObject();
  }
  j.endArray();
  j.key("results_line").value(results::testResultsLine(m, r.settings));
  writeEncoderJson(j, m, r.settings);
  j.endObject();
  return j.str();
}

std::string reportTable(const Report& r) {
  const core::Model& m = r.model;
  std::ostringstream o;
  o << (r.host.empty() ? r.file : r.host) << "  (" << m.WavePoints << " points, window "
    << m.window().AnaStart << " .. "
    << m.window().AnaEnd << ")\n";
  o << std::left << std::setw(4) << "Ch" << std::setw(9) << "Type" << std::setw(11) << "Min"
    << std::setw(11) << "Max" << std::setw(11) << "Mean" << std::setw(11) << "σ" << "  "
    << std::setw(8) << "Count" << "Levels (V): top / base / threshold\n";
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const core::ChannelResult& lv = m.ChResult[ch][0];
    o << std::setw(4) << ch + 1 << std::setw(9) << r.settings.ch[ch].InputSignal;
    if (!analysed(r, ch)) {
      const std::string n = note(r, ch);
      // A gate is named before any reason is considered, since analysed() is false for it too. The
      // row ends here without values.
      o << (r.settings.isGate(ch) ? "(gate)" : n.empty() ? "(not analysed)" : "(" + n + ")") << "\n";
      continue;
    }
    for (int col = 3; col <= 6; ++col) o << std::setw(11) << r.resultGrid.text(2 + 2 * ch, col);
    o << std::setw(8) << r.resultGrid.text(2 + 2 * ch, 7) << "  " << core::generalText(lv.TopLevel)
      << " / " << core::generalText(lv.BaseLevel) << " / " << core::generalText(lv.CenterLevel)
      << "\n";
  }
  o << encoderTable(m, r.settings);
  return o.str();
}

}  // namespace pm::cli
