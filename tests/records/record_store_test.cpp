// SPDX-License-Identifier: GPL-3.0-or-later
// The station's record file: what one record holds against the model it came from, kept
// cycles, schema versions, and a writer killed in the middle of a series.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>

#include "records/record_export.h"
#include "records/record_schema.h"
#include "records/stored_cycles.h"
#include "results/cycle_values.h"
#include "records/records_fixture.h"
#include "support/child_process.h"

namespace pm::records::testing {
namespace {

// Stores records through RecordStore and reads the file back over a separate SqliteReader
// connection, comparing what was stored with the model, the settings or the output of
// collectCycles. The usual path is to adjust the settings, analyse the example, open a store,
// record and query. Other tests prepare an older or newer file by hand to exercise the version
// handling in RecordStore::open. The last one forks a writer process and kills it in the middle of
// its series.
TEST_F(RecordsTest, RecordOfAFileAnalysisHoldsTheResultsTheGridShows) {
  analyseExample();
  settings_.SampleNo = "Lot7";
  settings_.SampleIndex = "12";
  auto store = openStore("r.sqlite");
  ASSERT_TRUE(store);
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");

  // The store is still open here, so the reader sees only what record() has committed.
  SqliteReader r(path("r.sqlite"));
  QSqlQuery m(r.db());
  ASSERT_TRUE(m.exec("SELECT uuid, station, reason, sample, sample_index, source_path,"
                     " recorded_at, setup, settings FROM measurement"));
  ASSERT_TRUE(m.next());
  // 36 characters is a UUID with its hyphens but without braces.
  EXPECT_EQ(m.value(0).toString().size(), 36);
  EXPECT_EQ(m.value(1).toString(), "station-a");
  EXPECT_EQ(m.value(2).toString(), "file");
  EXPECT_EQ(m.value(3).toString(), "Lot7");
  // The sample index is a text in the settings and is read back as a number.
  EXPECT_EQ(m.value(4).toInt(), 12);
  EXPECT_EQ(m.value(5).toString().toStdString(), exampleFile("encoder_4ch.csv"));
  EXPECT_TRUE(m.value(6).toString().endsWith('Z')) << m.value(6).toString().toStdString();
  // The match relies on compact JSON, with no space after the colon.
  EXPECT_TRUE(m.value(7).toString().contains("\"ModelName\":\"DS-5354\""));
  EXPECT_TRUE(m.value(8).toString().contains("\"Level\":\"50\""));
  EXPECT_FALSE(m.next());

  QSqlQuery c(r.db());
  ASSERT_TRUE(c.exec("SELECT channel, type, kind, min, max, mean, sigma, cycle_count,"
                     " total_count, analysed, top_level, threshold FROM channel_result"
                     " ORDER BY channel"));
  // Rows are matched to channels by position, which is why the query orders by channel.
  for (int ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(c.next()) << ch;
    // The gate has a row of its own, so the file holds four rows per record, but it carries no
    // statistics to compare.
    if (ch == 3) {  // the gate
      EXPECT_EQ(c.value(9).toInt(), 0);
      continue;
    }
    // The signal type decides which result slot of the channel holds its statistics; the stored
    // kind is the index of that slot.
    const int kind = core::resultKind(settings_.type(ch));
    const core::ChannelResult& res = model_->ChResult[ch][kind];
    SCOPED_TRACE(settings_.ch[ch].InputSignal);
    EXPECT_EQ(c.value(0).toInt(), ch + 1);
    EXPECT_EQ(c.value(1).toString().toStdString(), settings_.ch[ch].InputSignal);
    EXPECT_EQ(c.value(2).toInt(), kind);
    // Full precision: the stored doubles are the result table's own.
    EXPECT_EQ(c.value(3).toDouble(), res.MinValue);
    EXPECT_EQ(c.value(4).toDouble(), res.MaxValue);
    EXPECT_EQ(c.value(5).toDouble(), res.MeanValue);
    EXPECT_EQ(c.value(6).toDouble(), res.SigmaValue);
    EXPECT_EQ(c.value(7).toInt(), res.CycleCount);
    EXPECT_EQ(c.value(8).toInt(), res.TotalCount);
    EXPECT_EQ(c.value(9).toInt(), 1);
    // Without cycles the comparisons above could pass on empty results alone.
    EXPECT_GT(res.CycleCount, 0);
    // The levels come from slot 0 of the channel, whatever kind its statistics have.
    EXPECT_EQ(c.value(10).toDouble(), model_->ChResult[ch][0].TopLevel);
    EXPECT_EQ(c.value(11).toDouble(), model_->ChResult[ch][0].CenterLevel);
  }
  // openStore keeps no cycles unless asked to.
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM cycle_values").toInt(), 0);

  // Channels 1 and 2 are the encoder's A and B: its measures go with the record.
  ASSERT_TRUE(model_->Encoder.measured);
  // The encoder measures are one JSON text in a single column. Channels in it count from 1, so a
  // and b are 1 and 2.
  const QJsonObject enc =
      QJsonDocument::fromJson(r.value("SELECT encoder FROM measurement").toString().toUtf8())
          .object();
  EXPECT_EQ(enc["a"].toInt(), 1);
  EXPECT_EQ(enc["b"].toInt(), 2);
  EXPECT_EQ(enc["phase_deg"].toObject()["mean"].toDouble(), model_->Encoder.phaseDeg.mean);
  EXPECT_EQ(enc["phase_deg"].toObject()["count"].toInt(), model_->Encoder.phaseDeg.count);
  EXPECT_TRUE(enc["verdicts"].toObject().contains("phase"));
}

TEST_F(RecordsTest, ChannelsWithoutStatisticsAreMarkedNotAnalysed) {
  // Switched off before the analysis, so that no statistics are made for channel 2.
  settings_.ch[1].DispOff = true;
  analyseExample({"Period", "Duty", "P.W.", "Gate"});
  auto store = openStore("r.sqlite");
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  SqliteReader r(path("r.sqlite"));
  // The inner query fixes the order, so each digit stands for one channel: 1 and 3 are analysed, 2
  // is switched off and 4 is the gate.
  EXPECT_EQ(r.value("SELECT group_concat(analysed, '') FROM"
                    " (SELECT analysed FROM channel_result ORDER BY channel)")
                .toString(),
            "1010");
  EXPECT_EQ(r.value("SELECT off FROM channel_result WHERE channel = 2").toInt(), 1);
}

// The kept cycles are what the statistics window and the per-cycle file show: each cycle's
// value, middle edge and limit verdict, with the limits in force.
TEST_F(RecordsTest, KeptCyclesAreTheStatisticsWindowsValuesAsFloat32) {
  settings_.ch[2].VRate = "10";
  analyseExample({"Period", "P.W.(%)", "Ample", "Gate"});
  model_->ChResult[2][core::kAmplitude].LowerLimit = 1000;   // mV x V Rate
  model_->ChResult[2][core::kAmplitude].UpperLimit = 60000;
  auto store = openStore("r.sqlite", /*keepCycles=*/true);
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  SqliteReader r(path("r.sqlite"));
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM cycle_values").toInt(), 1);
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM cycle_values WHERE count_4 IS NULL AND value_4 IS NULL"
                    " AND mid_edge_4 IS NULL AND out_of_limits_4 IS NULL")
                .toInt(),
            1);
  const auto blob = [&](int ch, const char* quantity) {
    QSqlQuery q(r.db());
    const QString n = QString::number(ch + 1);
    q.prepare(QStringLiteral("SELECT count_%1, %2_%1 FROM cycle_values").arg(n, quantity));
    std::vector<float> v;
    if (!q.exec() || !q.next()) return v;
    const QByteArray data = q.value(1).toByteArray();
    v.resize(static_cast<size_t>(q.value(0).toInt()));
    if (data.size() == static_cast<qsizetype>(v.size() * sizeof(float)))
      std::memcpy(v.data(), data.constData(), data.size());
    return v;
  };
  for (int ch = 0; ch < 3; ++ch) {
    results::CycleSeries series;
    results::collectCycles(*model_, settings_, ch, series);
    SCOPED_TRACE(settings_.ch[ch].InputSignal);
    ASSERT_GT(series.count(), 0);
    const std::vector<float> value = blob(ch, "value"), mid = blob(ch, "mid_edge"),
                             ng = blob(ch, "out_of_limits");
    ASSERT_EQ(value.size(), series.values.size());
    ASSERT_EQ(mid.size(), series.values.size());
    ASSERT_EQ(ng.size(), series.values.size());
    for (size_t k = 0; k < value.size(); ++k) {
      ASSERT_EQ(value[k], static_cast<float>(series.values[k])) << k;
      ASSERT_EQ(mid[k], static_cast<float>(series.edges[k])) << k;
      ASSERT_EQ(ng[k], series.outOfLimits[k] ? 1.0f : 0.0f) << k;
    }
    QSqlQuery c(r.db());
    c.prepare("SELECT cycle_unit, cycle_lower, cycle_upper, cycle_mean FROM channel_result"
              " WHERE channel = ?");
    c.addBindValue(ch + 1);
    ASSERT_TRUE(c.exec() && c.next());
    EXPECT_EQ(c.value(0).toString().toStdString(), series.unit);
    EXPECT_EQ(c.value(1).isNull(), !series.limits.has_value());
    if (series.limits) {
      EXPECT_EQ(c.value(2).toDouble(), series.limits->upper);
    }
    EXPECT_EQ(c.value(3).toDouble(), series.mean);
  }
  // Amplitudes carry V Rate 10.
  EXPECT_FLOAT_EQ(blob(2, "value")[0], static_cast<float>(10.0 * model_->CycleData(2, 0).Ample));
}

