// SPDX-License-Identifier: GPL-3.0-or-later
// An acquisition from dso-sim and the file analysis of the record it left find the same cycles,
// in byte and in word transfer: the instrument path's levels and edges hold for 16-bit codes
// with noise, and for a threshold close to one level.
#include <cmath>

#include "acquisition_fixture.h"
#include "core/drivers.h"
#include "sources/wave_file.h"
#include "sources/wave_trans_file.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

struct Counts {
  std::array<int32_t, 4> count{};
  std::array<double, 4> mean{};
  int32_t winStart = 0, winEnd = 0;
};

Counts countsOf(const core::Model& m) {
  Counts c;
  for (int ch = 0; ch < 4; ++ch) {
    c.count[static_cast<size_t>(ch)] = m.ChResult[ch][core::kTime].TotalCount;
    c.mean[static_cast<size_t>(ch)] = m.ChResult[ch][core::kTime].MeanValue;
  }
  c.winStart = m.window().WinStart;
  c.winEnd = m.window().WinEnd;
  return c;
}

class AcquisitionFileAgree : public AcquisitionTest {
 protected:
  // One acquisition; then the record as a wave file, read back and analysed as "Input from
  // File" does with the same settings.
  void acquireAndReread(Counts& dso, Counts& file) {
    run_.WFStartCommand_Click();
    ASSERT_EQ(run_.lastRun().failure, "");
    dso = countsOf(model_);
    const std::string path = dir_.filePath(QStringLiteral("record.csv")).toStdString();
    const float* ch[4] = {model_.ChWave(0), model_.ChWave(1), model_.ChWave(2), model_.ChWave(3)};
    ASSERT_EQ(sources::WriteWaveFile(path, model_.setup, ch), 0);
    static auto* again = new core::Model();
    ASSERT_EQ(sources::WaveTransFromFile(*again, path).status, 0);
    again->setup.SmoothCount = model_.setup.SmoothCount;
    struct Quiet : core::AnalysisOutput {
      void status(const std::string&) override {}
    } quiet;
    core::Settings s = settings_;
    ASSERT_EQ(core::RunAnalysis(core::Driver::FileAnalysis, *again, s, {"FILE", true}, quiet),
              core::DriverResult::Ran);
    file = countsOf(*again);
  }
};

// 16-bit codes with ordinary noise: the one-division gate on channel 4 is accepted and the index
// pulses inside it are counted, as byte transfer of the same signal counts them.
TEST_F(AcquisitionFileAgree, NoisyGateAndIndexPulsesInWordAndByteTransfer) {
  settings_.ch[2].InputSignal = "P.W.";
  settings_.ch[3].InputSignal = "Gate";
  const struct { int host; const char* mode; } modes[] = {{141, "HIGH_RES"}, {142, "NORMAL"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.mode);
    Sim sim(dir_.filePath(QStringLiteral("sim_%1.log").arg(mode.host)));
    ASSERT_TRUE(sim.start(mode.host, {"--mode", mode.mode, "--noise", "0.02", "--frequency",
                                      "10000", "--tdiv", "0.01"}));
    acq_.IPAdressText = sim.address();
    link_.close();
    state_.LinkOpen = false;
    view_.gateMessages = 0;
    Counts dso, file;
    acquireAndReread(dso, file);
    EXPECT_EQ(view_.gateMessages, 0);
    // gate pulse from 20 % to 80 % of the 100000-point record, each end within 1 %
    EXPECT_NEAR(dso.winStart, 20000, 1100);
    EXPECT_NEAR(dso.winEnd, 80000, 1100);
    // an index pulse every 25 cycles of 100 us: 24 of them inside the gate
    EXPECT_NEAR(dso.count[2], 24, 1);
    EXPECT_NEAR(dso.mean[2], 25e-6, 1e-6);
    // channels 1 and 2: 10 kHz, so the complete cycles of a window of L periods are L - 1 +- 1
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(dso.count[static_cast<size_t>(ch)], (dso.winEnd - dso.winStart) / 100.0 - 1, 1)
          << ch;
      EXPECT_NEAR(dso.mean[static_cast<size_t>(ch)], 1e-4, 1e-7) << ch;
    }
    EXPECT_NEAR(file.winStart, dso.winStart, 1);
    EXPECT_NEAR(file.winEnd, dso.winEnd, 1);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(file.count[static_cast<size_t>(ch)], dso.count[static_cast<size_t>(ch)], 1)
          << ch;
    sim.stop();
  }
}

// A clean +-2.5 division square wave with 4-sample edges and the threshold at 10 %: every one
// of the 499 cycles of the record, at every hysteresis the table of the file path uses.
TEST_F(AcquisitionFileAgree, ThresholdNearTheLowerLevelCountsEveryCycle) {
  settings_.PLevel = "10";
  const struct { int host; const char* mode; } modes[] = {{143, "HIGH_RES"}, {144, "NORMAL"}};
  for (const auto& mode : modes) {
    Sim sim(dir_.filePath(QStringLiteral("sim_%1.log").arg(mode.host)));
    ASSERT_TRUE(sim.start(mode.host, {"--mode", mode.mode, "--noise", "0", "--jitter", "0",
                                      "--levels", "-12.5,12.5", "--offset", "0", "--points",
                                      "10000", "--tdiv", "1E-04", "--rise-time", "3.2E-07",
                                      "--frequency", "500000"}));
    acq_.IPAdressText = sim.address();
    link_.close();
    state_.LinkOpen = false;
    for (const char* hysteresis : {"0", "10", "30"}) {
      SCOPED_TRACE(std::string(mode.mode) + ", hysteresis " + hysteresis);
      settings_.Histerisis = hysteresis;
      Counts dso, file;
      acquireAndReread(dso, file);
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(dso.count[static_cast<size_t>(ch)], 499, 1) << ch;
        EXPECT_NEAR(dso.mean[static_cast<size_t>(ch)], 2e-6, 1e-9) << ch;
        EXPECT_NEAR(file.count[static_cast<size_t>(ch)], dso.count[static_cast<size_t>(ch)], 1)
            << ch;
      }
    }
    sim.stop();
  }
}

}  // namespace
}  // namespace pm::link::testing
