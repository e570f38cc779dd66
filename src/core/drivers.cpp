#include "core/drivers.h"

#include <cmath>

#include "core/cycle_scan.h"
#include "core/levels.h"
#include "core/number_text.h"

namespace pm::core {
namespace {

bool fromCodes(Driver d, const DriverContext& ctx) {
  if (d == Driver::FileAnalysis) return false;
  if (d == Driver::ReAnalysis) return ctx.InputKind != "FILE";
  return true;
}

bool instrumentPath(Driver d) { return d == Driver::AnalysisCommon || d == Driver::CommAnaProcess; }

// Channel 4's window: the whole record, narrowed to the first gate pulse when channel 4 is a gate.
void findWindow(Driver d, Model& m, const Settings& s, float hysteresis, AnalysisOutput& out) {
  ChannelResult& w = m.window();
  w.WinStart = 0;
  w.WinEnd = m.WavePoints - 1;
  const bool gate = s.isGate(3) && m.channelPresent(3) &&
                    (d == Driver::FileAnalysis || !s.ch[3].DispOff);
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
  const float c = static_cast<float>((static_cast<double>(g.upper) + g.lower) / 2.0);
  const float half = (g.upper - c) * hysteresis / 100.0f;
  FindGateWindow(m, c, half, 0, last);
}

}  // namespace

bool channelInUse(Driver d, const Model& m, const Settings& s, int ch) {
  if (!m.channelPresent(ch) || s.ch[ch].DispOff) return false;
  if (d == Driver::AnalysisCommon) return true;
  return m.setup.ChDisplay[ch] == "ON";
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

  for (int ch = 0; ch < kChannels; ++ch) {
    if (!channelInUse(d, m, s, ch)) {
      m.ClearChannelResults(ch);
      m.ZeroChannelStatistics(ch);
      continue;
    }
    ChannelResult& r = m.ChResult[ch][0];
    if (s.isGate(ch)) {
      r.TopLevel = r.BaseLevel = r.CenterLevel = 0;
      m.ZeroChannelStatistics(ch);
      continue;
    }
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
      continue;
    }
    ChannelParams p;
    p.type = s.type(ch);
    p.vrate = static_cast<float>(readLenient(s.ch[ch].VRate));
    p.maxCycles = *maxCycles;
    AnalyseChannel(m, ch, hysteresis, a0, n, s.OmitRangeEffect, p);
  }

  if (d != Driver::CommAnaProcess) out.status(kCompletedAnalysis);
  out.resetSearchBars();
  out.repaint();
  if (d == Driver::ReAnalysis || d == Driver::FileAnalysis) out.saveTestResults();
  return DriverResult::Ran;
}

}  // namespace pm::core