TEST_F(RecordsTest, SchemaIsVersionedAndANewerDatabaseIsRefused) {
  { auto store = openStore("r.sqlite"); }
  {
    SqliteReader r(path("r.sqlite"));
    EXPECT_EQ(schemaVersion(r.db()), kSchemaVersion);
    EXPECT_EQ(r.value("PRAGMA journal_mode").toString(), "wal");
    QSqlQuery q(r.db());
    ASSERT_TRUE(q.exec("UPDATE pm_meta SET value = '99' WHERE key = 'schema_version'"));
  }
  RecordStore::Options o;
  o.path = path("r.sqlite");
  std::string error;
  EXPECT_FALSE(RecordStore::open(o, &error));
  EXPECT_NE(error.find("schema version 99, newer than this program's " +
                       std::to_string(kSchemaVersion)),
            std::string::npos)
      << error;
}

// A file of an older version is brought up to date when it is opened, its records kept.
TEST_F(RecordsTest, AVersionOneFileIsMigratedAndKeepsItsRecords) {
  {
    SqliteReader r(path("old.sqlite"));
    QSqlQuery q(r.db());
    for (const std::string& sql : migrationStep(Dialect::SQLite, 0))
      ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
    ASSERT_TRUE(q.exec("INSERT INTO pm_meta VALUES ('schema_version', '1')"));
    ASSERT_TRUE(q.exec("INSERT INTO measurement (uuid, station, recorded_at, reason, setup,"
                       " settings) VALUES ('u1', 's', '2026-01-01T00:00:00.000Z', 'file', '{}',"
                       " '{}')"));
    ASSERT_TRUE(q.exec("INSERT INTO channel_result (uuid, channel, mean) VALUES ('u1', 1, 2.5)"));
  }
  analyseExample();
  auto store = openStore("old.sqlite", /*keepCycles=*/true);
  ASSERT_TRUE(store);
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  SqliteReader r(path("old.sqlite"));
  EXPECT_EQ(schemaVersion(r.db()), kSchemaVersion);
  EXPECT_EQ(r.value("SELECT mean FROM channel_result WHERE uuid = 'u1'").toDouble(), 2.5);
  EXPECT_TRUE(r.value("SELECT cycle_unit FROM channel_result WHERE uuid = 'u1'").isNull());
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM channel_result WHERE cycle_unit IS NOT NULL").toInt(), 3);
}

