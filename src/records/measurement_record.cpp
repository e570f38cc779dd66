// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/measurement_record.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include <array>
#include <atomic>
#include <cmath>

#include "core/encoder_measures.h"
#include "core/number_text.h"
#include "results/cycle_values.h"
#include "results/result_display.h"

namespace pm::records {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The last (milliseconds << 12 | sequence) a record's UUID was made with in this process.
std::atomic<uint64_t> gLastUuidStamp{0};

// A UUID of version 7: the record's time in milliseconds since 1970 in its first 48 bits, a
// sequence in the next 12 that keeps the UUIDs of this process in the order they were made
// (also within one millisecond, or when the clock steps back), and 62 random bits. Records
// made one after another sort after each other, so each of the tables keyed by the UUID adds
// its rows at the end of its index instead of at a random place in it.
std::string timeOrderedUuid(int64_t msSinceEpoch) {
  const uint64_t now = static_cast<uint64_t>(msSinceEpoch < 0 ? 0 : msSinceEpoch) << 12;
  uint64_t last = gLastUuidStamp.load();
  uint64_t stamp;
  do {
    stamp = now > last ? now : last + 1;
  } while (!gLastUuidStamp.compare_exchange_weak(last, stamp));
  const uint64_t ms = stamp >> 12;
  const uint64_t seq = stamp & 0xfff;
  std::array<quint32, 2> random;
  QRandomGenerator::system()->fillRange(random.data(), random.size());
  std::array<unsigned char, 16> b{};
  for (int i = 0; i < 6; ++i) b[static_cast<size_t>(i)] = static_cast<unsigned char>(ms >> (40 - 8 * i));
  b[6] = static_cast<unsigned char>(0x70 | (seq >> 8));
  b[7] = static_cast<unsigned char>(seq);
  const uint64_t r = (uint64_t{random[0]} << 32) | random[1];
  b[8] = static_cast<unsigned char>(0x80 | ((r >> 56) & 0x3f));
  for (int i = 9; i < 16; ++i) b[static_cast<size_t>(i)] = static_cast<unsigned char>(r >> (8 * (15 - i)));
  const QByteArray bytes(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
  return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toStdString();
}

std::string compact(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Floats go through double: QJsonValue has no float32.
QJsonValue num(double v) { return QJsonValue(v); }

std::string setupJson(const core::WaveSetup& w, int32_t points) {
  QJsonObject o;
  o["ModelName"] = q(w.ModelName);
  o["ChannelCount"] = w.ChannelCount;
  o["FileVersion"] = q(w.FileVersion);
  o["AcqTime"] = q(w.AcqTime);
  o["SamplingMode"] = q(w.SamplingMode);
  o["TimePerDiv"] = num(w.TimePerDiv);
  o["Delay"] = num(w.Delay);
  o["Delta"] = num(w.Delta);
  o["Points"] = w.Points;
  o["WavePoints"] = points;
  o["TrigLevel"] = num(w.TrigLevel);
  o["TrigSource"] = q(w.TrigSource);
  o["AcqMode"] = q(w.AcqMode);
  QJsonArray vdiv, offset, invert, coupling, bandwidth, display;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    vdiv.append(num(w.VoltPerDiv[ch]));
    offset.append(num(w.ChOffset[ch]));
    invert.append(w.ChInvert[ch]);
    coupling.append(q(w.Coupling[ch]));
    bandwidth.append(q(w.Bandwidth[ch]));
    display.append(q(w.ChDisplay[ch]));
  }
  o["VoltPerDiv"] = vdiv;
  o["ChOffset"] = offset;
  o["ChInvert"] = invert;
  o["Coupling"] = coupling;
  o["Bandwidth"] = bandwidth;
  o["ChDisplay"] = display;
  o["CursorPos1"] = num(w.CursorPos1);
  o["CursorPos2"] = num(w.CursorPos2);
  o["RejectRangeSet"] = w.RejectRangeSet;
  o["RejectStart"] = w.RejectStart;
  o["RejectEnd"] = w.RejectEnd;
  o["ZoomTimePerDiv"] = num(w.ZoomTimePerDiv);
  o["ZoomDelay"] = num(w.ZoomDelay);
  o["SmoothCount"] = w.SmoothCount;
  return compact(o);
}

std::string settingsJson(const core::Settings& s, const core::Model& m) {
  QJsonObject o;
  o["Level"] = q(s.PLevel);
  o["Hysteresis"] = q(s.Histerisis);
  o["Smoothing"] = q(s.SmoothingNo);
  o["MaxPeriods"] = q(s.MaxCycles);
  o["Margin"] = q(s.LimitPoints);
  o["RejectRange"] = s.OmitRangeEffect;
  o["AnalysisStart"] = m.window().AnaStart;
  o["AnalysisEnd"] = m.window().AnaEnd;
  o["WindowStart"] = m.window().WinStart;
  o["WindowEnd"] = m.window().WinEnd;
  QJsonArray chs;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    QJsonObject c;
    c["type"] = q(s.ch[ch].InputSignal);
    c["vrate"] = q(s.ch[ch].VRate);
    c["off"] = s.ch[ch].DispOff;
    c["signal_name"] = q(s.ch[ch].SigName);
    chs.append(c);
  }
  o["channels"] = chs;
  QJsonObject enc;
  enc["A"] = s.Encoder.A + 1;
  enc["B"] = s.Encoder.B + 1;
  enc["Z"] = s.Encoder.Z + 1;
  enc["PPR"] = q(s.Encoder.PPR);
  enc["PhaseLow"] = q(s.Encoder.PhaseLow);
  enc["PhaseHigh"] = q(s.Encoder.PhaseHigh);
  enc["StateLow"] = q(s.Encoder.StateLow);
  enc["StateHigh"] = q(s.Encoder.StateHigh);
  o["encoder"] = enc;
  return compact(o);
}

QJsonValue statJson(const core::EncoderStat& st) {
  if (!st.measured()) return QJsonValue::Null;
  QJsonObject o;
  o["min"] = st.min;
  o["max"] = st.max;
  o["mean"] = st.mean;
  o["sigma"] = st.sigma;
  o["count"] = st.count;
  return o;
}

QJsonValue verdictJson(core::EncoderVerdict v) {
  if (v == core::EncoderVerdict::None) return QJsonValue::Null;
  return QString::fromLatin1(core::verdictText(v));
}

// The encoder measures under the names the CLI's JSON gives them; empty when A and B were not
// both analysed.
std::string encoderJson(const core::Model& m, const core::Settings& s) {
  const core::EncoderMeasures& e = m.Encoder;
  if (!s.Encoder.enabled() || !e.measured) return {};
  QJsonObject o;
  o["a"] = s.Encoder.A + 1;
  o["b"] = s.Encoder.B + 1;
  o["z"] = s.Encoder.indexSet() ? QJsonValue(s.Encoder.Z + 1) : QJsonValue::Null;
  o["phase_deg"] = statJson(e.phaseDeg);
  o["edge_separation_s"] = statJson(e.edgeSeparationS);
  o["edge_separation_min_pct"] =
      std::isfinite(e.edgeSeparationMinPct) ? QJsonValue(e.edgeSeparationMinPct) : QJsonValue::Null;
  QJsonObject states;
  for (int k = 0; k < core::kEncoderStates; ++k)
    states[QLatin1String(core::kEncoderStateNames[k])] = statJson(e.stateWidthPct[k]);
  o["state_width_pct"] = states;
  o["direction"] = e.direction == core::EncoderDirection::None
                       ? QJsonValue::Null
                       : QJsonValue(e.direction == core::EncoderDirection::Reverses
                                        ? QStringLiteral("reverses")
                                        : q(core::directionText(e)));
  o["reversals"] = e.reversals;
  if (e.indexMeasured) {
    QJsonObject index;
    index["count"] = e.indexCount;
    index["width_s"] = statJson(e.indexWidthS);
    index["width_deg"] = statJson(e.indexWidthDeg);
    index["pulses_per_index"] = statJson(e.pulsesPerIndex);
    index["state"] = e.indexState == core::kIndexStateMixed
                         ? QJsonValue(QStringLiteral("mixed"))
                         : e.indexState >= 0
                               ? QJsonValue(QLatin1String(core::kEncoderStateNames[e.indexState]))
                               : QJsonValue::Null;
    o["index"] = index;
  } else {
    o["index"] = QJsonValue::Null;
  }
  o["illegal_transitions"] = e.illegalTransitions;
  o["ppr_errors"] = e.pprErrors >= 0 ? QJsonValue(e.pprErrors) : QJsonValue::Null;
  QJsonObject verdicts;
  verdicts["phase"] = verdictJson(e.phaseVerdict);
  verdicts["state_width"] = verdictJson(e.stateVerdict);
  verdicts["ppr"] = verdictJson(e.pprVerdict);
  o["verdicts"] = verdicts;
  return compact(o);
}

bool hasStatistics(const core::Model& m, const core::Settings& s, int ch) {
  return results::channelShown(m, s, ch) && !s.isGate(ch) && core::resultKind(s.type(ch)) >= 0;
}

}  // namespace

