// SPDX-License-Identifier: GPL-3.0-or-later
// dso-sim at socket level: each test starts its own simulator on its own loopback address
// (the port is fixed at 5198) and talks to it with a plain socket. Every wait is bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/dso_block.h"
#include "sources/dso_decode.h"
#include "sources/dso_reply.h"
#include "sources/dso_setup.h"
#include "support/loopback.h"

namespace pm::sources {
namespace {

// The longest wait for the simulator: a bound for a busy machine, not waited out when it works.
constexpr int kWaitMs = 60000;

// The one QCoreApplication of the test binary (QProcess and QTcpSocket want one), unless
// another test file has made it already.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pm_e2e_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class DsoSimTest : public ::testing::Test {
 protected:
  void TearDown() override {
    socket_.abort();
    if (sim_.state() != QProcess::NotRunning) {
      sim_.terminate();  // SIGTERM: the simulator must end cleanly
      ASSERT_TRUE(sim_.waitForFinished(kWaitMs));
      EXPECT_EQ(sim_.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(sim_.exitCode(), 0) << sim_.readAllStandardError().toStdString();
    }
  }

  // Starts dso-sim on 127.0.0.<host> and connects to it.
  void start(int host, QStringList options = {}) {
    address_ = QString::fromStdString(pm::testing::loopbackAddress(host));
    options << QStringLiteral("--listen") << address_ << QStringLiteral("--log") << logPath();
    sim_.start(QStringLiteral(PM_DSO_SIM_PATH), options);
    ASSERT_TRUE(sim_.waitForStarted(kWaitMs));
    QElapsedTimer t;
    t.start();
    while (!sim_.canReadLine() && t.elapsed() < kWaitMs) sim_.waitForReadyRead(100);
    const QByteArray banner = sim_.readLine();
    ASSERT_TRUE(banner.startsWith("dso-sim: listening on " + address_.toLatin1()))
        << banner.toStdString() << sim_.readAllStandardError().toStdString();
    connectSocket();
  }

  void connectSocket() {
    input_.clear();
    socket_.abort();
    socket_.connectToHost(address_, 5198);
    ASSERT_TRUE(socket_.waitForConnected(kWaitMs)) << socket_.errorString().toStdString();
  }

  QString logPath() const { return dir_.filePath(QStringLiteral("commands.log")); }

  void send(const std::string& command) {
    socket_.write(QByteArray::fromStdString(command) + '\n');
    ASSERT_TRUE(socket_.waitForBytesWritten(kWaitMs));
  }

  // Waits up to ms for more bytes; false when none came.
  bool receive(int ms = kWaitMs) {
    if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(ms)) return false;
    input_ += socket_.readAll();
    return true;
  }

  // The reply line of a query without its line end; "<no reply>" after the wait.
  std::string query(const std::string& command, int ms = kWaitMs) {
    send(command);
    qsizetype end;
    while ((end = input_.indexOf('\n')) < 0)
      if (!receive(ms)) return "<no reply>";
    std::string line = CutAtLineEnd(input_.left(end + 1).toStdString());
    input_.remove(0, end + 1);
    return line;
  }

  // Sends a block query and reads the block with the protocol's own reader.
  BlockReader::State block(const std::string& command, size_t maxLength, int ms = kWaitMs) {
    send(command);
    reader_.reset(maxLength);
    while (true) {
      const size_t used = reader_.feed(input_.constData(), static_cast<size_t>(input_.size()));
      input_.remove(0, static_cast<qsizetype>(used));
      if (reader_.state() != BlockReader::State::NeedMore) return reader_.state();
      if (!receive(ms)) return BlockReader::State::NeedMore;
    }
  }

  // Reads samples start..start+count-1 of a channel in the given format and decodes them.
  void readWave(int ch, WaveFormat format, int32_t start, int32_t count, const ChannelScale& s,
                std::vector<int16_t>& raw, std::vector<float>& volt) {
    if (format == WaveFormat::Word) {
      send("DTBORD H/L");
      send("DTFORM WORD");
    } else {
      send("DTFORM BYTE");
    }
    send("DTPOINTS " + std::to_string(count));
    send("DTSTART " + std::to_string(start));
    send("WAVESRC CH" + std::to_string(ch + 1));
    ASSERT_EQ(block("DTWAVE?", static_cast<size_t>(count) * wordSize(format)),
              BlockReader::State::Done)
        << reader_.error();
    raw.assign(static_cast<size_t>(start + count), 0);
    volt.assign(static_cast<size_t>(start + count), 0.0f);
    ASSERT_EQ(DecodeWave(reader_.data(), format, start, start + count - 1, s, "CH", raw.data(),
                         volt.data()),
              "");
  }