// The cycles a file of an older version kept, a row per channel and quantity there.
struct OldCycles {
  int channel;
  std::vector<float> values, midEdges, outOfLimits;
};
const OldCycles kOldCycles[] = {{1, {1.5f, 2.25f, -3.0f}, {10, 20, 30}, {0, 1, 0}},
                                {2, {7.0f}, {5}, {1}}};

QByteArray blobOf(const std::vector<float>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()),
                    static_cast<qsizetype>(v.size() * sizeof(float)));
}

std::string exported(const std::string& file, ExportFormat format) {
  SqliteReader r(file);
  ExportFilter f;
  f.station = "old";
  std::ostringstream out;
  const std::string e = exportRecords(r.db(), f, format, out);
  return e.empty() ? out.str() : "error: " + e;
}

// A file of every older version is brought up to date when it is opened: its records, the
// cycles they kept and what the export gives of them stay as they were, and new records go in
// beside them.
class OlderFileTest : public RecordsTest, public ::testing::WithParamInterface<int> {};

TEST_P(OlderFileTest, IsMigratedWithItsRecordsTheirCyclesAndTheirExport) {
  const int version = GetParam();
  const std::string file = path("old.sqlite");
  {
    SqliteReader r(file);
    QSqlQuery q(r.db());
    for (int step = 0; step < version; ++step)
      for (const std::string& sql : migrationStep(Dialect::SQLite, step))
        ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO pm_meta VALUES ('schema_version', '%1')")
                           .arg(version)));
    ASSERT_TRUE(q.exec("INSERT INTO measurement (uuid, station, recorded_at, reason, series_id,"
                       " repeat_no, series_total, sample, sample_index, setup, settings) VALUES"
                       " ('u1', 'old', '2026-01-01T00:00:00.000Z', 'acquisition', 's1', 1, 1,"
                       " 'Lot1', 4, '{\"Delta\":1e-06}', '{}')"));
    for (int ch = 1; ch <= 4; ++ch)
      ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO channel_result (uuid, channel, type, analysed,"
                                        " mean, cycle_count) VALUES ('u1', %1, 'Period', %2, 2.5,"
                                        " 3)")
                             .arg(ch)
                             .arg(ch <= 2 ? 1 : 0)));
    for (const OldCycles& c : kOldCycles)
      for (const auto& [quantity, data] :
           {std::pair{"value", &c.values}, std::pair{"mid_edge", &c.midEdges},
            std::pair{"out_of_limits", &c.outOfLimits}}) {
        q.prepare("INSERT INTO cycle_values (uuid, channel, quantity, count, data)"
                  " VALUES ('u1', ?, ?, ?, ?)");
        q.addBindValue(c.channel);
        q.addBindValue(QString::fromLatin1(quantity));
        q.addBindValue(static_cast<qlonglong>(data->size()));
        q.addBindValue(blobOf(*data));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
      }
  }
  const std::string csvBefore = exported(file, ExportFormat::Csv);
  const std::string jsonBefore = exported(file, ExportFormat::Jsonl);
  ASSERT_EQ(csvBefore.rfind("error", 0), std::string::npos) << csvBefore;

  analyseExample();
  auto store = openStore("old.sqlite", /*keepCycles=*/true);
  ASSERT_TRUE(store);
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  store.reset();
  {
    SqliteReader r(file);
    EXPECT_EQ(schemaVersion(r.db()), kSchemaVersion);
    EXPECT_EQ(r.value("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(r.value("SELECT COUNT(*) FROM measurement").toInt(), 2);
    EXPECT_EQ(r.value("SELECT COUNT(*) FROM cycle_values").toInt(), 2);
  }
  const std::string plan = queryPlan(file, kSeriesTrendQuery);
  EXPECT_NE(plan.find("USING INDEX measurement_series"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
  EXPECT_EQ(exported(file, ExportFormat::Csv), csvBefore);
  // Version 1 had no cycle columns in the channel rows: its JSON lines gain them as nulls.
  if (version >= 2) {
    EXPECT_EQ(exported(file, ExportFormat::Jsonl), jsonBefore);
  }

  std::string error;
  auto old = StoredCycleSource::load(file, "u1", &error);
  ASSERT_TRUE(old) << error;
  EXPECT_TRUE(old->info().keptCycles);
  for (const OldCycles& c : kOldCycles) {
    SCOPED_TRACE(c.channel);
    results::CycleSeries cs;
    old->cycles(c.channel - 1, cs);
    EXPECT_EQ(cs.plotValues, c.values);
    ASSERT_EQ(cs.edges.size(), c.midEdges.size());
    for (size_t k = 0; k < cs.edges.size(); ++k) {
      EXPECT_EQ(cs.edges[k], static_cast<int32_t>(c.midEdges[k])) << k;
      EXPECT_EQ(cs.outOfLimits[k], c.outOfLimits[k] != 0.0f ? 1 : 0) << k;
    }
  }
  results::CycleSeries none;
  old->cycles(2, none);
  EXPECT_TRUE(none.values.empty());
  EXPECT_FALSE(none.note.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, OlderFileTest, ::testing::Range(1, kSchemaVersion));

// The record's time is QDateTime's ISO text of the same moment, at the turns of days, months,
// leap and century years, before 1970, and on every day of two centuries.
TEST(RecordTime, IsQDateTimesIsoTextOfTheSameMoment) {
  const auto qt = [](int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
  };
  const auto at = [](int y, int mo, int d, int h, int mi, int sec, int ms) -> int64_t {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), Qt::UTC).toMSecsSinceEpoch();
  };
  for (const int64_t ms :
       {int64_t{0}, int64_t{-1}, int64_t{1}, at(2024, 2, 29, 12, 0, 0, 1),
        at(2000, 2, 29, 23, 59, 59, 999), at(2100, 3, 1, 0, 0, 0, 0),
        at(1900, 2, 28, 23, 59, 59, 999), at(2038, 1, 19, 3, 14, 8, 0),
        at(1, 1, 1, 0, 0, 0, 0), at(9999, 12, 31, 23, 59, 59, 999),
        int64_t{QDateTime::currentMSecsSinceEpoch()}})
    EXPECT_EQ(utcTimeText(ms), qt(ms)) << ms;
  const int64_t day = 86'400'000;
  for (int64_t ms = at(1950, 1, 1, 0, 0, 0, 0); ms < at(2150, 1, 1, 0, 0, 0, 0);
       ms += day + 3'601'007)
    ASSERT_EQ(utcTimeText(ms), qt(ms)) << ms;
}

// Records made one after another sort by their UUIDs in that order (each table keyed by it
// grows at its end), also within one millisecond, and each UUID is of version 7 with the
// record's own time in it.
TEST_F(RecordsTest, UuidsFollowTheOrderTheRecordsWereMadeIn) {
  analyseExample();
  std::string last;
  for (int i = 0; i < 500; ++i) {
    const MeasurementRecord r = BuildRecord(*model_, settings_, fileContext(), "st", false);
    ASSERT_EQ(r.uuid.size(), 36u);
    EXPECT_EQ(r.uuid[14], '7') << r.uuid;
    EXPECT_NE(std::string("89ab").find(r.uuid[19]), std::string::npos) << r.uuid;
    ASSERT_GT(r.uuid, last) << i;
    last = r.uuid;
    const qint64 ms = QDateTime::fromString(QString::fromStdString(r.recordedAt), Qt::ISODateWithMs)
                          .toMSecsSinceEpoch();
    const std::string hex = (r.uuid.substr(0, 8) + r.uuid.substr(9, 4));
    EXPECT_LE(ms, static_cast<qint64>(std::stoull(hex, nullptr, 16)))
        << r.uuid << " " << r.recordedAt;
  }
}

// The setup and settings texts of a series' records are made once and reused while what they
// hold stays the same: every field they hold, changed alone, changes the text, and back again
// gives the first text back.
struct FieldChange {
  const char* name;
  std::function<void(core::WaveSetup&, core::Settings&, core::Model&)> change;
};
void PrintTo(const FieldChange& c, std::ostream* os) { *os << c.name; }

class RecordTextTest : public RecordsTest, public ::testing::WithParamInterface<FieldChange> {};

TEST_P(RecordTextTest, FollowsEveryFieldItHolds) {
  analyseExample();
  const auto texts = [&] {
    const MeasurementRecord r = BuildRecord(*model_, settings_, fileContext(), "st", false);
    return r.setupJson + "\n" + r.settingsJson;
  };
  const std::string first = texts();
  EXPECT_EQ(texts(), first);
  const core::WaveSetup setup = model_->setup;
  const core::Settings settings = settings_;
  const core::ChannelResult window = model_->window();
  const int32_t points = model_->WavePoints;
  GetParam().change(model_->setup, settings_, *model_);
  const std::string changed = texts();
  EXPECT_NE(changed, first);
  model_->setup = setup;
  settings_ = settings;
  model_->window() = window;
  model_->WavePoints = points;
  EXPECT_EQ(texts(), first);
  GetParam().change(model_->setup, settings_, *model_);
  EXPECT_EQ(texts(), changed);
}

using WS = core::WaveSetup;
using ST = core::Settings;
using MO = core::Model;
INSTANTIATE_TEST_SUITE_P(
    SetupAndSettings, RecordTextTest,
    ::testing::Values(
        FieldChange{"AcqTime", [](WS& w, ST&, MO&) { w.AcqTime += "1"; }},
        FieldChange{"ChannelCount", [](WS& w, ST&, MO&) { ++w.ChannelCount; }},
        FieldChange{"Delta", [](WS& w, ST&, MO&) { w.Delta = std::nextafter(w.Delta, 1.0f); }},
        FieldChange{"WavePoints", [](WS&, ST&, MO& m) { --m.WavePoints; }},
        FieldChange{"VoltPerDiv4", [](WS& w, ST&, MO&) { w.VoltPerDiv[3] += 1; }},
        FieldChange{"ChInvert4", [](WS& w, ST&, MO&) { w.ChInvert[3] = !w.ChInvert[3]; }},
        FieldChange{"Coupling4", [](WS& w, ST&, MO&) { w.Coupling[3] += "x"; }},
        FieldChange{"TrigSource", [](WS& w, ST&, MO&) { w.TrigSource += "CH1"; }},
        FieldChange{"SmoothCount", [](WS& w, ST&, MO&) { ++w.SmoothCount; }},
        FieldChange{"RejectRangeSet",
                    [](WS& w, ST&, MO&) { w.RejectRangeSet = !w.RejectRangeSet; }},
        FieldChange{"Level", [](WS&, ST& s, MO&) { s.PLevel = "51"; }},
        FieldChange{"RejectRange", [](WS&, ST& s, MO&) { s.OmitRangeEffect = !s.OmitRangeEffect; }},
        FieldChange{"AnalysisEnd", [](WS&, ST&, MO& m) { --m.window().AnaEnd; }},
        FieldChange{"ChannelType4", [](WS&, ST& s, MO&) { s.ch[3].InputSignal = "Period"; }},
        FieldChange{"ChannelOff2", [](WS&, ST& s, MO&) { s.ch[1].DispOff = !s.ch[1].DispOff; }},
        FieldChange{"EncoderZ", [](WS&, ST& s, MO&) { s.Encoder.Z = -1; }},
        FieldChange{"EncoderStateHigh", [](WS&, ST& s, MO&) { s.Encoder.StateHigh = "31"; }}));

TEST_F(RecordsTest, AFolderThatCannotHoldTheFileIsReported) {
  RecordStore::Options o;
  // The parent folders do not exist, and open is expected to fail instead of creating them.
  o.path = path("no/such/folder/r.sqlite");
  std::string error;
  EXPECT_FALSE(RecordStore::open(o, &error));
  EXPECT_EQ(error.rfind(o.path + ": ", 0), 0u) << error;
}

// A record that cannot be written whole is reported with SQLite's reason and leaves no part of
// itself behind, wherever in the transaction it failed; the store writes the next one.
TEST_F(RecordsTest, AFailedWriteIsReportedAndLeavesNoPartOfTheRecord) {
  analyseExample();
  auto store = openStore("r.sqlite", /*keepCycles=*/true, /*queue=*/true);
  const MeasurementRecord first = BuildRecord(*model_, settings_, fileContext(), "st", true);
  ASSERT_EQ(store->write(first), "");
  struct Case {
    const char* table;
    const char* reason;
  };
  for (const Case& c : {Case{"measurement", "no room for a measurement"},
                        Case{"channel_result", "no room for a channel"},
                        Case{"cycle_values", "no room for cycles"},
                        Case{"outbox", "no room in the outbox"}}) {
    SCOPED_TRACE(c.table);
    const QString trigger = QStringLiteral("refuse_%1").arg(QLatin1String(c.table));
    SqliteReader other(path("r.sqlite"));
    QSqlQuery q(other.db());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN SELECT "
                                      "RAISE(ABORT, '%3'); END")
                           .arg(trigger, QLatin1String(c.table), QLatin1String(c.reason))))
        << q.lastError().text().toStdString();
    MeasurementRecord r = BuildRecord(*model_, settings_, fileContext(), "st", true);
    EXPECT_EQ(store->write(r), c.reason);
    for (const char* table : {"measurement", "channel_result", "cycle_values", "outbox"})
      EXPECT_EQ(other.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid = '%2'")
                                .arg(QLatin1String(table), QString::fromStdString(r.uuid)))
                    .toInt(),
                0)
          << table;
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER %1").arg(trigger)));
    EXPECT_EQ(store->write(r), "");
  }
  // The same record twice: its UUID is the measurement's key.
  EXPECT_NE(store->write(first).find("UNIQUE constraint failed"), std::string::npos);
  SqliteReader reader(path("r.sqlite"));
  EXPECT_EQ(reader.value("SELECT COUNT(*) FROM measurement").toInt(), 5);
  EXPECT_EQ(reader.value("SELECT COUNT(*) FROM channel_result").toInt(), 5 * 4);
  EXPECT_EQ(reader.value("SELECT COUNT(*) FROM cycle_values").toInt(), 5);
  EXPECT_EQ(store->waiting(), 5);
}

