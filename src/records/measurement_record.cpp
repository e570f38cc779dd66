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
#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/encoder_measures.h"
#include "core/number_text.h"
#include "records/json_text.h"
#include "results/cycle_values.h"
#include "results/result_display.h"

namespace pm::records {
namespace {

// Flattens one finished analysis into a MeasurementRecord of plain values. BuildRecord copies the
// context, turns the setup, the settings and the encoder measures into compact JSON texts, then
// fills one ChannelRecord per channel in stages: settings, levels and limits for every channel,
// statistics only where hasStatistics holds, and cycle values only when asked for. Model, settings
// and context are only read, and have to belong to the same analysis, since nothing here compares
// them.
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
  for (int i = 0; i < 6; ++i)
    b[static_cast<size_t>(i)] = static_cast<unsigned char>(ms >> (40 - 8 * i));
  b[6] = static_cast<unsigned char>(0x70 | (seq >> 8));
  b[7] = static_cast<unsigned char>(seq);
  const uint64_t r = (uint64_t{random[0]} << 32) | random[1];
  b[8] = static_cast<unsigned char>(0x80 | ((r >> 56) & 0x3f));
  for (int i = 9; i < 16; ++i)
    b[static_cast<size_t>(i)] = static_cast<unsigned char>(r >> (8 * (15 - i)));
  const QByteArray bytes(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
  return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toStdString();
}

std::string compact(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Floats go through double: QJsonValue has no float32.
QJsonValue num(double v) { return QJsonValue(v); }

QJsonValue jsonOf(const std::string& v) { return q(v); }
QJsonValue jsonOf(float v) { return num(v); }
QJsonValue jsonOf(bool v) { return v; }
QJsonValue jsonOf(int16_t v) { return v; }
QJsonValue jsonOf(int32_t v) { return v; }
template <class T, size_t N>
QJsonValue jsonOf(const std::array<T, N>& v) {
  static_assert(N >= core::kChannels);
  QJsonArray a;
  for (int ch = 0; ch < core::kChannels; ++ch) a.append(jsonOf(v[static_cast<size_t>(ch)]));
  return a;
}

// Builds a JSON object from the fields a list names.
struct JsonFields {
  QJsonObject o;
  template <class T>
  void operator()(const char* name, const T& v) {
    o[QLatin1String(name)] = jsonOf(v);
  }
};

// The same fields as bytes: equal bytes, equal fields, so equal JSON texts.
struct FieldBytes {
  std::string bytes;
  template <class T>
  void raw(const T& v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void add(const std::string& v) {
    raw(v.size());
    bytes += v;
  }
  void add(float v) { raw(v); }
  void add(bool v) { raw(v); }
  void add(int16_t v) { raw(v); }
  void add(int32_t v) { raw(v); }
  template <class T, size_t N>
  void add(const std::array<T, N>& v) {
    for (int ch = 0; ch < core::kChannels; ++ch) add(v[static_cast<size_t>(ch)]);
  }
  template <class T>
  void operator()(const char*, const T& v) {
    add(v);
  }
};

// The instrument setup's fields as the record keeps them (per channel arrays: the four
// channels).
template <class F>
void setupFields(const core::WaveSetup& w, int32_t points, F& f) {
  f("ModelName", w.ModelName);
  f("ChannelCount", w.ChannelCount);
  f("FileVersion", w.FileVersion);
  f("AcqTime", w.AcqTime);
  f("SamplingMode", w.SamplingMode);
  f("TimePerDiv", w.TimePerDiv);
  f("Delay", w.Delay);
  f("Delta", w.Delta);
  f("Points", w.Points);
  f("WavePoints", points);
  f("TrigLevel", w.TrigLevel);
  f("TrigSource", w.TrigSource);
  f("AcqMode", w.AcqMode);
  f("VoltPerDiv", w.VoltPerDiv);
  f("ChOffset", w.ChOffset);
  f("ChInvert", w.ChInvert);
  f("Coupling", w.Coupling);
  f("Bandwidth", w.Bandwidth);
  f("ChDisplay", w.ChDisplay);
  f("CursorPos1", w.CursorPos1);
  f("CursorPos2", w.CursorPos2);
  f("RejectRangeSet", w.RejectRangeSet);
  f("RejectStart", w.RejectStart);
  f("RejectEnd", w.RejectEnd);
  f("ZoomTimePerDiv", w.ZoomTimePerDiv);
  f("ZoomDelay", w.ZoomDelay);
  f("SmoothCount", w.SmoothCount);
}

// The analysis settings' fields as the record keeps them, but for the per-channel and the
// encoder ones, which nest (settingsJson).
template <class F>
void settingsFields(const core::Settings& s, const core::Model& m, F& f) {
  f("Level", s.PLevel);
  f("Hysteresis", s.Histerisis);
  f("Smoothing", s.SmoothingNo);
  f("MaxPeriods", s.MaxCycles);
  f("Margin", s.LimitPoints);
  f("RejectRange", s.OmitRangeEffect);
  f("AnalysisStart", m.window().AnaStart);
  f("AnalysisEnd", m.window().AnaEnd);
  f("WindowStart", m.window().WinStart);
  f("WindowEnd", m.window().WinEnd);
}
template <class F>
void channelSettingsFields(const core::ChannelSettings& c, F& f) {
  f("type", c.InputSignal);
  f("vrate", c.VRate);
  f("off", c.DispOff);
  f("signal_name", c.SigName);
}
template <class F>
void encoderSettingsFields(const core::EncoderSettings& e, F& f) {
  f("A", int32_t{e.A + 1});
  f("B", int32_t{e.B + 1});
  f("Z", int32_t{e.Z + 1});
  f("PPR", e.PPR);
  f("PhaseLow", e.PhaseLow);
  f("PhaseHigh", e.PhaseHigh);
  f("StateLow", e.StateLow);
  f("StateHigh", e.StateHigh);
}

// The text last made of each kind of field, with their bytes: a series records the same setup
// and settings again and again, and the text made once is reused while they stay the same.
struct TextCache {
  std::string bytes, text;
  template <class Make>
  const std::string& get(std::string key, Make&& make) {
    if (text.empty() || key != bytes) {
      text = make();
      bytes = std::move(key);
    }
    return text;
  }
};

std::string setupJson(const core::WaveSetup& w, int32_t points) {
  FieldBytes key;
  setupFields(w, points, key);
  thread_local TextCache cache;
  return cache.get(std::move(key.bytes), [&] {
    JsonFields f;
    setupFields(w, points, f);
    return compact(f.o);
  });
}

std::string settingsJson(const core::Settings& s, const core::Model& m) {
  FieldBytes key;
  settingsFields(s, m, key);
  for (int ch = 0; ch < core::kChannels; ++ch) channelSettingsFields(s.ch[ch], key);
  encoderSettingsFields(s.Encoder, key);
  thread_local TextCache cache;
  return cache.get(std::move(key.bytes), [&] {
    JsonFields f;
    settingsFields(s, m, f);
    QJsonArray chs;
    for (int ch = 0; ch < core::kChannels; ++ch) {
      JsonFields c;
      channelSettingsFields(s.ch[ch], c);
      chs.append(c.o);
    }
    f.o["channels"] = chs;
    JsonFields enc;
    encoderSettingsFields(s.Encoder, enc);
    f.o["encoder"] = enc.o;
    return compact(f.o);
  });
}

// The AB states in the order of their names (00, 01, 10, 11): a JSON object's keys are sorted.
constexpr std::array<size_t, core::kEncoderStates> kStatesByName = {0, 1, 3, 2};
static_assert([] {
  for (size_t i = 1; i < kStatesByName.size(); ++i)
    if (!(std::string_view(core::kEncoderStateNames[kStatesByName[i - 1]]) <
          std::string_view(core::kEncoderStateNames[kStatesByName[i]])))
      return false;
  return true;
}());

void statJson(JsonText& j, const core::EncoderStat& st) {
  if (!st.measured()) {
    j.null();
    return;
  }
  j.open()
      .key("count").integer(st.count)
      .key("max").number(st.max)
      .key("mean").number(st.mean)
      .key("min").number(st.min)
      .key("sigma").number(st.sigma)
      .close();
}

void verdictJson(JsonText& j, core::EncoderVerdict v) {
  if (v == core::EncoderVerdict::None)
    j.null();
  else
    j.text(core::verdictText(v));
}

// The encoder measures under the names the CLI's JSON gives them; empty when A and B were not
// both analysed. Written straight as text, every object's keys in sorted order: the text is the
// one a QJsonObject of the same values gave (records stored before hold those texts).
std::string encoderJson(const core::Model& m, const core::Settings& s) {
  const core::EncoderMeasures& e = m.Encoder;
  if (!s.Encoder.enabled() || !e.measured) return {};
  JsonText j;
  j.open().key("a").integer(s.Encoder.A + 1).key("b").integer(s.Encoder.B + 1);
  j.key("direction");
  if (e.direction == core::EncoderDirection::None)
    j.null();
  else if (e.direction == core::EncoderDirection::Reverses)
    j.text("reverses");
  else
    j.text(core::directionText(e));
  j.key("edge_separation_min_pct").number(e.edgeSeparationMinPct);  // null when not finite
  statJson(j.key("edge_separation_s"), e.edgeSeparationS);
  j.key("illegal_transitions").integer(e.illegalTransitions);
  j.key("index");
  if (e.indexMeasured) {
    j.open().key("count").integer(e.indexCount);
    statJson(j.key("pulses_per_index"), e.pulsesPerIndex);
    j.key("state");
    if (e.indexState == core::kIndexStateMixed)
      j.text("mixed");
    else if (e.indexState >= 0)
      j.text(core::kEncoderStateNames[static_cast<size_t>(e.indexState)]);
    else
      j.null();
    statJson(j.key("width_deg"), e.indexWidthDeg);
    statJson(j.key("width_s"), e.indexWidthS);
    j.close();
  } else {
    j.null();
  }
  statJson(j.key("phase_deg"), e.phaseDeg);
  j.key("ppr_errors");
  if (e.pprErrors >= 0)
    j.integer(e.pprErrors);
  else
    j.null();
  j.key("reversals").integer(e.reversals);
  j.key("state_width_pct").open();
  for (const size_t k : kStatesByName)
    statJson(j.key(core::kEncoderStateNames[k]), e.stateWidthPct[k]);
  j.close();
  j.key("verdicts").open();
  verdictJson(j.key("phase"), e.phaseVerdict);
  verdictJson(j.key("ppr"), e.pprVerdict);
  verdictJson(j.key("state_width"), e.stateVerdict);
  j.close();
  j.key("z");
  if (s.Encoder.indexSet())
    j.integer(s.Encoder.Z + 1);
  else
    j.null();
  return j.close().take();
}

// BuildRecord uses the kind as a row index into ChResult, so the test for a kind of 0 or more also
// keeps that index from being negative.
bool hasStatistics(const core::Model& m, const core::Settings& s, int ch) {
  return results::channelShown(m, s, ch) && !s.isGate(ch) && core::resultKind(s.type(ch)) >= 0;
}

}  // namespace

std::string utcTimeText(int64_t msSinceEpoch) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{msSinceEpoch}};
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{t - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

MeasurementRecord BuildRecord(const core::Model& m, const core::Settings& s,
                              const shell::RecordContext& ctx, const std::string& station,
                              bool keepCycles) {
  MeasurementRecord r;
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  r.uuid = timeOrderedUuid(now);
  r.station = station;
  r.recordedAt = utcTimeText(now);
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
