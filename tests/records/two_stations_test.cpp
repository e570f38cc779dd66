// SPDX-License-Identifier: GPL-3.0-or-later
// Two stations run series against their simulated instruments at once, recording into one
// PostgreSQL server that is stopped in the middle and started again: afterwards the server
// holds every record once and no station has any left waiting.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fstream>

#include "records/records_fixture.h"
#include "support/loopback.h"
#include "support/pg_server.h"

namespace pm::records::testing {
namespace {

// Starts two simulators and two command-line stations as child processes and judges them only by
// what they leave behind. The line count of each station's results file serves as the clock that
// times the server's stop and restart. Once both series have ended, the server's row counts are
// compared with the local SQLite files. Each station has its own loopback address and data folder,
// so the server is the one thing they share.
constexpr int kRepeats = 200;
// Three minutes, and a limit for each single wait rather than for the whole test.
constexpr int kWaitMs = 180000;

// A file that does not exist yet counts as 0 lines, so this can be polled from the moment the
// station starts.
int lineCount(const std::string& file) {
  std::ifstream f(file);
  int n = 0;
  for (std::string l; std::getline(f, l);) ++n;
  return n;
}

class TwoStationsTest : public RecordsTest {
 protected:
  struct Station {
    std::string name;
    int host;
    // Members are destroyed in reverse order, so when an assertion ends the test early, the client
    // is killed before the simulator it talks to.
    QProcess sim, cli;
    std::string folder;
    std::string results() const { return folder + "/Ostrevan/OutputData/ResultData.csv"; }
    std::string database() const { return folder + "/Ostrevan/OutputData/pulsemeter.sqlite"; }
  };

  // True once the simulator has announced its address. On a timeout readLine gives an empty text,
  // which fails the comparison, so silence counts as failure too.
  bool startSim(Station& s) {
    const QString address = QString::fromStdString(pm::testing::loopbackAddress(s.host));
    s.sim.start(QStringLiteral(PM_DSO_SIM_PATH),
                {"--listen", address, "--points", "10000", "--acquire-ms", "20"});
    if (!s.sim.waitForStarted(kWaitMs)) return false;
    QElapsedTimer t;
    t.start();
    while (!s.sim.canReadLine() && t.elapsed() < kWaitMs) s.sim.waitForReadyRead(100);
    return s.sim.readLine().startsWith("dso-sim: listening on " + address.toLatin1());
  }

  // Waits until the station's results file holds `lines` lines or its series has ended.
  static void waitForLines(Station& s, int lines) {
    QElapsedTimer t;
    t.start();
    // The short wait for the process also paces the polling. A series that ends early stops the
    // loop, so the caller must check the state itself.
    while (lineCount(s.results()) < lines && s.cli.state() != QProcess::NotRunning &&
           t.elapsed() < kWaitMs)
      s.cli.waitForFinished(20);
  }
};

TEST_F(TwoStationsTest, AServerOutageLosesNoRecordAndDoublesNone) {
  pm::testing::PgServer server("pm", "line-pw");
  ASSERT_TRUE(server.ready()) << "initdb failed in " << server.dir();
  ASSERT_TRUE(server.start()) << server.log();
  ASSERT_EQ(server.psql("postgres", "CREATE DATABASE line"), "");
  const std::string passfile = path("pgpass");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its mode is narrowed; libpq ignores a password file that others can read.
  std::ofstream(passfile) << "127.0.0.1:" << server.port() << ":line:pm:line-pw\n";
  ::chmod(passfile.c_str(), 0600);
  // The URL names the user but no password, which leaves the password file as its source.
  const QString url = QStringLiteral("postgresql://pm@127.0.0.1:%1/line").arg(server.port());

  Station stations[2];
  stations[0].name = "station-a";
  stations[0].host = 81;
  stations[1].name = "station-b";
  stations[1].host = 82;
  for (Station& s : stations) {
    ASSERT_TRUE(startSim(s)) << s.name;
    s.folder = path(s.name);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Results and database go below this folder, which keeps the two stations' files apart.
    env.insert("XDG_DATA_HOME", QString::fromStdString(s.folder));
    env.insert("PGPASSFILE", QString::fromStdString(passfile));
    s.cli.setProcessEnvironment(env);
    s.cli.setStandardOutputFile(QProcess::nullDevice());
    s.cli.setStandardErrorFile(QString::fromStdString(s.folder + ".err"));
    s.cli.start(QStringLiteral(PM_CLI_PATH),
                {"acquire", "--host", QString::fromStdString(pm::testing::loopbackAddress(s.host)),
                 "--repeat", QString::number(kRepeats), "--type", "4=Gate", "--station",
                 QString::fromStdString(s.name), "--database", url});
    ASSERT_TRUE(s.cli.waitForStarted(kWaitMs));
  }

  // The server goes away while both series run, and comes back while they still run.
  for (Station& s : stations) waitForLines(s, 2 + 40);
  // Taken before the stop, because a series could end while the server shuts down. It is checked
  // only after the restart.
  const bool bothRunning = stations[0].cli.state() != QProcess::NotRunning &&
                           stations[1].cli.state() != QProcess::NotRunning;
  ASSERT_TRUE(server.stop());
  // Two lines of the file are not repeats, so this waits for 120 results, 80 more than before the
  // stop: measuring has to go on without the server.
  for (Station& s : stations) waitForLines(s, 2 + 120);
  ASSERT_TRUE(server.start()) << server.log();
  EXPECT_TRUE(bothRunning) << "a series ended before the server was stopped";

  for (Station& s : stations) {
    ASSERT_TRUE(s.cli.waitForFinished(kWaitMs)) << s.name;
    EXPECT_EQ(s.cli.exitCode(), 0) << s.name << ":\n" << [&] {
      std::ifstream f(s.folder + ".err");
      return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    EXPECT_EQ(lineCount(s.results()), 2 + kRepeats) << s.name;
    s.sim.terminate();
    s.sim.waitForFinished(kWaitMs);
  }
  // Two stations with 200 repeats make 400 rows. An equal number of distinct uuids rules out a
  // record stored twice.
  EXPECT_EQ(server.psql("line", "SELECT COUNT(*), COUNT(DISTINCT uuid) FROM measurement"),
            "400|400");
  EXPECT_EQ(server.psql("line", "SELECT station, COUNT(*) FROM measurement GROUP BY station"
                                " ORDER BY station"),
            "station-a|200\nstation-b|200");
  // 400 records with 4 channel rows each.
  EXPECT_EQ(server.psql("line", "SELECT COUNT(*) FROM channel_result"), "1600");
  for (Station& s : stations) {
    SqliteReader local(s.database());
    // Sending empties the queue but not the station's own records, which still number 200.
    EXPECT_EQ(local.value("SELECT COUNT(*) FROM outbox").toInt(), 0) << s.name;
    EXPECT_EQ(local.value("SELECT COUNT(*) FROM measurement").toInt(), kRepeats) << s.name;
  }
}

}  // namespace
}  // namespace pm::records::testing