TEST_F(RecordsTest, RecordsSurviveReopeningAndTheOutboxOnlyFillsWhenQueued) {
  analyseExample();
  {
    auto store = openStore("r.sqlite");
    ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
    EXPECT_EQ(store->waiting(), 0);
  }
  // The same file with queueing switched on; the record stored above stays out of the outbox.
  auto store = openStore("r.sqlite", false, /*queue=*/true);
  int queued = 0;
  store->setOnQueued([&] { ++queued; });
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  ASSERT_EQ(store->record(*model_, settings_, fileContext()), "");
  // Two of the three records were written with the queue on, and each called the callback once.
  EXPECT_EQ(store->waiting(), 2);
  EXPECT_EQ(queued, 2);
  SqliteReader r(path("r.sqlite"));
  EXPECT_EQ(r.value("SELECT COUNT(DISTINCT uuid) FROM measurement").toInt(), 3);
}

// The write-ahead log is copied into the database on the store's own thread, and the records
// after a checkpoint start it over: it stays about the size of the records between two
// checkpoints (the writer's own backstop would let it grow to four times the limit first).
TEST_F(RecordsTest, TheLogIsCheckpointedBesideTheWriterAndStaysSmall) {
  analyseExample();
  auto store = openStore("r.sqlite", /*keepCycles=*/true);
  MeasurementRecord r = BuildRecord(*model_, settings_, fileContext(), "st", true);
  ASSERT_FALSE(r.channels.empty());
  // About 0.6 of the limit per record in one channel's three quantities.
  const size_t perQuantity = RecordStore::kWalCheckpointBytes * 2 / 10 / sizeof(float);
  ChannelRecord& ch = r.channels.front();
  ch.values.assign(perQuantity, 1.5f);
  ch.midEdges.assign(perQuantity, 7.0f);
  ch.outOfLimits.assign(perQuantity, 0.0f);
  constexpr int kRounds = 6;
  for (int round = 1; round <= kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {  // two records pass the limit
      r.uuid = "log-" + std::to_string(round) + "-" + std::to_string(k);
      ASSERT_EQ(store->write(r), "");
    }
    ASSERT_TRUE(store->waitForCheckpoints(round));
  }
  EXPECT_EQ(store->checkpoints(), kRounds);
  const auto walBytes = std::filesystem::file_size(path("r.sqlite") + "-wal");
  EXPECT_LT(walBytes, static_cast<uintmax_t>(3 * RecordStore::kWalCheckpointBytes));
  SqliteReader reader(path("r.sqlite"));
  EXPECT_EQ(reader.value("SELECT COUNT(*) FROM measurement").toInt(), 2 * kRounds);
  qlonglong perRecord = 0;
  for (const ChannelRecord& c : r.channels)
    perRecord += static_cast<qlonglong>(c.values.size() + c.midEdges.size() + c.outOfLimits.size());
  QString floats = QStringLiteral("0");
  for (int n = 1; n <= 4; ++n)
    for (const char* quantity : {"value", "mid_edge", "out_of_limits"})
      floats += QStringLiteral(" + COALESCE(LENGTH(%1_%2), 0) / 4").arg(quantity).arg(n);
  EXPECT_EQ(reader.value("SELECT SUM(" + floats + ") FROM cycle_values").toLongLong(),
            2 * kRounds * perRecord);
}

