// SPDX-License-Identifier: GPL-3.0-or-later
// pulsemeter-cli acquire against dso-sim, run as a user would: output, files, exit status.
#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <signal.h>
#include <sstream>
#include <nlohmann/json.hpp>

#include <fstream>

#include "acquisition_fixture.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

// Runs the real command-line program as a child process against a simulated instrument and judges
// it from outside: exit status, both output streams, the files left behind and the simulator's log
// of received commands. Tests that need an instrument start one under their own host number, then
// run the program through the fixture and compare. One temporary folder ties the pieces together,
// as it holds the simulator's log and is the working and data folder of the program. The signal
// test drives its process directly, because the fixture's helper returns only once the program has
// ended.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

struct CliRun {
  // Stays -1 when the program timed out or crashed, which no exit code a test expects can equal.
  int status = -1;
  std::string out, err;
};

class AcquireCliTest : public ::testing::Test {
 protected:
  AcquireCliTest() : sim_(dir_.filePath(QStringLiteral("commands.log"))) {}

  // The assertion macro needs a function returning void, and its failure leaves only this
  // function, so the test body carries on after a failed start.
  void startSim(int host, QStringList options = {}) { ASSERT_TRUE(sim_.start(host, options)); }

  // shellPrefix: the command runs as `sh -c 'PREFIX "$0" acquire "$@"'`, so that the prefix can
  // build arguments of any bytes with printf.
  CliRun cli(QStringList args, const QString& shellPrefix = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the default results file out of the real user's data folder; the series test looks for
    // it below this one.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path());  // the data folder goes here
    p.setProcessEnvironment(env);
    // Relative names such as results.csv are resolved here, so path() finds them again.
    p.setWorkingDirectory(dir_.path());
    if (shellPrefix.isEmpty()) {
      p.start(QStringLiteral(PM_CLI_PATH), QStringList{"acquire"} + args);
    } else {
      // The first word after the script becomes $0 and the rest "$@". The prefix can therefore be
      // a complete "set -- ...;" that puts arguments in front, or a variable assignment that holds
      // for this one command.
      p.start(QStringLiteral("/bin/sh"), QStringList{"-c", shellPrefix + " \"$0\" acquire \"$@\"",
                                                     QStringLiteral(PM_CLI_PATH)} + args);
    }
    CliRun r;
    // On a time-out the process is killed and waited for before p goes out of scope; the status
    // stays -1 and the text in err shows up in the failure message.
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished(kSimWaitMs);
      r.err = "<time-out>";
      return r;
    }
    // An exit code means something only after a normal exit, so a crash is mapped to -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }
  std::string path(const char* name) const { return arg(name).toStdString(); }
  QString arg(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  QString host() const { return QString::fromStdString(sim_.address()); }

  // Must stay declared before sim_: members are built in this order and the constructor takes the
  // log's path from dir_. Destruction runs the other way round, so the simulator goes before its
  // folder is removed.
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
  // The file starts with two heading lines, so one acquisition makes 3 lines; the series of three
  // below makes 5.
  EXPECT_EQ(lineCount(path("results.csv")), 3u);  // relative to where the command started
}

TEST_F(AcquireCliTest, SeriesWritesNumberedDetailAndWaveFilesAndTheDefaultResultsFile) {
  startSim(62, {"--points", "5000"});
  const CliRun r = cli({"--host", host(), "--repeat", "3", "--detail", arg("run.csv"),
                        "--waves", "--type", "4=Gate", "--cycles", "cycles.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The per-cycle file (relative to where the command started): each repetition's cycles in
  // turn, numbered from 1; none for the gate.
  {
    std::ifstream in(path("cycles.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "channel,cycle,mid_edge,time_s,value,unit,out_of_limits");
    int starts = 0, gate = 0, rows = 0;
    while (std::getline(in, line)) {
      ++rows;
      // rfind with position 0 matches only at the start of the line. "1,1," is channel 1, cycle 1,
      // which comes once per repetition, hence 3 starts; the closing comma keeps cycle 10 from
      // matching.
      starts += line.rfind("1,1,", 0) == 0;
      gate += line.rfind("4,", 0) == 0;
    }
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(gate, 0);
    // With exactly three first cycles, more than three rows proves that further rows were written
    // too.
    EXPECT_GT(rows, 3);
  }
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_TRUE(has(r.err, std::string("Repeat count=") + n)) << r.err;
    EXPECT_TRUE(has(r.out, std::string("Acquisition ") + n + ": ")) << r.out;
    // The number goes before the extension: run.csv becomes run_1.csv, and its wave file
    // run_Wave_1.csv.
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
  py.start(QStringLiteral(PM_PYTHON3), {"-m", "json.tool", "--json-lines", file});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString() << r.out;
  size_t n = 0;
  // Only lines closed by a line feed are counted and parsed, so a last line cut short would leave
  // n below 2.
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1, ++n) {
    const nlohmann::json j = nlohmann::json::parse(r.out.substr(at, end - at));
    EXPECT_EQ(j["repeat"], static_cast<int>(n + 1));
    // The quote, the backslash and the control character come back unchanged. The bytes 83, D0 and
    // FF do not form valid UTF-8, and each becomes one replacement character, EF BF BD.
    EXPECT_EQ(j["sample"], "a\"\\\x01\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  }
  EXPECT_EQ(n, 2u);
}

// Returns the matching lines in their order with the prefix cut off; the prefix counts only at the
// start of a line.
std::vector<std::string> linesWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

// A link trace: --verbose logs every command the instrument received, in order, the length of
// every reply and block, the acquisition steps and the files written; without it nothing.
TEST_F(AcquireCliTest, VerboseLogsTheLinkTraceTheStepsAndTheFiles) {
  startSim(69, {"--points", "5000"});
  CliRun r = cli({"--host", host(), "--results", arg("r.csv"), "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> received = sim_.logAfter("GTL");
  std::vector<std::string> sent;
  for (const std::string& l : linesWith(r.err, "pulsemeter.link: send "))
    sent.push_back(l.substr(1, l.size() - 2));  // without the quotes
  // Compares whole sequences, so a command that is missing, extra or out of order in the trace
  // fails here.
  EXPECT_EQ(sent, received);
  const size_t blocks = countOf(received, "DTWAVE?");
  EXPECT_GE(blocks, 4u);
  const std::vector<std::string> read = linesWith(r.err, "pulsemeter.link: block read: ");
  EXPECT_EQ(read.size(), blocks);
  // DTWAVE? also holds a question mark, but its answer is logged as a block and not as a reply. It
  // is left out here and was matched against the block lines above.
  size_t queries = 0;
  for (const std::string& c : received)
    if (c.find('?') != std::string::npos && c != "DTWAVE?") ++queries;
  const std::vector<std::string> replies = linesWith(r.err, "pulsemeter.link: reply ");
  EXPECT_EQ(replies.size(), queries);
  for (const std::string& l : replies) EXPECT_NE(l.find(" bytes: \""), std::string::npos) << l;
  EXPECT_TRUE(has(r.err, "pulsemeter.acquisition: single, new acquisitions")) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter.acquisition: run ended: 1 analysed")) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter.files: wrote a test-results line to \"" + path("r.csv"))) << r.err;

  r = cli({"--host", host(), "--results", arg("r.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The dot matters: the program's own messages begin with "pulsemeter-cli:" and may appear
  // without --verbose.
  EXPECT_FALSE(has(r.err, "pulsemeter.")) << r.err;

  // the categories one by one, as QT_LOGGING_RULES names them
  r = cli({"--host", host(), "--results", arg("r.csv")},
          QStringLiteral("QT_LOGGING_RULES='pulsemeter.files.debug=true'"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter.files: wrote")) << r.err;
  EXPECT_FALSE(has(r.err, "pulsemeter.link")) << r.err;
  EXPECT_FALSE(has(r.err, "pulsemeter.acquisition")) << r.err;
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
  // No simulator has been started yet, so the connection itself fails and no results file may be
  // created.
  CliRun r = cli({"--host", QString::fromStdString(pm::testing::loopbackAddress(64)), "--results", arg("r.csv")});  // nothing there
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, kNotConnected)) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter-cli: acquire: ")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("r.csv")));

  // Twenty commands are well short of the 59 lines the fault tests count for a complete first run,
  // so the link drops midway. Nothing may be printed or saved for such a run.
  startSim(65, {"--close-after", "20"});
  r = cli({"--host", host(), "--results", arg("r.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, kLinkLost)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(path("r.csv")));
}

TEST_F(AcquireCliTest, FilesThatCannotBeWrittenExitWithOne) {
  startSim(66, {"--points", "5000"});
  // The folder "missing" is never created, so the detail file cannot be opened. That failure sets
  // the exit status but must not keep the results line from being written.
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
  const nlohmann::json j = nlohmann::json::parse(r.out);
  // The array counts from 0, so index 1 is channel 2. A channel that is off keeps its place with a
  // count of 0 and five dashes, while an analysed channel has a null note.
  const nlohmann::json& ch2 = j["channels"][1];
  EXPECT_EQ(ch2["analysed"], false);
  EXPECT_EQ(ch2["count"], 0);
  EXPECT_EQ(ch2["grid"], nlohmann::json::array({"—", "—", "—", "—", "—"}));
  EXPECT_EQ(ch2["note"], "channel 2 was not transferred");
  EXPECT_EQ(j["channels"][0]["note"], nullptr);
  EXPECT_TRUE(has(r.err, "No measurement: channel 2 was not transferred")) << r.err;
}

TEST_F(AcquireCliTest, BadUsageExitsWithTwo) {
  // No test starts a simulator at this address. An attempt to connect would end with 1, as in the
  // failure test, so 2 shows that the arguments were refused first. Gate is refused for channel 1
  // here, though the series test uses it for channel 4.
  for (const QStringList& args : {QStringList{}, QStringList{"--host"},
                                  QStringList{"--host", "127.0.0.67", "--repeat", "abc"},
                                  QStringList{"--host", "127.0.0.67", "--frobnicate"},
                                  QStringList{"--host", "127.0.0.67", "--type", "1=Gate"}}) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << "\n" << r.err;
  }
  // Covers zero, a negative, text, and values a number parser may accept or overflow on: nan, inf
  // and 1e400.
  for (const char* t : {"0", "-1", "abc", "nan", "inf", "1e400"}) {
    const CliRun r = cli({"--host", "127.0.0.67", "--acquire-timeout", t});
    EXPECT_EQ(r.status, 2) << t << "\n" << r.err;
  }
  const CliRun r = cli({"--host", "127.0.0.67", "--sample", "Lot,7"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(has(r.err, "Sample Name: no commas or line breaks.")) << r.err;
}

TEST_F(AcquireCliTest, AcquisitionThatNeverCompletesEndsAtTheTimeLimitWithOne) {
  // The simulated acquisition takes 60 s against a limit of 0.5 s, so only the limit can end the
  // run. GTL must still be the last command received.
  startSim(92, {"--points", "5000", "--acquire-ms", "60000"});
  const CliRun r = cli({"--host", host(), "--acquire-timeout", "0.5", "--results", arg("r.csv")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "pulsemeter-cli: acquire: DSO did not complete the acquisition in 0.5 s."))
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("r.csv")));
  EXPECT_EQ(sim_.logAfter("GTL").back(), "GTL");
}

// SIGINT and SIGTERM during a series: the command ends after its current step with exit status
// 128 + the signal, every line printed and written whole, and the instrument handed back.
TEST_F(AcquireCliTest, SignalsEndASeriesAfterTheCurrentStepWithTheLinesSoFarIntact) {
  startSim(93, {"--points", "5000", "--acquire-ms", "100"});
  // SIGINT is 2 and SIGTERM is 15, giving 130 and 143.
  for (const auto& [signo, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    const std::string results = path("signal.csv");
    // Results are appended, so lines left by the first signal's pass would upset the count of the
    // second.
    std::filesystem::remove(results);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PM_CLI_PATH),
            {"acquire", "--host", host(), "--repeat", "1000", "--json", "--results",
             QString::fromStdString(results)});
    ASSERT_TRUE(p.waitForStarted(kSimWaitMs));
    // Two acquisitions printed, then the signal.
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Output arrives in pieces that may end inside a line, so line feeds are counted over
    // everything gathered so far. The time limit stops the loop if the program hangs.
    while (out.count('\n') < 2 && t.elapsed() < 30000) {
      p.waitForReadyRead(100);
      out += p.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), 2) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), signo);
    ASSERT_TRUE(p.waitForFinished(30000));
    // Lines printed between the last read and the exit belong to the count as well; without them
    // the file would seem to hold too many.
    out += p.readAllStandardOutput();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), expected) << err;
    EXPECT_TRUE(has(err, signo == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM")) << err;
    // One whole results line per JSON line printed, and no other.
    const size_t printed = static_cast<size_t>(out.count('\n'));
    // Fewer than the 1000 repetitions asked for shows that the signal ended the series.
    EXPECT_LT(printed, 1000u);
    ASSERT_EQ(lineCount(results), 2 + printed);
    std::ifstream f(results, std::ios::binary);
    size_t n = 0;
    for (std::string l; std::getline(f, l); ++n) {
      // getline removes the line feed and leaves the carriage return, so a line cut off in writing
      // would be noticed here.
      EXPECT_EQ(l.back(), '\r') << n;
      // Skips the two heading lines; each result line has 25 fields and so 24 commas.
      if (n >= 2) {
        EXPECT_EQ(std::count(l.begin(), l.end(), ','), 24) << l;
      }
    }
  }
  // One simulator served both passes, so each stopped run must have sent its own GTL.
  EXPECT_EQ(countOf(sim_.logAfter("GTL", 2), "GTL"), 2u);
}

}  // namespace
}  // namespace pm::link::testing
