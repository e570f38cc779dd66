// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/stored_cycles.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstring>

namespace pm::records {
namespace {

// Reads recorded analyses back from the station's SQLite file, either as a list of recent records
// or as one record with its cycles. Each reading call opens its own short-lived connection and
// copies what it finds into plain values, so results stay usable after the connection is gone.
// Loading one record goes in stages: the measurement row, the channel results, the kept cycles,
// then the series trend. Later stages add to the per-channel entries that earlier ones began, so
// their order matters. The counter here gives each connection a distinct name, even when calls run
// at the same time.
std::atomic<int> gReader{0};

// A read-only connection for the life of one call.
class Reader {
 public:
  explicit Reader(const std::string& path) : name_(QStringLiteral("pm-stored-%1").arg(gReader++)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(QString::fromStdString(path));
    // Read-only mode makes a missing file an open error instead of creating an empty one. A locked
    // database is waited for up to 10000 ms.
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
    ok_ = db_.open();
  }
  // Qt expects no handle or query to use a connection when it is removed, so db_ is replaced by an
  // empty handle first. Queries must be declared after the Reader, so that they are destroyed
  // before it.
  ~Reader() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  bool ok() const { return ok_; }
  QSqlDatabase& db() { return db_; }
  std::string error() const { return db_.lastError().text().toStdString(); }