MeasurementRecord BuildRecord(const core::Model& m, const core::Settings& s,
                              const shell::RecordContext& ctx, const std::string& station,
                              bool keepCycles) {
  MeasurementRecord r;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  r.uuid = timeOrderedUuid(now.toMSecsSinceEpoch());
  r.station = station;
  r.recordedAt = now.toString(Qt::ISODateWithMs).toStdString();
  r.reason = shell::recordReasonText(ctx.reason);
  r.seriesId = ctx.seriesId;
  r.repeat = ctx.repeat;
  r.seriesTotal = ctx.seriesTotal;
  r.sourcePath = ctx.sourcePath;
  r.sample = s.SampleNo;
  r.sampleIndex = core::toInt32(core::readLenient(s.SampleIndex)).value_or(0);
  r.instrumentId = ctx.instrumentId;
  r.instrumentAddress = ctx.instrumentAddress;
  r.setupJson = setupJson(m.setup, m.WavePoints);
  r.settingsJson = settingsJson(s, m);
  r.encoderJson = encoderJson(m, s);
  r.resultsPath = ctx.resultsPath;
  r.detailPath = ctx.detailPath;
  r.wavePath = ctx.wavePath;
  r.screenPath = ctx.screenPath;

  const float hysteresis = static_cast<float>(core::readLenient(s.Histerisis));
  for (int ch = 0; ch < core::kChannels; ++ch) {
    ChannelRecord& c = r.channels[ch];
    const core::ChannelSettings& cs = s.ch[ch];
    c.channel = ch + 1;
    c.type = cs.InputSignal;
    c.signalName = cs.SigName;
    c.vrate = cs.VRate;
    c.off = cs.DispOff;
    c.analysed = hasStatistics(m, s, ch);
    const core::ChannelResult& lv = m.ChResult[ch][0];
    c.levelUnit = ctx.inputKind == "DSO" ? "code" : "V";
    c.topLevel = lv.TopLevel;
    c.baseLevel = lv.BaseLevel;
    c.threshold = lv.CenterLevel;
    const float half = (lv.TopLevel - lv.CenterLevel) * hysteresis / 100.0f;
    c.bandLow = lv.CenterLevel - half;
    c.bandHigh = lv.CenterLevel + half;
    for (int k = 0; k < 2; ++k) {
      c.ngCount[k] = m.ChResult[ch][k].NgCount;
      c.lowerLimit[k] = m.ChResult[ch][k].LowerLimit;
      c.upperLimit[k] = m.ChResult[ch][k].UpperLimit;
    }
    if (!c.analysed) continue;
    c.kind = core::resultKind(s.type(ch));
    const results::TypeUnits u = results::unitsFor(s.type(ch));
    c.unit = u.minMax ? u.minMax : "";
    c.meanUnit = u.meanSigma ? u.meanSigma : "";
    while (!c.unit.empty() && c.unit.front() == ' ') c.unit.erase(0, 1);
    while (!c.meanUnit.empty() && c.meanUnit.front() == ' ') c.meanUnit.erase(0, 1);
    const core::ChannelResult& st = m.ChResult[ch][c.kind];
    c.min = st.MinValue;
    c.max = st.MaxValue;
    c.mean = st.MeanValue;
    c.sigma = st.SigmaValue;
    c.cycleCount = st.CycleCount;
    c.totalCount = st.TotalCount;
    if (!keepCycles) continue;
    results::CycleSeries series;
    results::collectCycles(m, s, ch, series);
    const size_t n = series.values.size();
    c.values.resize(n);
    c.midEdges.resize(n);
    c.outOfLimits.resize(n);
    for (size_t k = 0; k < n; ++k) {
      c.values[k] = static_cast<float>(series.values[k]);
      c.midEdges[k] = static_cast<float>(series.edges[k]);
      c.outOfLimits[k] = k < series.outOfLimits.size() && series.outOfLimits[k] ? 1.0f : 0.0f;
    }
    c.cycleUnit = series.unit;
    c.cycleResolution = series.resolution;
    c.cycleLimitsSet = series.limits.has_value();
    if (series.limits) {
      c.cycleLower = series.limits->lower;
      c.cycleUpper = series.limits->upper;
    }
    c.cycleMean = series.mean;
    c.cycleSigma = series.sigma;
    c.cycleMin = series.min;
    c.cycleMax = series.max;
  }
  return r;
}

}  // namespace pm::records
