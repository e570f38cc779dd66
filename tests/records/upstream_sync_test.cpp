// SPDX-License-Identifier: GPL-3.0-or-later
// Sending the station's records to a PostgreSQL server of the test's own: in order, each once,
// nothing lost while the server is down.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "records/record_schema.h"
#include "records/upstream_sync.h"
#include "records/records_fixture.h"
#include "support/pg_server.h"

namespace pm::records::testing {
namespace {

// Runs each test against a PostgreSQL server started for it, with a station file in the temporary
// folder as the source. Records written through a queueing store wait in that file until a sync
// sends them, and the tests compare the sync's result, the station's queue and the server's
// tables. The fixture starts the server and creates its database before the tests connect. The URL
// carries no password, so the login depends on the password file named in the environment.
class UpstreamSyncTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // A machine without the server programs fails these tests rather than skipping them.
    ASSERT_FALSE(pm::testing::PgServer::binDir().empty())
        << "the PostgreSQL server programs are not installed (tools/setup-deps installs them)";
    server_ = std::make_unique<pm::testing::PgServer>("pm", "s3cret-pw");
    ASSERT_TRUE(server_->ready()) << "initdb failed in " << server_->dir();
    ASSERT_TRUE(server_->start()) << server_->log();
    ASSERT_EQ(server_->psql("postgres", "CREATE DATABASE line"), "");
    passfile_ = path("pgpass");
    writePassfile("s3cret-pw");
    ::setenv("PGPASSFILE", passfile_.c_str(), 1);
    url_ = *parseDatabaseUrl("postgresql://pm@127.0.0.1:" + std::to_string(server_->port()) +
                                 "/line",
                             nullptr);
    analyseExample();
  }
  void TearDown() override {
    ::unsetenv("PGPASSFILE");
    // Resetting an empty pointer does nothing, so this also works when SetUp stopped at an
    // assertion before the server was made.
    server_.reset();
    RecordsTest::TearDown();
  }
  // Replaces the whole file, one line of host:port:database:user:password. The stream is a
  // temporary, closed before the chmod. Mode 0600 is needed because libpq ignores a password file
  // that group or others can access.
  void writePassfile(const std::string& password) {
    std::ofstream(passfile_) << "127.0.0.1:" << server_->port() << ":line:pm:" << password << "\n";
    ::chmod(passfile_.c_str(), 0600);
  }
  // Output that does not start with a number counts as 0, so a failed query looks like an empty
  // table here.
  int serverCount(const std::string& what = "COUNT(*)") {
    return std::atoi(server_->psql("line", "SELECT " + what + " FROM measurement").c_str());
  }
  // A failed assertion leaves only this helper, and the calling test goes on.
  void writeRecords(RecordStore& s, int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(s.record(*model_, settings_, fileContext()), "");
  }

  std::unique_ptr<pm::testing::PgServer> server_;
  std::string passfile_;
  DatabaseUrl url_;
};

TEST_F(UpstreamSyncTest, RecordsWaitWhileTheServerIsDownAndGoOnceEachWhenItIsBack) {
  auto store = openStore("r.sqlite", true, /*queue=*/true);
  writeRecords(*store, 3);
  SyncResult r = syncOnce(store->path(), url_);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.sent, 3);
  EXPECT_EQ(r.waiting, 0);
  EXPECT_EQ(serverCount(), 3);
  // Three records of four channels give 12 channel rows, but the cycles take one row per record.
  EXPECT_EQ(server_->psql("line", "SELECT COUNT(*) FROM channel_result"), "12");
  EXPECT_EQ(server_->psql("line", "SELECT COUNT(*) FROM cycle_values"), "3");
  // The kept cycles arrive as written: the analysed channels' BLOBs byte for byte, the
  // gate's nulls.
  QString localHex, serverHex;
  // Both texts are built in one loop so that their nine columns join in the same order. SQLite's
  // hex gives capitals and PostgreSQL's encode small letters, hence the lower.
  for (int n = 1; n <= 3; ++n)
    for (const char* quantity : {"value", "mid_edge", "out_of_limits"}) {
      localHex += QStringLiteral(" || lower(hex(%1_%2))").arg(quantity).arg(n);
      serverHex += QStringLiteral(" || encode(%1_%2, 'hex')").arg(quantity).arg(n);
    }
  {
    SqliteReader reader(store->path());
    const std::string written =
        reader.value("SELECT group_concat(h, ',') FROM (SELECT uuid || ':' || count_1" + localHex +
                     " AS h FROM cycle_values ORDER BY uuid)")
            .toString()
            .toStdString();
    // Keeps the comparison below from passing on two empty texts.
    EXPECT_GT(written.size(), 3 * 40u);
    // A row with anything in these channel 4 columns is filtered out, and string_agg skips a row
    // whose joined text is null. Either makes this text shorter than the station's, so the
    // comparison fails.
    EXPECT_EQ(server_->psql("line", ("SELECT string_agg(uuid || ':' || count_1" + serverHex +
                                     ", ',' ORDER BY uuid) FROM cycle_values WHERE count_4 IS"
                                     " NULL AND value_4 IS NULL AND mid_edge_4 IS NULL")
                                        .toStdString()),
              written);
  }

  ASSERT_TRUE(server_->stop());
  // Recording must succeed with the server stopped, as it only writes to the station's file.
  writeRecords(*store, 2);
  r = syncOnce(store->path(), url_);
  EXPECT_NE(r.error, "");
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.waiting, 2);
  EXPECT_EQ(store->waiting(), 2);

  ASSERT_TRUE(server_->start()) << server_->log();
  // Both are declared outside the block so that they outlive the sync, whose callback refers to
  // them.
  std::vector<SyncResult> seen;
  std::mutex mu;
  {
    BackgroundSync sync(store->path(), url_, [&](const SyncResult& x) {
      std::lock_guard<std::mutex> l(mu);
      seen.push_back(x);
    });
    const SyncResult f = sync.flush(30000);
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(f.waiting, 0);
  }
  // The 3 records sent before the stop and the 2 written during it make 5; the distinct count
  // shows that none arrived twice.
  EXPECT_EQ(serverCount(), 5);
  EXPECT_EQ(serverCount("COUNT(DISTINCT uuid)"), 5);
  EXPECT_EQ(store->waiting(), 0);
  EXPECT_FALSE(seen.empty());

  // A record whose answer was lost goes again: the server keeps one.
  SqliteReader local(store->path());
  QSqlQuery q(local.db());
  // Queues a UUID the server already has, so the next sync must empty the queue without adding a
  // row.
  ASSERT_TRUE(q.exec("INSERT INTO outbox (uuid) SELECT uuid FROM measurement LIMIT 1"));
  r = syncOnce(store->path(), url_);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.waiting, 0);
  EXPECT_EQ(serverCount(), 5);
}