  QTemporaryDir dir_;
  QProcess sim_;
  QString address_;
  QTcpSocket socket_;
  QByteArray input_;
  BlockReader reader_;
};

TEST_F(DsoSimTest, SetupRepliesFillTheSetupRecord) {
  start(201, {"--points", "12340", "--mode", "HIGH_RES", "--tdiv", "2E-04", "--invert", "3",
              "--off", "2", "--cursors", "1.5,-2", "--delay", "1E-05"});
  const Identity id = ParseIdentity(query("*IDN?"));
  ASSERT_TRUE(id.ok()) << id.error;
  EXPECT_EQ(id.model, "DS-5354");
  EXPECT_EQ(id.channelCount, 4);

  SetupReplies r;
  r.dtinf = query("DTINF?");
  EXPECT_LE(r.dtinf.size(), kDtinfReplyMax);
  r.timePerDiv = query("TDIV?");
  r.acqMode = query("ACQ?");
  r.trigSource = query("TSRC?");
  r.trigLevel = query("TLVL?");
  r.trigDelay = query("TRDL?");
  r.trigMode = query("TRMD?");
  for (int n = 1; n <= 4; ++n) {
    ChannelReplies& c = r.ch[n - 1];
    c.voltPerDiv = query(channelQuery(n, kQueryVoltPerDiv));
    c.offset = query(channelQuery(n, kQueryOffset));
    c.trace = query(channelQuery(n, kQueryTrace));
    c.coupling = query(channelQuery(n, kQueryCoupling));
    c.bandwidth = query(channelQuery(n, kQueryBandwidth));
    c.invert = query(channelQuery(n, kQueryInvert));
  }
  r.cursors = query("HCUR?");
  r.cursorMode = query("CURM?");
  core::WaveSetup setup;
  ASSERT_EQ(FillWaveSetup(r, id.channelCount, setup), "");
  EXPECT_EQ(setup.ModelName, "DS-5354");
  EXPECT_EQ(setup.AcqTime.size(), 19u);
  EXPECT_EQ(setup.Points, 12340);
  EXPECT_EQ(setup.TimePerDiv, 2e-4f);
  EXPECT_EQ(setup.Delay, 1e-5f);
  EXPECT_EQ(setup.SamplingMode, "HIGH_RES");
  EXPECT_EQ(setup.ChDisplay[1], "OFF");
  EXPECT_EQ(setup.ChDisplay[2], "ON");
  EXPECT_TRUE(setup.ChInvert[2]);
  EXPECT_FALSE(setup.ChInvert[0]);
  EXPECT_EQ(setup.VoltPerDiv[0], 5.0f);
  EXPECT_EQ(setup.ChOffset[3], -17.5f);
  EXPECT_EQ(setup.CursorPos1, 3.0f);
  EXPECT_EQ(setup.CursorPos2, 6.5f);
  EXPECT_TRUE(setup.RejectRangeSet);
}

TEST_F(DsoSimTest, TwoChannelModelStatesItsRecordLengthInField16) {
  start(202, {"--channels", "2", "--points", "5000"});
  const Identity id = ParseIdentity(query("*IDN?"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id.model, "DS-5352");
  EXPECT_EQ(id.channelCount, 2);
  const DtinfInfo info = ParseDtinf(query("DTINF?"), id.channelCount);
  ASSERT_TRUE(info.ok()) << info.length.error;
  EXPECT_EQ(info.length.points, 5000);
  EXPECT_EQ(query("C3:VDIV?", 300), "<no reply>");  // a 2-channel instrument has no channel 3
}

TEST_F(DsoSimTest, WordAndByteBlocksOfTheSameRecordAgree) {
  start(203, {"--mode", "HIGH_RES", "--points", "10000"});
  const ChannelScale gate{5.0f, -17.5f, false};
  std::vector<int16_t> words, bytes;
  std::vector<float> wordVolts, byteVolts;
  readWave(3, WaveFormat::Word, 1000, 2001, gate, words, wordVolts);
  readWave(3, WaveFormat::Byte, 1000, 2001, gate, bytes, byteVolts);
  int highSamples = 0, rises = 0;
  for (int i = 1000; i <= 3000; ++i) {
    EXPECT_NEAR(wordVolts[i], 2.5, 2.9) << i;  // 0 V or 5 V with noise
    EXPECT_LE(std::abs(words[i] - bytes[i]), 128) << i;
    EXPECT_EQ(bytes[i] % 256, 0) << i;
    highSamples += wordVolts[i] > 2.5f;
    rises += i > 1000 && wordVolts[i] > 2.5f && wordVolts[i - 1] <= 2.5f;
  }
  // The gate pulse rises once, at 19 % .. 21 % of the record.
  EXPECT_EQ(rises, 1);
  EXPECT_GE(highSamples, 900);
  EXPECT_LE(highSamples, 1101);

  // The range is honoured: a request past the record's end gets only what exists.
  send("DTPOINTS 500");
  send("DTSTART 9800");
  ASSERT_EQ(block("DTWAVE?", 1000), BlockReader::State::Done);
  EXPECT_EQ(reader_.length(), 200u);  // 200 bytes, the format last set
}

TEST_F(DsoSimTest, AcquisitionCompletesAfterWsglAndMakesANewRecord) {
  start(204, {"--acquire-ms", "150", "--points", "20000"});
  const ChannelScale a{5.0f, 12.5f, false};
  std::vector<int16_t> before, after;
  std::vector<float> volts;
  readWave(0, WaveFormat::Byte, 0, 20000, a, before, volts);

  send("*ESE 255");
  EXPECT_FALSE(acquisitionComplete(query("TESR?")));
  // The clock starts before WSGL leaves: whenever the status first reads complete, however
  // late the queries come on a busy machine, the acquisition's 150 ms have passed.
  QElapsedTimer t;
  t.start();
  send("WSGL");
  bool complete = false;
  while (!complete && t.elapsed() < kWaitMs) complete = acquisitionComplete(query("TESR?"));
  ASSERT_TRUE(complete);
  EXPECT_GE(t.elapsed(), 149);  // two clocks counting whole milliseconds
  EXPECT_FALSE(acquisitionComplete(query("TESR?")));  // reading the status clears it

  readWave(0, WaveFormat::Byte, 0, 20000, a, after, volts);
  EXPECT_NE(before, after);
}

TEST_F(DsoSimTest, ScreenIsAPngBlock) {
  start(205);
  send("DISP ON");
  ASSERT_EQ(block("TSCRN? PNG", 64u << 20), BlockReader::State::Done) << reader_.error();
  const auto png = reader_.data();
  ASSERT_GT(png.size(), 1000u);
  const std::string head(reinterpret_cast<const char*>(png.data()), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  const std::string tail(reinterpret_cast<const char*>(png.data() + png.size() - 8), 8);
  EXPECT_EQ(tail.substr(0, 4), "IEND");
  EXPECT_EQ(reader_.terminator(), '\n');
}

TEST_F(DsoSimTest, CommandsAreLoggedOnePerLineAndStateCommandsGetNoReply) {
  start(206);
  send("STOP;ROLL OFF;DISP OFF");
  send("GTL");
  EXPECT_EQ(query("TSRC?"), "CH1");  // nothing else came before this reply
  QFile log(logPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), "STOP;ROLL OFF;DISP OFF\nGTL\nTSRC?\n");
}

TEST_F(DsoSimTest, ZoomWindowIsShownAfterGtlUntilTheTimeBaseIsSetBack) {
  start(207, {"--zoom", "1E-04,2E-04"});
  EXPECT_EQ(replyNumber(query("TDIV?")), 1e-3f);
  send("GTL");
  EXPECT_EQ(replyNumber(query("TDIV?")), 1e-4f);
  EXPECT_EQ(replyNumber(query("TRDL?")), 2e-4f);
  EXPECT_EQ(query("CURM?"), "DH");
  send("TDIV 1E-03");
  EXPECT_EQ(replyNumber(query("TDIV?")), 1e-3f);
  EXPECT_EQ(replyNumber(query("TRDL?")), 0.0f);
}

TEST_F(DsoSimTest, ShortBlockIsShorterThanRequested) {
  start(208, {"--short-block", "--mode", "HIGH_RES"});
  send("DTBORD H/L");
  send("DTFORM WORD");
  send("DTPOINTS 1001");
  send("DTSTART 1000");
  send("WAVESRC CH1");
  ASSERT_EQ(block("DTWAVE?", 2002), BlockReader::State::Done);
  std::vector<int16_t> raw(3000, 7);
  std::vector<float> volt(3000, 7.0f);
  const std::string message =
      DecodeWave(reader_.data(), WaveFormat::Word, 1000, 2000, {}, "CH1", raw.data(), volt.data());
  EXPECT_NE(message.find("where 2002 were requested"), std::string::npos) << message;
  EXPECT_EQ(query("TSRC?"), "CH1");  // the link carries on
}

TEST_F(DsoSimTest, LyingHeaderClaimsMoreThanRequested) {
  start(209, {"--lying-header", "over", "--fault-times", "1"});
  send("DTPOINTS 100");
  ASSERT_EQ(block("DTWAVE?", 100), BlockReader::State::Error);
  EXPECT_NE(reader_.error().find("where at most 100 were requested"), std::string::npos)
      << reader_.error();
  // What follows the lying header is still in the stream: a fresh connection starts clean.
  connectSocket();
  ASSERT_EQ(block("DTWAVE?", 100), BlockReader::State::Done) << reader_.error();
  EXPECT_EQ(reader_.length(), 100u);
}

TEST_F(DsoSimTest, LyingHeaderThatSendsHalfLeavesTheReaderWaiting) {
  start(210, {"--lying-header", "short"});
  send("DTPOINTS 1000");
  EXPECT_EQ(block("DTWAVE?", 1000, 300), BlockReader::State::NeedMore);
  EXPECT_EQ(reader_.data().size(), 500u);
  EXPECT_EQ(reader_.missing(), 501u);
}

TEST_F(DsoSimTest, GarbageReplacesTheSelectedReply) {
  start(211, {"--garbage", "--fault-skip", "1", "--fault-times", "1"});
  EXPECT_EQ(query("TSRC?"), "CH1");
  const std::string junk = query("TDIV?");
  EXPECT_NE(junk, "0.001");
  EXPECT_EQ(replyNumber(junk), 0.0f);
  EXPECT_FALSE(ParseIdentity(junk).ok());
  EXPECT_EQ(query("TDIV?"), "0.001");
  EXPECT_EQ(block("DTWAVE?", 100000), BlockReader::State::Done);
}

TEST_F(DsoSimTest, IgnoredCommandGetsNoReplyOthersDo) {
  start(212, {"--ignore", "TESR?"});
  EXPECT_EQ(query("TESR?", 300), "<no reply>");
  EXPECT_EQ(query("ACQ?"), "NORMAL");
}

TEST_F(DsoSimTest, DelayedRepliesKeepTheirOrder) {
  start(213, {"--delay-ms", "200", "--fault-every", "2"});
  send("TSRC?");
  send("ACQ?");  // the second reply is held back 200 ms
  send("TRMD?");
  QElapsedTimer t;
  t.start();
  while (input_.count('\n') < 3 && t.elapsed() < kWaitMs) receive(kWaitMs);
  EXPECT_GE(t.elapsed(), 149);  // two clocks counting whole milliseconds
  EXPECT_EQ(input_, "CH1\nNORMAL\nSINGLE\n");
}

TEST_F(DsoSimTest, CloseAfterDropsTheConnectionAndTheNextConnectionWorks) {
  start(214, {"--close-after", "2", "--fault-times", "1"});
  EXPECT_EQ(query("TSRC?"), "CH1");
  EXPECT_EQ(query("ACQ?"), "NORMAL");  // the second line is still answered
  if (socket_.state() == QAbstractSocket::ConnectedState) socket_.waitForDisconnected(kWaitMs);
  EXPECT_EQ(socket_.state(), QAbstractSocket::UnconnectedState);
  connectSocket();
  EXPECT_EQ(query("TSRC?"), "CH1");
  EXPECT_EQ(query("ACQ?"), "NORMAL");
  EXPECT_EQ(query("TRMD?"), "SINGLE");  // only the first connection was closed
}

}  // namespace
}  // namespace pm::sources