// A checkpoint falls due at the commit that leaves the log at its limit, counted in the pages
// the log really holds (not before), and the record after it starts the log over.
TEST_F(RecordsTest, ACheckpointFallsDueWhenTheLogReachesItsLimitAndTheLogStartsOver) {
  analyseExample();
  auto store = openStore("r.sqlite");
  const int64_t limit = RecordStore::kWalCheckpointBytes / 4096;
  const auto next = numberedRecords(*store);
  while (store->logFrames() < limit) {
    EXPECT_EQ(store->checkpoints(), 0) << "at " << store->logFrames() << " pages";
    ASSERT_EQ(next(), "");
  }
  ASSERT_TRUE(store->waitForCheckpoints(1)) << "none at " << store->logFrames() << " pages";
  const int64_t before = store->logFrames();
  ASSERT_EQ(next(), "");
  EXPECT_LT(store->logFrames(), before / 10);
  EXPECT_EQ(store->checkpoints(), 1);
}

// A checkpoint that could not copy the whole log (here a reader still in it) leaves the log at
// its limit: the next commit brings about another one, and once one has copied everything the
// log starts over, long before the writer's own checkpoint at four times the limit.
TEST_F(RecordsTest, ACheckpointThatCouldNotCopyEverythingIsCaughtUpAfterTheNextRecord) {
  analyseExample();
  auto store = openStore("r.sqlite");
  const int64_t limit = RecordStore::kWalCheckpointBytes / 4096;
  const auto next = numberedRecords(*store);
  ASSERT_EQ(next(), "");
  SqliteReader reader(path("r.sqlite"));
  QSqlQuery q(reader.db());
  ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM measurement")) && q.next());
  while (store->logFrames() < limit) ASSERT_EQ(next(), "");
  ASSERT_TRUE(store->waitForCheckpoints(1));
  ASSERT_EQ(next(), "");  // still in the log: not started over, the limit still passed
  EXPECT_GT(store->logFrames(), limit);
  ASSERT_TRUE(store->waitForCheckpoints(2));
  q.finish();
  ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
  ASSERT_EQ(next(), "");  // the reader has gone: this checkpoint copies everything
  ASSERT_TRUE(store->waitForCheckpoints(3));
  const int64_t before = store->logFrames();
  ASSERT_EQ(next(), "");
  EXPECT_LT(store->logFrames(), before / 10);
  EXPECT_LT(before, 2 * limit);
}

