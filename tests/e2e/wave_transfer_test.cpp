// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument transfer of long records (decoded and smoothed on the pool), in both decode
// plans: blocks decoded into staging tables while the next one arrives, and blocks kept until
// every channel has arrived and decoded into the channel tables then. Each plan gives what a
// plain one-thread decoding of the same blocks gives; a fault in a later transfer, after the
// staging tables have been released and filled again, leaves the wave set exactly as it was;
// a channel that is not transferred keeps its samples.
#include "acquisition_fixture.h"
#include "link/dso_wave_trans.h"
#include "sources/dso_decode.h"
#include "sources/dso_transfer.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

// Long enough for the helper threads and for several pieces per thread.
constexpr int32_t kPoints = 400'000;

using Plan = DsoContext::DecodePlan;

struct TransferCase {
  const char* name;
  int host;
  Plan plan;
  const char* mode;  // "HIGH_RES": words; "NORMAL": bytes
  bool gate;         // channel 4 as a gate: channels 1 to 3 over its first pulse
};
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class WaveTransferTest : public AcquisitionTest,
                         public ::testing::WithParamInterface<TransferCase> {
 protected:
  // The simulator with the case's record and any fault options, and the link to it.
  // Each test of a case has an address of its own (ctest runs them side by side): the case's
  // host plus 10 × hostOffset.
  void begin(const QStringList& faults = {}, int hostOffset = 0) {
    const TransferCase& t = GetParam();
    startSim(t.host + 10 * hostOffset, QStringList{"--points", QString::number(kPoints), "--mode", t.mode,
                                 "--acquire-ms", "0", "--noise", "0.05"} +
                         faults);
    ctx_.decodePlan = t.plan;
    state_.SmoothCount = 5;
    if (t.gate) settings_.ch[3].InputSignal = "Gate";
    ASSERT_TRUE(openLink(ctx_, LinkUse::Acquisition)) << ctx_.failure;
  }

  // A new record on the instrument.
  void acquire() { ASSERT_TRUE(send(ctx_, "WSGL")) << ctx_.failure; }

  // Channel ch as the plain functions make it from a block read afresh: one thread, the
  // scratch tables of the design, the smoothing over the whole record.
  void expectPlainDecoding(int ch) {
    const core::WaveSetup& s = model_.setup;
    const sources::WaveFormat format = sources::formatForSamplingMode(s.SamplingMode);
    const bool wholeRecord = ch == 3 && settings_.isGate(3);
    const sources::TransferRange range = sources::transferRange(
        s.Points, wholeRecord, model_.window().WinStart, model_.window().WinEnd);
    ASSERT_TRUE(range.ok());
    for (const std::string& command : sources::formatCommands(format))
      ASSERT_TRUE(send(ctx_, command));
    for (const std::string& command : sources::requestCommands(range, sources::sourceName(ch)))
      ASSERT_TRUE(send(ctx_, command));
    sources::BlockReader block;
    ASSERT_TRUE(link_.ReadBinaryBlock(block, sources::blockBytes(range, format)));
    const size_t n = static_cast<size_t>(s.Points);
    std::vector<int16_t> rawScratch(n), raw(n);
    std::vector<float> voltScratch(n), volts(n);
    const sources::ChannelScale scale{s.VoltPerDiv[ch], s.ChOffset[ch], s.ChInvert[ch]};
    ASSERT_EQ(sources::DecodeWave(block.data(), format, range.start, range.end, scale, "",
                                  rawScratch.data(), voltScratch.data()),
              "");
    sources::FillOutsideRange(s.Points, range.start, range.end, scale, rawScratch.data(),
                              voltScratch.data());
    sources::SmoothCopy(rawScratch.data(), 0, s.Points - 1, s.SmoothCount, raw.data());
    sources::SmoothCopy(voltScratch.data(), 0, s.Points - 1, s.SmoothCount, volts.data());
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(model_.ChRaw(ch)[i], raw[i]) << "channel " << ch + 1 << " code " << i;
      // Bit for bit: the same float32 operations in the same order.
      ASSERT_EQ(std::memcmp(&model_.ChWave(ch)[i], &volts[i], sizeof(float)), 0)
          << "channel " << ch + 1 << " volts " << i << ": " << model_.ChWave(ch)[i] << " vs "
          << volts[i];
    }
  }
};

TEST_P(WaveTransferTest, EveryChannelIsWhatThePlainDecodingGives) {
  ASSERT_NO_FATAL_FAILURE(begin());
  for (int round = 0; round < 2; ++round) {  // the second fills released staging tables
    acquire();
    ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
    ASSERT_EQ(model_.WavePoints, kPoints);
    if (GetParam().gate) {
      ASSERT_GT(model_.window().WinStart, 0) << "no gate pulse found";
      ASSERT_LT(model_.window().WinEnd, kPoints - 1);
    }
    for (int ch = 0; ch < core::kChannels; ++ch) expectPlainDecoding(ch);
  }
}