// A server whose tables are of version 2 is brought to the current version by the first
// station that connects: the cycles it kept a row per channel and quantity move into the
// record's one row unchanged, and the station's records go in beside them.
TEST_F(UpstreamSyncTest, AServerOfVersionTwoIsMigratedWithTheCyclesItHolds) {
  // Steps 0 and 1 build the tables of version 2, and the version row inserted with them tells the
  // sync where to start.
  std::string tables;
  for (int step = 0; step < 2; ++step)
    for (const std::string& sql : migrationStep(Dialect::PostgreSQL, step)) tables += sql + ";\n";
  ASSERT_EQ(server_->psql(
                "line",
                tables +
                    "INSERT INTO pm_meta VALUES ('schema_version', '2');"
                    "INSERT INTO measurement (uuid, station, recorded_at, reason, setup, settings)"
                    " VALUES ('u-old', 'old', '2026-01-01T00:00:00.000Z', 'file', '{}', '{}');"
                    "INSERT INTO cycle_values VALUES"
                    " ('u-old', 2, 'value', 2, decode('0000c03f0000803f', 'hex')),"
                    " ('u-old', 2, 'mid_edge', 2, decode('0000204100002042', 'hex')),"
                    " ('u-old', 2, 'out_of_limits', 2, decode('0000803f00000000', 'hex'))"),
            "");
  auto store = openStore("r.sqlite", true, /*queue=*/true);
  writeRecords(*store, 2);
  const SyncResult r = syncOnce(store->path(), url_);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.sent, 2);
  EXPECT_EQ(server_->psql("line", "SELECT value FROM pm_meta WHERE key = 'schema_version'"),
            std::to_string(kSchemaVersion));
  // The three old rows must become one, with the bytes in the columns of channel 2. Channel 1 had
  // no old row, so its columns are null.
  EXPECT_EQ(server_->psql("line",
                          "SELECT count_2, encode(value_2, 'hex'), encode(mid_edge_2, 'hex'),"
                          " encode(out_of_limits_2, 'hex'), count_1 IS NULL, value_1 IS NULL"
                          " FROM cycle_values WHERE uuid = 'u-old'"),
            "2|0000c03f0000803f|0000204100002042|0000803f00000000|t|t");
  // The migrated row has a null count_1 and does not match, which leaves the station's 2; with the
  // old record the server holds 3.
  EXPECT_EQ(server_->psql("line", "SELECT COUNT(*) FROM cycle_values WHERE count_1 > 0"), "2");
  EXPECT_EQ(serverCount(), 3);
}

TEST_F(UpstreamSyncTest, AWrongPasswordIsReportedAndTheRecordsStay) {
  auto store = openStore("r.sqlite", false, true);
  writeRecords(*store, 2);
  // Only the file changes, not the URL: each sync here connects with whatever password the file
  // then holds.
  writePassfile("wrong");
  const SyncResult r = syncOnce(store->path(), url_);
  EXPECT_NE(r.error.find("password authentication failed"), std::string::npos) << r.error;
  EXPECT_EQ(r.waiting, 2);
  writePassfile("s3cret-pw");
  // The same two records go through once the password is right, without being written again.
  EXPECT_EQ(syncOnce(store->path(), url_).sent, 2);
  EXPECT_EQ(serverCount(), 2);
}

}  // namespace
}  // namespace pm::records::testing
