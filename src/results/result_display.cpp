// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/result_display.h"

#include <array>

#include "core/number_text.h"
#include "results/grid_layout.h"
#include "results/value_format.h"

namespace pm::results {
namespace {

// Turns the analysis results of each channel into the texts of the result grid and into a status
// note. Disp_Result uses channelShown, the result kind of the signal type and the cycle count to
// choose between values, dashes and blanks; showLimits then sets the limit columns. noMeasurement
// tests the same conditions to find the reason for a missing result, noMeasurementText words it
// and noMeasurementNote joins the reasons. Model and settings are only read.
void emptyValues(Grid& g, int32_t row) {
  static const std::array<std::string, 12> empty{};
  SetRowRange(g, row, 3, 14, empty);
}

// Min, Max, Mean, σ and Total Counts of a channel without a measurement; last: the last column
// emptied after them.
void noValues(Grid& g, int32_t row, int32_t last) {
  // The seven entries after the dashes are empty: with last = 14 they clear columns 8 to 14, with
  // last = 11 only 8 to 11.
  static const std::array<std::string, 12> cells = {kNoValue, kNoValue, kNoValue, kNoValue,
                                                     kNoValue};
  SetRowRange(g, row, 3, last, cells);
}

// Columns 8 and 9 of both rows of channel ch: the limits in force, amplitude (mV x V Rate) in
// the first row and duty (%) in the second; empty for a channel without statistics.
void showLimits(Grid& g, const core::Model& m, int ch, bool shown) {
  // Kinds 0 and 1 are shown whatever quantity the channel measures, each in its own row: ch = 2, k
  // = 1 goes to row 7. This has to run after the first row's values are written, because those
  // writes blank columns 8 and 9.
  for (int k = 0; k < 2; ++k) {
    const core::ChannelResult& r = m.ChResult[ch][k];
    const std::array<std::string, 2> texts = {
        shown ? core::generalText(r.LowerLimit) : std::string(),
        shown ? core::generalText(r.UpperLimit) : std::string()};
    SetRowRange(g, resultRow(ch) + k, kLowerLimitCol, kUpperLimitCol, texts);
  }
}

}  // namespace

TypeUnits unitsFor(core::SignalType t) {
  using core::SignalType;
  switch (t) {
    // The extremes of this type are percentages while mean and σ are times, hence two unit texts
    // per type.
    case SignalType::PulseWidthPercent: return {" %", " s"};
    case SignalType::Period:
    case SignalType::PulseWidth: return {" s", " s"};
    case SignalType::Duty: return {" %", " %"};
    case SignalType::Ample:
    case SignalType::Rms:
    case SignalType::Max:
    case SignalType::Min: return {" V", " V"};
    case SignalType::Freq: return {" Hz", " Hz"};
    default: return {"", ""};
  }
}

bool channelShown(const core::Model& m, const core::Settings& s, int ch) {
  return m.setup.ChDisplay[static_cast<size_t>(ch)] == "ON" && !s.ch[ch].DispOff &&
         m.channelPresent(ch);
}

NoMeasurement noMeasurement(const core::Model& m, const core::Settings& s, int ch,
                            bool fromInstrument) {
  // The order of the tests decides the reason given: an absent channel counts as None before
  // anything else, and a ticked OFF box wins over a trace state that is not "ON".
  if (!m.channelPresent(ch)) return NoMeasurement::None;
  if (s.ch[ch].DispOff) return NoMeasurement::Off;
  if (m.setup.ChDisplay[static_cast<size_t>(ch)] != "ON")
    return fromInstrument ? NoMeasurement::NotTransferred : NoMeasurement::DisplayOff;
  const int kind = core::resultKind(s.type(ch));
  if (kind < 0) return NoMeasurement::None;
  return m.ChResult[ch][kind].TotalCount > 0 ? NoMeasurement::None : NoMeasurement::NoCycle;
}

std::string noMeasurementText(int ch, NoMeasurement why) {
  const std::string channel = "channel " + core::generalText(static_cast<int64_t>(ch + 1));
  switch (why) {
    case NoMeasurement::None: return {};
    case NoMeasurement::Off: return channel + " is OFF";
    case NoMeasurement::DisplayOff: return channel + ": display off";
    case NoMeasurement::NotTransferred: return channel + " was not transferred";
    case NoMeasurement::NoCycle: return channel + ": no cycle found";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return {};
}

std::string noMeasurementNote(const core::Model& m, const core::Settings& s, bool fromInstrument) {
  std::string note;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const std::string t = noMeasurementText(ch, noMeasurement(m, s, ch, fromInstrument));
    if (t.empty()) continue;
    // The first reason brings the heading, later ones a separator; the full stop is added only
    // when there was a reason.
    note += note.empty() ? "No measurement: " : "; ";
    note += t;
  }
  return note.empty() ? note : note + ".";
}

std::string Disp_Result(Grid& g, const core::Model& m, const core::Settings& s) {
  const std::string waveLength =
      "Wave Length=" + core::generalText(static_cast<int64_t>(m.setup.Points));
  g.setVisible(false);
  // A channel that leaves the loop early keeps its entries empty, so the column writes at the end
  // erase its name and type; its cell colours stay as they were. The odd entries blank the second
  // row of each channel.
  std::array<std::string, 8> names{};
  std::array<std::string, 8> types{};
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const int32_t r = resultRow(ch);
    if (!channelShown(m, s, ch)) {
      // Switched off or not in the wave set; a channel the instrument lacks shows nothing.
      if (m.channelPresent(ch))
        noValues(g, r, 14);
      else
        emptyValues(g, r);
      // Also clears the limits in the channel's second row, which noValues and emptyValues do not
      // touch here.
      showLimits(g, m, ch, false);
      continue;
    }
    const core::SignalType t = s.type(ch);
    const int kind = core::resultKind(t);
    if (kind < 0) {
      // Gate (channel 4 only) or a type text not in the list: no statistics to show.
      emptyValues(g, r);
      showLimits(g, m, ch, false);
    } else if (m.ChResult[ch][kind].TotalCount <= 0) {
      noValues(g, r, 11);
      showLimits(g, m, ch, true);
    } else {
      const core::ChannelResult& rec = m.ChResult[ch][kind];
      const TypeUnits u = unitsFor(t);
      const std::array<std::string, 9> cells = {
          FormatPrefixed(static_cast<float>(rec.MinValue)) + u.minMax,
          FormatPrefixed(static_cast<float>(rec.MaxValue)) + u.minMax,
          FormatPrefixed(static_cast<float>(rec.MeanValue)) + u.meanSigma,
          FormatPrefixed(static_cast<float>(rec.SigmaValue)) + u.meanSigma,
          core::generalText(static_cast<int64_t>(rec.TotalCount)),
          "", "", "", ""};
      SetRowRange(g, r, 3, 11, cells);
      showLimits(g, m, ch, true);
    }
    names[static_cast<size_t>(2 * ch)] = s.ch[ch].SigName;
    types[static_cast<size_t>(2 * ch)] = s.ch[ch].InputSignal;
    SetCellColors(g, r, 1, s.ch[ch].BackColor, s.ch[ch].ForeColor);
  }
  SetColumnRange(g, 2, 9, 1, names);
  SetColumnRange(g, 2, 9, 2, types);
  g.setVisible(true);
  return waveLength;
}

}  // namespace pm::results