// The checkpointing connection opens only the file the writer made: a checkpoint that falls due
// after the station's file was removed while the store was open makes no new file.
TEST_F(RecordsTest, ACheckpointNeverMakesADatabaseFileOfItsOwn) {
  analyseExample();
  auto store = openStore("r.sqlite", /*keepCycles=*/true);
  MeasurementRecord r = BuildRecord(*model_, settings_, fileContext(), "st", true);
  ASSERT_FALSE(r.channels.empty());
  ASSERT_EQ(store->write(r), "");
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(path("r.sqlite") + suffix);
  const size_t perQuantity = RecordStore::kWalCheckpointBytes / 2 / sizeof(float);
  ChannelRecord& ch = r.channels.front();
  ch.values.assign(perQuantity, 1.5f);
  ch.midEdges.assign(perQuantity, 7.0f);
  ch.outOfLimits.assign(perQuantity, 0.0f);
  r.uuid = "after-removal";
  ASSERT_EQ(store->write(r), "");  // into the removed file, which the writer still holds
  ASSERT_TRUE(store->waitForCheckpoints(1));
  EXPECT_FALSE(std::filesystem::exists(path("r.sqlite")));
  store.reset();
  EXPECT_FALSE(std::filesystem::exists(path("r.sqlite")));
}

