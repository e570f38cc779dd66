// pulsemeter-cli acquire against dso-sim, run as a user would: output, files, exit status.
#include <QProcessEnvironment>
#include <nlohmann/json.hpp>

#include "acquisition_fixture.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

struct CliRun {
  int status = -1;
  std::string out, err;
};

class AcquireCliTest : public ::testing::Test {
 protected:
  AcquireCliTest() : sim_(dir_.filePath(QStringLiteral("commands.log"))) {}

  void startSim(int host, QStringList options = {}) { ASSERT_TRUE(sim_.start(host, options)); }

  // shellPrefix: the command runs as `sh -c 'PREFIX "$0" acquire "$@"'`, so that the prefix can
  // build arguments of any bytes with printf.
  CliRun cli(QStringList args, const QString& shellPrefix = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path());  // the data folder goes here
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir_.path());
    if (shellPrefix.isEmpty()) {
      p.start(QStringLiteral(PM_CLI_PATH), QStringList{"acquire"} + args);
    } else {
      p.start(QStringLiteral("/bin/sh"), QStringList{"-c", shellPrefix + " \"$0\" acquire \"$@\"",
                                                     QStringLiteral(PM_CLI_PATH)} + args);
    }
    CliRun r;
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished(kSimWaitMs);
      r.err = "<time-out>";
      return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }
  std::string path(const char* name) const { return arg(name).toStdString(); }
  QString arg(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  QString host() const { return QString::fromStdString(sim_.address()); }

  QTemporaryDir dir_;
  Sim sim_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(AcquireCliTest, SingleAcquisitionPrintsJsonAndAppendsToTheResultsFile) {
  startSim(61, {"--points", "10000"});
  const CliRun r = cli({"--host", host(), "--json", "--results", "results.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["host"], pm::testing::loopbackAddress(61));
  EXPECT_FALSE(j.contains("file"));
  EXPECT_EQ(j["repeat"], 1);
  EXPECT_EQ(j["points"], 10000);
  EXPECT_EQ(j["schema"], 1);
  EXPECT_EQ(j["channels"].size(), 4u);
  EXPECT_TRUE(has(r.err, kCompletedTransfer)) << r.err;
  EXPECT_EQ(lineCount(path("results.csv")), 3u);  // relative to where the command started
}

TEST_F(AcquireCliTest, SeriesWritesNumberedDetailAndWaveFilesAndTheDefaultResultsFile) {
  startSim(62, {"--points", "5000"});
  const CliRun r = cli({"--host", host(), "--repeat", "3", "--detail", arg("run.csv"),
                        "--waves", "--type", "4=Gate"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_TRUE(has(r.err, std::string("Repeat count=") + n)) << r.err;
    EXPECT_TRUE(has(r.out, std::string("Acquisition ") + n + ": ")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(path("run_") + n + ".csv")) << n;
    EXPECT_GT(lineCount(path("run_Wave_") + n + ".csv"), 5000u) << n;
  }
  EXPECT_EQ(lineCount(path("Ostrevan/OutputData/ResultData.csv")), 5u);
}

// Every line of a series is JSON that Python reads, whatever bytes the sample name holds.
TEST_F(AcquireCliTest, JsonLinesOfASeriesAreValidForAHostileSampleName) {
  startSim(68, {"--points", "5000"});
  // quote, backslash, a control character, Shift_JIS and a byte that is no UTF-8 (a line end
  // or a comma would shift the results file's columns and is refused)
  const CliRun r = cli({"--host", host(), "--repeat", "2", "--json", "--results", arg("r.csv")},
                       QStringLiteral("set -- --sample \"$(printf 'a\"\\\\\\001\\203\\320\\377')\" \"$@\";"));
  ASSERT_EQ(r.status, 0) << r.err;
  const QString file = arg("lines.json");
  {
    std::ofstream f(file.toStdString(), std::ios::binary);
    f << r.out;
  }
  QProcess py;
  py.start(QStringLiteral("python3"), {"-m", "json.tool", "--json-lines", file});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString() << r.out;
  size_t n = 0;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1, ++n) {
    const nlohmann::json j = nlohmann::json::parse(r.out.substr(at, end - at));
    EXPECT_EQ(j["repeat"], static_cast<int>(n + 1));
    EXPECT_EQ(j["sample"], "a\"\\\x01\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  }
  EXPECT_EQ(n, 2u);
}

TEST_F(AcquireCliTest, RejectRangeQuestionIsAnsweredWithOk) {
  startSim(63, {"--points", "10000", "--zoom", "1E-04,0", "--cursors", "-3,2"});
  const CliRun r = cli({"--host", host(), "--no-new", "--reject", "--json", "--results",
                        arg("r.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, std::string(kRejectTitle) + ": " + kRejectQuestion)) << r.err;
  EXPECT_EQ(countOf(sim_.logAfter("GTL", 3), "TDIV 0.001"), 1u);
}

TEST_F(AcquireCliTest, InstrumentFailuresExitWithOneAndSayWhy) {
  CliRun r = cli({"--host", QString::fromStdString(pm::testing::loopbackAddress(64)), "--results", arg("r.csv")});  // nothing there
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, kNotConnected)) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter-cli: acquire: ")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("r.csv")));

  startSim(65, {"--close-after", "20"});
  r = cli({"--host", host(), "--results", arg("r.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, kLinkLost)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(path("r.csv")));
}

TEST_F(AcquireCliTest, FilesThatCannotBeWrittenExitWithOne) {
  startSim(66, {"--points", "5000"});
  const CliRun r = cli({"--host", host(), "--detail", arg("missing/d.csv"), "--results",
                        arg("r.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "Failed to save Detail Data.")) << r.err;
  EXPECT_EQ(lineCount(path("r.csv")), 3u);  // the results file still got its line
}

TEST_F(AcquireCliTest, ChannelNotTransferredIsNotAnalysedAndTheJsonSaysWhy) {
  startSim(91, {"--points", "5000", "--off", "2"});
  const CliRun r = cli({"--host", host(), "--no-new", "--json", "--results", arg("r.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "{\"channel\": 2, \"type\": \"Period\", \"analysed\": false,")) << r.out;
  EXPECT_TRUE(has(r.out, "\"grid\": [\"—\", \"—\", \"—\", \"—\", \"—\"], \"note\": \"channel 2 was not "
                         "transferred\"}"))
      << r.out;
  EXPECT_TRUE(has(r.err, "No measurement: channel 2 was not transferred")) << r.err;
}

TEST_F(AcquireCliTest, BadUsageExitsWithTwo) {
  for (const QStringList& args : {QStringList{}, QStringList{"--host"},
                                  QStringList{"--host", "127.0.0.67", "--repeat", "abc"},
                                  QStringList{"--host", "127.0.0.67", "--frobnicate"},
                                  QStringList{"--host", "127.0.0.67", "--type", "1=Gate"}}) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << "\n" << r.err;
  }
}

}  // namespace
}  // namespace pm::link::testing
