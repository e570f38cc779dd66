// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder measures of one dso-sim record through the instrument path ("Input from DSO",
// levels from converter codes) and through the file path (the same record saved as a wave file,
// levels from volts) agree to within one sample.
#include <cmath>

#include "acquisition_fixture.h"
#include "core/encoder_measures.h"
#include "shell/input_from_file.h"
#include "sources/wave_file.h"

namespace pm::link::testing {
namespace {

// Acquires a dso-sim record through the instrument path, writes the acquired channel tables to a
// wave file, loads that file into a second model and compares the encoder measures of the two.
// Each case first checks the instrument's measures against what its simulator options imply, so
// two paths that are wrong in the same way do not pass as agreement. The order matters: the file
// is written from the model that the acquisition has filled. A separate test expects the simulator
// to exit on bad encoder options.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

struct PathCase {
  const char* name;
  int host;
  QStringList options;
  // A plain function pointer, so the lambdas in the case table must stay without captures.
  void (*check)(const core::EncoderMeasures&);
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PathCase.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class EncoderPaths : public AcquisitionTest, public ::testing::WithParamInterface<PathCase> {};

// 20000 points over 10 ms at 10 kHz: 100 A cycles of 200 samples.
constexpr double kPeriodSamples = 200;
constexpr double kDeg = 360 / kPeriodSamples;  // one sample in degrees
constexpr double kPct = 100 / kPeriodSamples;  // one sample in % of the period

void near(const core::EncoderStat& a, const core::EncoderStat& b, double tolerance,
          const char* what) {
  SCOPED_TRACE(what);
  // A fatal failure here leaves this helper, not the test, which goes on to the next measure.
  ASSERT_EQ(a.measured(), b.measured());
  EXPECT_NEAR(a.min, b.min, tolerance);
  EXPECT_NEAR(a.max, b.max, tolerance);
  EXPECT_NEAR(a.mean, b.mean, tolerance);
  // The count may differ by one whatever the tolerance, as a shift of one sample can move an edge
  // across the record's end.
  EXPECT_NEAR(a.count, b.count, 1);
}

TEST_P(EncoderPaths, FileAndInstrumentAgreeWithinOneSample) {
  const PathCase& c = GetParam();
  startSim(c.host, c.options + QStringList{"--points", "20000", "--noise", "0", "--ppr", "10"});
  // Must equal the simulator's --ppr, since pprErrors is judged against it; Lag60 expects none.
  settings_.Encoder.PPR = "10";
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  ASSERT_TRUE(run_.lastRun().fileErrors.empty()) << run_.lastRun().fileErrors.front();
  const core::EncoderMeasures dso = model_.Encoder;
  ASSERT_TRUE(dso.measured) << dso.note;
  ASSERT_TRUE(dso.indexMeasured) << dso.note;
  EXPECT_EQ(lineCount(state_.DataFolder + "/OutputData/EncoderData.csv"), 3u);
  c.check(dso);

  const std::string wave = dir_.filePath(QStringLiteral("record.csv")).toStdString();
  const float* tables[4] = {model_.ChWave(0), model_.ChWave(1), model_.ChWave(2), model_.ChWave(3)};
  ASSERT_EQ(sources::WriteWaveFile(wave, model_.setup, tables), 0);
  // Static, so it outlives a case: the next one relies on the load replacing the earlier record's
  // measures, and r.loaded is therefore asserted before they are read.
  static core::Model fileModel;
  // A copy, which keeps changes made by the file input out of the fixture's settings.
  core::Settings s = settings_;
  shell::MainState st;
  struct : shell::FileInputView {
    void status(const std::string&) override {}
  } view;
  const shell::FileInputResult r = shell::InputFromFile(fileModel, s, st, wave, "", view);
  ASSERT_TRUE(r.loaded) << r.readError;
  const core::EncoderMeasures& file = fileModel.Encoder;
  ASSERT_TRUE(file.measured) << file.note;

  // One sample in seconds, the tolerance for widths given as times: 10 ms / 20000 points is 0.5
  // us.
  const double delta = static_cast<double>(model_.setup.Delta);
  near(file.phaseDeg, dso.phaseDeg, kDeg, "phase");
  near(file.edgeSeparationS, dso.edgeSeparationS, delta, "edge separation");
  for (int k = 0; k < core::kEncoderStates; ++k)
    near(file.stateWidthPct[k], dso.stateWidthPct[k], kPct, core::kEncoderStateNames[k]);
  near(file.indexWidthS, dso.indexWidthS, delta, "index width");
  // Pulses are whole numbers, so a shift of one sample must not change them and the tolerance is
  // 0.
  near(file.pulsesPerIndex, dso.pulsesPerIndex, 0, "pulses per index");
  EXPECT_EQ(file.indexState, dso.indexState);
  EXPECT_EQ(file.direction, dso.direction);
  EXPECT_EQ(file.reversals, dso.reversals);
  EXPECT_EQ(file.illegalTransitions, dso.illegalTransitions);
  EXPECT_EQ(file.pprErrors, dso.pprErrors);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EncoderPaths,
    ::testing::Values(
        PathCase{"Lag60", 150, {"--phase-deg", "60"},
                 [](const core::EncoderMeasures& e) {
                   EXPECT_NEAR(e.phaseDeg.mean, 60, kDeg);
                   // A lag of 60 degrees leaves "01" 60 / 360 of the period, about 16.7 %,
                   // accepted within 0.5 %.
                   EXPECT_NEAR(e.stateWidthPct[1].mean, 60 / 3.6, kPct);  // "01"
                   EXPECT_EQ(e.direction, core::EncoderDirection::ALeads);
                   EXPECT_EQ(e.pulsesPerIndex.min, 10);
                   EXPECT_EQ(e.pprErrors, 0);
                   // States are numbered in the order they follow one another, not by binary
                   // value: "01" is 1 and "11" is 2.
                   EXPECT_EQ(e.indexState, 2);  // "11"
                   EXPECT_NEAR(e.indexWidthDeg.mean, 90, kDeg);
                 }},
        PathCase{"MissingPulsesAndGlitches", 151,
                 {"--missing-pulse-every", "9", "--glitch-every", "7"},
                 [](const core::EncoderMeasures& e) {
                   // 100 A cycles with a glitch at every seventh give 14, and the bounds leave
                   // room at the record's ends.
                   EXPECT_GE(e.illegalTransitions, 12);
                   EXPECT_LE(e.illegalTransitions, 15);
                   EXPECT_GT(e.pprErrors, 0);
                   EXPECT_LT(e.pulsesPerIndex.min, 10);
                   EXPECT_NEAR(e.phaseDeg.min, 0, kDeg);
                   EXPECT_EQ(e.pprVerdict, core::EncoderVerdict::NG);
                 }},
        PathCase{"TurnsBack", 152, {"--reverse-at", "0.45"},
                 [](const core::EncoderMeasures& e) {
                   EXPECT_EQ(e.direction, core::EncoderDirection::Reverses);
                   EXPECT_EQ(e.reversals, 1);
                   // After the turn the lag changes sign, so the minimum is -90 where forward
                   // running gives +90. The tolerance is 3 * 1.8 = 5.4 degrees.
                   EXPECT_NEAR(e.phaseDeg.min, -90, 3 * kDeg);  // jitter of 0.2 % rms
                   EXPECT_EQ(e.illegalTransitions, 0);
                 }}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(AcquisitionTest, DsoSimRefusesBadEncoderOptions) {
  for (const QStringList& bad :
       {QStringList{"--phase-deg", "x"}, QStringList{"--reverse-at", "1"},
        QStringList{"--missing-pulse-every", "-1"}, QStringList{"--ppr", "0"},
        QStringList{"--ppr", "10", "--index-every", "20"}}) {
    QProcess p;
    p.start(QStringLiteral(PM_DSO_SIM_PATH),
            bad + QStringList{"--listen", QString::fromStdString(pm::testing::loopbackAddress(153))});
    // A simulator that accepted the value would go on listening, so this wait would run out and
    // fail the test.
    ASSERT_TRUE(p.waitForFinished(kSimWaitMs)) << bad.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(p.readAllStandardError().contains("bad option value")) << bad.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace pm::link::testing