// A writer killed at any moment of a series leaves every record it committed whole, and the
// file opens again.
TEST_F(RecordsTest, KilledWriterLeavesEveryCommittedRecordWhole) {
  analyseExample();
  const std::string file = path("r.sqlite");
  { auto store = openStore("r.sqlite"); }
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(p[0]);
    RecordStore::Options o;
    o.path = file;
    o.keepCycles = true;
    std::string error;
    auto store = RecordStore::open(o, &error);
    if (!store) ::_exit(3);
    for (int i = 0;; ++i) {
      if (!store->record(*model_, settings_, fileContext()).empty()) ::_exit(4);
      const char c = 'r';
      if (::write(p[1], &c, 1) != 1) ::_exit(5);
    }
  }
  ::close(p[1]);
  int committed = 0;
  char c;
  while (committed < 25 && ::read(p[0], &c, 1) == 1) ++committed;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(p[0]);
  ASSERT_EQ(committed, 25) << "the writer stopped early, status " << status;

  SqliteReader r(file);
  EXPECT_EQ(r.value("PRAGMA integrity_check").toString(), "ok");
  const int records = r.value("SELECT COUNT(*) FROM measurement").toInt();
  EXPECT_GE(records, committed);
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM channel_result").toInt(), 4 * records);
  // Each record's cycles: channels 1 to 3 with all three quantities of their count, the gate
  // none.
  QString whole = QStringLiteral("v.count_4 IS NULL");
  for (int n = 1; n <= 3; ++n)
    for (const char* quantity : {"value", "mid_edge", "out_of_limits"})
      whole += QStringLiteral(" AND v.count_%2 > 0 AND LENGTH(v.%1_%2) = 4 * v.count_%2")
                   .arg(quantity)
                   .arg(n);
  EXPECT_EQ(r.value("SELECT COUNT(*) FROM measurement m WHERE NOT EXISTS (SELECT 1 FROM"
                    " cycle_values v WHERE v.uuid = m.uuid AND " + whole + ")")
                .toInt(),
            0);
  auto again = openStore("r.sqlite");
  EXPECT_TRUE(again);
}

}  // namespace
}  // namespace pm::records::testing
