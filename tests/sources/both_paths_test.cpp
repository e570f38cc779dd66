// SPDX-License-Identifier: GPL-3.0-or-later
// The same samples through both paths. The file path writes them as a wave file, reads it back
// with the file source and analyses it as "Input from File" does; the instrument path packs
// them into the transfer block of a byte or word transfer, decodes and smooths that as the
// transfer does and analyses it as an acquisition does. Both must find the cycles the signal
// has, for thresholds near either level, with and without hysteresis, with and without noise.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/drivers.h"
#include "core/model.h"
#include "core/settings.h"
#include "sources/dso_decode.h"
#include "sources/dso_decode_smooth.h"
#include "sources/wave_file.h"
#include "sources/wave_trans_file.h"
#include "wave_test_support.h"

namespace pm::sources {
namespace {

constexpr int32_t kPoints = 12000;
constexpr float kDelta = 1e-7f;
constexpr float kVoltPerDiv = 2.0f;
constexpr double kRamp = 4;          // samples from one level to the other on every edge
constexpr double kNoiseDiv = 0.01;   // rms noise in divisions (0.05 V at 5 V/div)

// A pulse train in divisions of the screen. Every record starts on a flat low stretch.
struct Train {
  const char* name;
  double period;  // samples
  double high;    // samples from the middle of a rise to the middle of the next fall
  double first;   // middle of the first rise
  double lowDiv, highDiv;
  float offset;  // channel offset, volts
  core::SignalType type;
};
const std::array<Train, 4> kTrains = {{
    {"square +-2.5 div", 20, 10, 5.3, -2.5, 2.5, 0.0f, core::SignalType::Period},
    {"one division", 37.3, 18.65, 11.7, 0.0, 1.0, 2.5f, core::SignalType::Period},
    {"short pulses", 200.37, 20, 110.4, -1.5, 0.0, -1.0f, core::SignalType::PulseWidth},
    {"duty 75 %", 50.1, 37.5, 7.6, 0.5, 2.0, 0.0f, core::SignalType::Period},
}};

// Signal in divisions at sample i: linear ramps of kRamp samples between the levels.
double divisions(const Train& t, int32_t i) {
  const auto ramp = [](double x) { return std::clamp(x / kRamp + 0.5, 0.0, 1.0); };
  double f = 0;
  for (double rise = t.first; rise - kRamp < i; rise += t.period)
    f += ramp(i - rise) - ramp(i - rise - t.high);
  return t.lowDiv + (t.highDiv - t.lowDiv) * f;
}

// What the scan can see of the train: rises and falls that end before the last few samples.
struct Truth {
  int32_t cycles = 0, pulses = 0;
};
Truth truthOf(const Train& t) {
  Truth r;
  int32_t rises = 0;
  for (double rise = t.first; rise + kRamp < kPoints - 4; rise += t.period) {
    ++rises;
    if (rise + t.high + kRamp < kPoints - 4) ++r.pulses;
  }
  r.cycles = rises - 1;
  return r;
}

// One record as the instrument sends it: 16-bit codes (8192 per division), for bytes the code
// / 256 rounded, as the converter gives them.
struct Record {
  std::array<std::vector<uint8_t>, 4> block;
  std::array<std::vector<float>, 4> volts;  // the samples as volts, unsmoothed
};

Record makeRecord(WaveFormat format, bool noise) {
  Record r;
  std::mt19937 rng(format == WaveFormat::Word ? 17u : 23u);
  std::normal_distribution<double> gauss(0.0, kNoiseDiv * 8192);
  for (int ch = 0; ch < 4; ++ch) {
    const Train& t = kTrains[static_cast<size_t>(ch)];
    const ChannelScale scale{kVoltPerDiv, t.offset, false};
    std::vector<int16_t> codes(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
      double x = divisions(t, i) * 8192 + (noise ? gauss(rng) : 0.0);
      if (format == WaveFormat::Byte) x = std::nearbyint(x / 256) * 256;
      codes[static_cast<size_t>(i)] =
          static_cast<int16_t>(std::clamp(std::nearbyint(x), -32768.0, 32512.0));
    }
    auto& b = r.block[static_cast<size_t>(ch)];
    for (int16_t c : codes) {
      if (format == WaveFormat::Byte) {
        b.push_back(static_cast<uint8_t>(c / 256));
      } else {
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
        b.push_back(static_cast<uint8_t>(c & 0xFF));
      }
    }
    std::vector<int16_t> raw(kPoints);
    r.volts[static_cast<size_t>(ch)].resize(kPoints);
    EXPECT_EQ(DecodeWave(b, format, 0, kPoints - 1, scale, "CH", raw.data(),
                         r.volts[static_cast<size_t>(ch)].data()),
              "");
  }
  return r;
}

core::WaveSetup setupOf(WaveFormat format) {
  core::WaveSetup s;
  s.ModelName = "DS-5354";
  s.ChannelCount = 4;
  s.SamplingMode = format == WaveFormat::Word ? "HIGH_RES" : "NORMAL";
  s.Points = kPoints;
  s.Delta = kDelta;
  s.TimePerDiv = kDelta * kPoints / 10;
  for (int ch = 0; ch < 4; ++ch) {
    s.VoltPerDiv[static_cast<size_t>(ch)] = kVoltPerDiv;
    s.ChOffset[static_cast<size_t>(ch)] = kTrains[static_cast<size_t>(ch)].offset;
    s.ChDisplay[static_cast<size_t>(ch)] = "ON";
    s.Coupling[static_cast<size_t>(ch)] = "DC";
    s.Bandwidth[static_cast<size_t>(ch)] = "OFF";
  }
  s.SmoothCount = 3;
  return s;
}

// The instrument's tables after a transfer with smoothing count 3.
void loadFromInstrument(core::Model& m, const Record& r, WaveFormat format) {
  m.setup = setupOf(format);
  m.WavePoints = kPoints;
  for (int ch = 0; ch < 4; ++ch) {
    const Train& t = kTrains[static_cast<size_t>(ch)];
    DecodeAndSmooth(r.block[static_cast<size_t>(ch)], format, 0, kPoints - 1,
                    {kVoltPerDiv, t.offset, false}, kPoints, 3, 1, m.RawScratch(),
                    m.VoltScratch(), m.ChRaw(ch), m.ChWave(ch));
  }
}

struct Quiet : core::AnalysisOutput {
  void status(const std::string&) override {}
};

struct Measured {
  int32_t count;
  double mean;  // seconds
};

std::array<Measured, 4> analyse(core::Model& m, core::Driver d, const std::string& level,
                                const std::string& hysteresis) {
  core::Settings s;
  s.PLevel = level;
  s.Histerisis = hysteresis;
  s.MaxCycles = "500000";
  for (int ch = 0; ch < 4; ++ch)
    s.ch[static_cast<size_t>(ch)].InputSignal =
        std::string(core::kSignalTypeTexts[static_cast<size_t>(kTrains[static_cast<size_t>(ch)].type)]);
  Quiet out;
  const core::DriverContext ctx{d == core::Driver::FileAnalysis ? "FILE" : "DSO", true};
  EXPECT_EQ(core::RunAnalysis(d, m, s, ctx, out), core::DriverResult::Ran);
  std::array<Measured, 4> r{};
  for (int ch = 0; ch < 4; ++ch) {
    const core::ChannelResult& t = m.ChResult[ch][core::kTime];
    r[static_cast<size_t>(ch)] = {t.TotalCount, t.MeanValue};
  }
  return r;
}

core::Model& model() {
  static auto* m = new core::Model();
  return *m;
}

struct PathCase {
  WaveFormat format;
  bool noise;
};
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << (c.format == WaveFormat::Word ? "words" : "bytes") << (c.noise ? " with noise" : ", clean");
}

class BothPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(BothPaths, FindTheCyclesTheSignalHasAtEveryLevelAndHysteresis) {
  const PathCase& pc = GetParam();
  const Record rec = makeRecord(pc.format, pc.noise);
  testing::TempDir dir;
  const std::string file = dir.file("record.csv");
  {
    const float* ch[4] = {rec.volts[0].data(), rec.volts[1].data(), rec.volts[2].data(),
                          rec.volts[3].data()};
    ASSERT_EQ(WriteWaveFile(file, setupOf(pc.format), ch), 0);
  }
  core::Model& m = model();
  for (const char* level : {"10", "20", "50", "80", "90"}) {
    for (const char* hysteresis : {"0", "10", "30"}) {
      const double lambda = std::stod(level) / 100;
      std::array<Measured, 4> file_{}, dso{};
      ASSERT_EQ(WaveTransFromFile(m, file).status, 0);
      m.setup.SmoothCount = 3;
      file_ = analyse(m, core::Driver::FileAnalysis, level, hysteresis);
      loadFromInstrument(m, rec, pc.format);
      dso = analyse(m, core::Driver::AnalysisCommon, level, hysteresis);
      for (int ch = 0; ch < 4; ++ch) {
        const Train& t = kTrains[static_cast<size_t>(ch)];
        const Truth truth = truthOf(t);
        const bool pw = t.type == core::SignalType::PulseWidth;
        const int32_t expected = pw ? truth.pulses : truth.cycles;
        // A pulse measured at a threshold lambda of the way up is wider by (1 - 2 lambda) ramps.
        const double samples = pw ? t.high + (1 - 2 * lambda) * kRamp : t.period;
        for (const auto& [path, got] : {std::pair{"file", file_[static_cast<size_t>(ch)]},
                                        std::pair{"instrument", dso[static_cast<size_t>(ch)]}}) {
          SCOPED_TRACE(std::string(path) + " path, " + t.name + ", level " + level +
                       ", hysteresis " + hysteresis);
          EXPECT_NEAR(got.count, expected, 1);
          EXPECT_NEAR(got.mean / static_cast<double>(kDelta), samples, pw ? 1.0 : 0.1);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Transfers, BothPaths,
                         ::testing::Values(PathCase{WaveFormat::Byte, false},
                                           PathCase{WaveFormat::Byte, true},
                                           PathCase{WaveFormat::Word, false},
                                           PathCase{WaveFormat::Word, true}),
                         [](const ::testing::TestParamInfo<PathCase>& i) {
                           return std::string(i.param.format == WaveFormat::Word ? "Words"
                                                                                 : "Bytes") +
                                  (i.param.noise ? "Noisy" : "Clean");
                         });

}  // namespace
}  // namespace pm::sources