 private:
  QString name_;
  QSqlDatabase db_;
  bool ok_ = false;
};

// Turns a blob of raw floats in the machine's own byte order into a vector. The size must match
// the count exactly: a count of 3 needs 12 bytes. A mismatch gives an empty vector, which load()
// treats like a channel without kept cycles.
std::vector<float> floats(const QByteArray& data, qlonglong count) {
  std::vector<float> v;
  if (count < 0 || data.size() != static_cast<qsizetype>(count * static_cast<qlonglong>(sizeof(float))))
    return v;
  v.resize(static_cast<size_t>(count));
  std::memcpy(v.data(), data.constData(), static_cast<size_t>(data.size()));
  return v;
}

// Reads by position, so the order must match kInfoColumns.
StoredRecordInfo infoOf(const QSqlQuery& q) {
  StoredRecordInfo i;
  i.uuid = q.value(0).toString().toStdString();
  i.recordedAt = q.value(1).toString().toStdString();
  i.station = q.value(2).toString().toStdString();
  i.reason = q.value(3).toString().toStdString();
  i.sample = q.value(4).toString().toStdString();
  i.sampleIndex = q.value(5).toInt();
  i.repeat = q.value(6).toInt();
  i.seriesTotal = q.value(7).toInt();
  i.keptCycles = q.value(8).toInt() > 0;
  return i;
}

// Fills result positions 0 to 8, and load() reads its own extra columns at 9 and 10; a column
// added here shifts those. The query using it must name the measurement table m.
constexpr const char* kInfoColumns =
    "m.uuid, m.recorded_at, m.station, m.reason, m.sample, m.sample_index, m.repeat_no,"
    " m.series_total, (SELECT COUNT(*) FROM cycle_values v WHERE v.uuid = m.uuid)";

}  // namespace

// An empty list can mean no records or a failure; `error` is written only on failure and is not
// cleared on success.
std::vector<StoredRecordInfo> recentRecords(const std::string& dbPath, int limit,
                                            std::string* error) {
  std::vector<StoredRecordInfo> out;
  Reader r(dbPath);
  if (!r.ok()) {
    if (error) *error = dbPath + ": " + r.error();
    return out;
  }
  QSqlQuery q(r.db());
  // Records with the same time are ordered by rowid, the higher one first.
  q.prepare(QStringLiteral("SELECT %1 FROM measurement m ORDER BY m.recorded_at DESC, m.rowid DESC"
                           " LIMIT ?")
                .arg(QLatin1String(kInfoColumns)));
  q.addBindValue(limit);
  if (!q.exec()) {
    if (error) *error = dbPath + ": " + q.lastError().text().toStdString();
    return out;
  }
  while (q.next()) out.push_back(infoOf(q));
  return out;
}

// A time that does not parse is shown as it was stored; a valid one is converted to local time.
std::string describe(const StoredRecordInfo& r) {
  const QDateTime t = QDateTime::fromString(QString::fromStdString(r.recordedAt), Qt::ISODateWithMs);
  std::string s = t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
                              : r.recordedAt;
  s += "  " + r.sample + " " + std::to_string(r.sampleIndex) + "  " + r.reason;
  if (r.reason == "acquisition" && r.seriesTotal > 1)
    s += " " + std::to_string(r.repeat) + "/" + std::to_string(r.seriesTotal);
  if (!r.keptCycles) s += "  (no cycles kept)";
  return s;
}

// A failed query at any stage, the trend included, discards the whole result. Missing cycles do
// not: the channel gets a note instead.
std::unique_ptr<StoredCycleSource> StoredCycleSource::load(const std::string& dbPath,
                                                           const std::string& uuid,
                                                           std::string* error) {
  Reader r(dbPath);
  const auto fail = [&](const std::string& why) -> std::unique_ptr<StoredCycleSource> {
    if (error) *error = dbPath + ": " + why;
    return nullptr;
  };
  if (!r.ok()) return fail(r.error());
  std::unique_ptr<StoredCycleSource> s(new StoredCycleSource());
  QSqlQuery m(r.db());
  m.prepare(QStringLiteral("SELECT %1, m.setup, m.series_id FROM measurement m WHERE m.uuid = ?")
                .arg(QLatin1String(kInfoColumns)));
  m.addBindValue(QString::fromStdString(uuid));
  if (!m.exec()) return fail(m.lastError().text().toStdString());
  if (!m.next()) return fail("no record " + uuid);
  s->info_ = infoOf(m);
  // Missing or malformed setup JSON yields a delta of 0 rather than an error.
  const double delta =
      QJsonDocument::fromJson(m.value(9).toString().toUtf8()).object().value("Delta").toDouble();
  const QString seriesId = m.value(10).toString();

  QSqlQuery c(r.db());
  c.prepare(QStringLiteral(
      "SELECT channel, type, signal_name, analysed, cycle_unit, cycle_resolution, cycle_lower,"
      " cycle_upper, cycle_mean, cycle_sigma, cycle_min, cycle_max, unit FROM channel_result"
      " WHERE uuid = ? ORDER BY channel"));
  c.addBindValue(QString::fromStdString(uuid));
  if (!c.exec()) return fail(c.lastError().text().toStdString());
  while (c.next()) {
    // Channels are numbered from 1 in the database and from 0 here, so stored channel 1 goes to
    // index 0.
    const int ch = c.value(0).toInt() - 1;
    if (ch < 0 || ch >= core::kChannels) continue;
    results::CycleSeries& cs = s->series_[static_cast<size_t>(ch)];
    cs.channel = ch;
    cs.type = c.value(1).toString().toStdString();
    cs.signalName = c.value(2).toString().toStdString();
    cs.delta = delta;
    cs.unit = c.value(4).toString().toStdString();
    cs.resolution = c.value(5).toDouble();
    // A null lower limit stands for the whole pair being absent.
    if (!c.value(6).isNull())
      cs.limits = results::CycleLimits{c.value(6).toDouble(), c.value(7).toDouble()};
    cs.mean = c.value(8).toDouble();
    cs.sigma = c.value(9).toDouble();
    cs.min = c.value(10).toDouble();
    cs.max = c.value(11).toDouble();
    cs.singlePrecision = !(cs.type == "P.W.(%)" || cs.type == "Period" || cs.type == "P.W.");
    // The trend query returns no unit, so the repetitions take it from this record.
    s->reps_[static_cast<size_t>(ch)].unit = cs.unit;
    if (c.value(3).toInt() == 0)
      cs.note = cs.type == "Gate" ? results::kNoteGate : results::kNoteNotShown;
  }
  QSqlQuery v(r.db());
  v.prepare(QStringLiteral(
      "SELECT count_1, value_1, mid_edge_1, out_of_limits_1, count_2, value_2, mid_edge_2,"
      " out_of_limits_2, count_3, value_3, mid_edge_3, out_of_limits_3, count_4, value_4,"
      " mid_edge_4, out_of_limits_4 FROM cycle_values WHERE uuid = ?"));
  v.addBindValue(QString::fromStdString(uuid));
  if (!v.exec()) return fail(v.lastError().text().toStdString());
  std::array<std::vector<float>, core::kChannels> values, edges, ng;
  if (v.next()) {
    for (int ch = 0; ch < core::kChannels; ++ch) {
      // Each channel takes four columns: index 2 starts at 8 with count_3, followed by its values,
      // edges and flags at 9, 10 and 11. The column list must cover kChannels groups.
      const int at = 4 * ch;
      if (v.value(at).isNull()) continue;
      const qlonglong count = v.value(at).toLongLong();
      values[static_cast<size_t>(ch)] = floats(v.value(at + 1).toByteArray(), count);
      edges[static_cast<size_t>(ch)] = floats(v.value(at + 2).toByteArray(), count);
      ng[static_cast<size_t>(ch)] = floats(v.value(at + 3).toByteArray(), count);
    }
  }
  for (int ch = 0; ch < core::kChannels; ++ch) {
    results::CycleSeries& cs = s->series_[static_cast<size_t>(ch)];
    const auto& val = values[static_cast<size_t>(ch)];
    const auto& mid = edges[static_cast<size_t>(ch)];
    const auto& out = ng[static_cast<size_t>(ch)];
    // Values and edges are used only as pairs of equal length. A note set earlier for a channel
    // that was not analysed is kept, as it gives the more specific reason.
    if (val.empty() || mid.size() != val.size()) {
      if (cs.note.empty()) cs.note = kNoteNoKeptCycles;
      continue;
    }
    cs.values.assign(val.begin(), val.end());
    cs.plotValues = val;
    cs.edges.resize(mid.size());
    for (size_t k = 0; k < mid.size(); ++k) cs.edges[k] = static_cast<int32_t>(mid[k]);
    // Flags start at 0, so values count as within limits when the flag blob is missing or has
    // another length.
    cs.outOfLimits.assign(val.size(), 0);
    if (out.size() == val.size())
      for (size_t k = 0; k < out.size(); ++k) cs.outOfLimits[k] = out[k] != 0.0f ? 1 : 0;
  }

  // The series trend: every repetition of the same run, in its order.
  if (!seriesId.isEmpty()) {
    QSqlQuery t(r.db());
    t.prepare(QString::fromLatin1(kSeriesTrendQuery));
    t.addBindValue(seriesId);
    if (!t.exec()) return fail(t.lastError().text().toStdString());
    while (t.next()) {
      const int ch = t.value(1).toInt() - 1;
      // Repetitions not analysed or without cycles are left out, so points may run 1, 3, 4; each
      // therefore carries its own repeat number.
      if (ch < 0 || ch >= core::kChannels || t.value(6).toInt() == 0 || t.value(7).toInt() == 0)
        continue;
      results::RepetitionPoint p;
      p.repeat = t.value(0).toInt();
      // "P.W.(%)": minimum and maximum in percent of the mean, the mean 100 (the grid keeps
      // the mean in seconds).
      p.mean = t.value(2).toString() == QLatin1String("P.W.(%)") ? 100.0 : t.value(3).toDouble();
      p.min = t.value(4).toDouble();
      p.max = t.value(5).toDouble();
      s->reps_[static_cast<size_t>(ch)].points.push_back(p);
    }
  }
  return s;
}

// An invalid channel resets `out` completely, so no data from an earlier call remains in it.
void StoredCycleSource::cycles(int ch, results::CycleSeries& out) const {
  if (ch < 0 || ch >= core::kChannels) {
    out = results::CycleSeries{};
    out.note = results::kNoteNotShown;
    return;
  }
  out = series_[static_cast<size_t>(ch)];
}

// The reference points into this object and is valid only as long as it lives; invalid channels
// share one empty static series.
const results::RepetitionSeries& StoredCycleSource::repetitions(int ch) const {
  static const results::RepetitionSeries none;
  return ch >= 0 && ch < core::kChannels ? reps_[static_cast<size_t>(ch)] : none;
}

}  // namespace pm::records
