// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/drivers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/cycle_scan.h"
#include "core/encoder_measures.h"
#include "core/levels.h"
#include "core/number_text.h"
#include "core/run_parts.h"

namespace pm::core {
namespace {

// Levels come from the converter codes of instrument data. A wave file's code table holds 8-bit
// screen codes, so file data are always measured in volts — also by the limit-edit driver, which
// would otherwise clear every channel of a file as too small.
bool fromCodes(Driver d, const DriverContext& ctx) {
  if (d == Driver::FileAnalysis) return false;
  if (d == Driver::ReAnalysis || d == Driver::CommAnaProcess) return ctx.InputKind != "FILE";
  return true;
}

bool instrumentPath(Driver d) { return d == Driver::AnalysisCommon || d == Driver::CommAnaProcess; }

// Channel 4's window: the whole record, narrowed to the first gate pulse when channel 4 is a gate.
void findWindow(Driver d, Model& m, const Settings& s, float hysteresis, AnalysisOutput& out) {
  ChannelResult& w = m.window();
  w.WinStart = 0;
  w.WinEnd = m.WavePoints - 1;
  // On the instrument paths channel 4 must be part of the wave set: a trace the instrument
  // did not send holds the samples of an earlier acquisition.
  const bool gate = s.isGate(3) && m.channelPresent(3) &&
                    (d == Driver::FileAnalysis ||
                     (!s.ch[3].DispOff && m.setup.ChDisplay[3] == "ON"));
  if (!gate) return;
  const int32_t last = m.WavePoints - 1;
  LevelPair g;
  if (d == Driver::FileAnalysis) {
    g = FindLevelsFromVolts(m, 3, 0, last);
  } else {
    g = FindGateLevels(m, 0, last);
    const float swing = g.upper - g.lower;
    if (!(swing > m.setup.VoltPerDiv[3] / 3.0f)) {
      if (d == Driver::AnalysisCommon) out.gateMessage();
      return;
    }
  }
  FindGateWindow(m, g, hysteresis, 0, last);
}

// Runs work(ch) for every channel, on worker threads when the window is long enough to pay for
// them. Every worker is joined before this returns.
template <class F>
void runChannels(const std::vector<int>& channels, int32_t n, F& work) {
  constexpr int32_t kParallelFrom = 200'000;
  if (n < kParallelFrom || channels.size() < 2) {
    for (int ch : channels) work(ch);
    return;
  }
  runParts(static_cast<int>(channels.size()), [&](int k) { work(channels[static_cast<size_t>(k)]); });
}

}  // namespace

bool channelInUse(Driver, const Model& m, const Settings& s, int ch) {
  // A trace that is not "ON" was not part of the wave set (the instrument sends only those), so
  // its tables hold the samples of an earlier one.
  return m.channelPresent(ch) && !s.ch[ch].DispOff && m.setup.ChDisplay[ch] == "ON";
}

DriverResult RunAnalysis(Driver d, Model& m, Settings& s, const DriverContext& ctx,
                         AnalysisOutput& out) {
  if (d == Driver::ReAnalysis) {
    auto margin = readStrict(s.LimitPoints);
    if (!margin) {
      out.status(notANumberMessage(kCaptionMargin));
      return DriverResult::NotANumber;
    }
    if (static_cast<float>(*margin) < 0 || static_cast<float>(*margin) > 9) s.LimitPoints = std::string(1, '0');
    if (!ctx.WavesLoaded) return DriverResult::NotRun;
  }

  // Texts read strictly are checked before anything changes.
  const auto maxCycles = maxCyclesFromText(s.MaxCycles);
  if (!maxCycles) {
    out.status(notANumberMessage(kCaptionMaxPeriods));
    return DriverResult::NotANumber;
  }
  const auto margin = readStrict(s.LimitPoints);
  if (!margin) {
    out.status(notANumberMessage(kCaptionMargin));
    return DriverResult::NotANumber;
  }
  double level = readLenient(s.PLevel);
  if (instrumentPath(d)) {
    auto strictLevel = readStrict(s.PLevel);
    if (!strictLevel) {
      out.status(notANumberMessage(kCaptionLevel));
      return DriverResult::NotANumber;
    }
    level = *strictLevel;
  }
  const float levelF = static_cast<float>(level);
  const float hysteresis = static_cast<float>(readLenient(s.Histerisis));

  if (d != Driver::ReAnalysis) findWindow(d, m, s, hysteresis, out);
  ApplyMargin(m, static_cast<float>(*margin));
  const int32_t a0 = m.window().AnaStart, a1 = m.window().AnaEnd;
  const int32_t n = a1 - a0 + 1;
  const bool codes = fromCodes(d, ctx);

  // Channels are independent once the window is fixed: each writes only its own records.
  std::array<bool, kChannels> analysed{};
  auto analyseOne = [&](int ch) {
    ChannelResult& r = m.ChResult[ch][0];
    if (codes) {
      FindLevelsFromCodes(m, ch, a0, a1, levelF);
    } else {
      LevelPair lv = FindLevelsFromVolts(m, ch, a0, a1);
      r.TopLevel = lv.upper;
      r.BaseLevel = lv.lower;
      r.CenterLevel = centerLevel(lv.lower, lv.upper, levelF);
    }
    if (instrumentPath(d) &&
        std::fabs(r.TopLevel - r.BaseLevel) < m.setup.VoltPerDiv[ch] / 3.0f) {
      m.ClearChannelResults(ch);
      m.ZeroChannelStatistics(ch);
      return;
    }
    ChannelParams p;
    p.type = s.type(ch);
    p.vrate = static_cast<float>(readLenient(s.ch[ch].VRate));
    p.maxCycles = *maxCycles;
    AnalyseChannel(m, ch, hysteresis, a0, n, s.OmitRangeEffect, p);
    analysed[static_cast<size_t>(ch)] = true;
  };
  std::vector<int> active;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!channelInUse(d, m, s, ch)) {
      m.ClearChannelResults(ch);
      m.ZeroChannelStatistics(ch);
    } else if (s.isGate(ch)) {
      ChannelResult& r = m.ChResult[ch][0];
      r.TopLevel = r.BaseLevel = r.CenterLevel = 0;
      m.ZeroChannelStatistics(ch);
    } else {
      active.push_back(ch);
    }
  }
  // A reject range that does not fit the window is dropped before the channels run (every scan
  // would drop it alike), so the scans below only read the flag.
  if (!active.empty()) {
    WaveSetup& su = m.setup;
    if (su.RejectStart > n - 1 || su.RejectStart < 1 || su.RejectEnd > n - 1 || su.RejectEnd < 1)
      su.RejectRangeSet = false;
  }
  runChannels(active, n, analyseOne);
  UpdateEncoderMeasures(m, s, analysed);

  if (d != Driver::CommAnaProcess) out.status(kCompletedAnalysis);
  out.resetSearchBars();
  out.repaint();
  if (d == Driver::ReAnalysis || d == Driver::FileAnalysis) out.saveTestResults();
  return DriverResult::Ran;
}

}  // namespace pm::core