// Two transfers of four blocks each succeed; the third transfer's third block (the 11th)
// comes short, after two channels of it have arrived (and, decoded while arriving, have been
// staged); the fourth transfer works again.
TEST_P(WaveTransferTest, AFaultInALaterTransferLeavesTheWaveSetAsItWas) {
  ASSERT_NO_FATAL_FAILURE(begin({"--short-block", "--fault-skip", "10", "--fault-times", "1"}, 1));
  for (int round = 0; round < 2; ++round) {
    acquire();
    ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
  }
  const WaveSetPrint before = WaveSetPrint::of(model_);
  acquire();
  ASSERT_NE(WaveTransFromDso(ctx_), 0);
  EXPECT_NE(ctx_.failure.find("were requested"), std::string::npos) << ctx_.failure;
  EXPECT_TRUE(WaveSetPrint::of(model_) == before) << "the loaded wave set changed";

  ASSERT_TRUE(openLink(ctx_, LinkUse::Acquisition)) << ctx_.failure;
  acquire();
  ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
  EXPECT_FALSE(WaveSetPrint::of(model_) == before) << "no new record";
  for (int ch = 0; ch < core::kChannels; ++ch) expectPlainDecoding(ch);
}

// The instrument closes the connection in the third transfer once channel 1 has been asked
// for: after "*IDN?", two transfers of "WSGL", 33 setup queries and the request lines of four
// channels (the format commands and four more each), and the third one's up to channel 1. Its
// block still arrives, the next request or block finds the link gone. The transfer says so,
// waits for any decoding it had started, and leaves the wave set as it was; after
// reconnecting the next one works.
TEST_P(WaveTransferTest, ALinkThatDiesInTheMiddleLeavesTheWaveSetAsItWas) {
  const size_t perChannel =
      sources::formatCommands(sources::formatForSamplingMode(GetParam().mode)).size() + 4;
  const size_t perTransfer = 1 + 33 + 4 * perChannel;
  const size_t closeAfter = 1 + 2 * perTransfer + 1 + 33 + 2 * perChannel;
  ASSERT_NO_FATAL_FAILURE(begin(
      {"--close-after", QString::number(closeAfter), "--fault-times", "1"}, 5));
  for (int round = 0; round < 2; ++round) {
    acquire();
    ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
  }
  ASSERT_EQ(sim_.log().size(), 1 + 2 * perTransfer) << "the line count above is off";
  const WaveSetPrint before = WaveSetPrint::of(model_);
  acquire();
  ASSERT_NE(WaveTransFromDso(ctx_), 0);
  EXPECT_EQ(ctx_.failure, kLinkLost);
  EXPECT_FALSE(state_.LinkOpen);
  EXPECT_TRUE(WaveSetPrint::of(model_) == before) << "the loaded wave set changed";
  EXPECT_EQ(sim_.log().size(), closeAfter);

  ASSERT_TRUE(openLink(ctx_, LinkUse::Acquisition)) << ctx_.failure;
  acquire();
  ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
  EXPECT_FALSE(WaveSetPrint::of(model_) == before) << "no new record";
  for (int ch = 0; ch < core::kChannels; ++ch) expectPlainDecoding(ch);
}

TEST_P(WaveTransferTest, AChannelNotTransferredKeepsItsSamples) {
  ASSERT_NO_FATAL_FAILURE(begin({}, 2));
  acquire();
  ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
  const size_t n = static_cast<size_t>(kPoints);
  const std::vector<float> keptVolts(model_.ChWave(1), model_.ChWave(1) + n);
  const std::vector<int16_t> keptCodes(model_.ChRaw(1), model_.ChRaw(1) + n);
  const std::vector<float> other(model_.ChWave(0), model_.ChWave(0) + n);
  settings_.ch[1].DispOff = true;
  for (int round = 0; round < 2; ++round) {
    acquire();
    ASSERT_EQ(WaveTransFromDso(ctx_), 0) << ctx_.failure;
    EXPECT_TRUE(std::equal(keptVolts.begin(), keptVolts.end(), model_.ChWave(1)));
    EXPECT_TRUE(std::equal(keptCodes.begin(), keptCodes.end(), model_.ChRaw(1)));
    expectPlainDecoding(0);
  }
  EXPECT_FALSE(std::equal(other.begin(), other.end(), model_.ChWave(0))) << "no new record";
}

const TransferCase kCases[] = {
    {"WhileArrivingWords", 111, Plan::WhileArriving, "HIGH_RES", false},
    {"WhileArrivingBytesGate", 112, Plan::WhileArriving, "NORMAL", true},
    {"AtEndWords", 113, Plan::AtEnd, "HIGH_RES", false},
    {"AtEndWordsGate", 114, Plan::AtEnd, "HIGH_RES", true},
    {"AtEndBytes", 115, Plan::AtEnd, "NORMAL", false},
};
INSTANTIATE_TEST_SUITE_P(Plans, WaveTransferTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pm::link::testing
