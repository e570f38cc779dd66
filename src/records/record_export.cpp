// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QVariant>

#include <charconv>
#include <map>
#include <vector>

namespace pm::records {
namespace {

// Writes the stored measurements that pass the filter to a text stream, as CSV or as one JSON
// object per line. exportRecords walks the measurement query and, for each row, runs the prepared
// channel query with that row's uuid; CSV repeats the measurement columns on each channel's line,
// JSON nests the channels in an array. csvHeader and the row code read the same two column lists,
// so header and fields stay in step. An empty return value means success.
constexpr const char* kMeasurementCols[] = {"uuid", "station", "recorded_at", "reason",
                                            "series_id", "repeat_no", "source_path", "sample",
                                            "sample_index", "instrument_id"};
// The names serve both as header texts and as database column names; one that the result lacks
// gives an empty field, not an error.
constexpr const char* kChannelCols[] = {
    "channel", "type", "signal_name", "analysed", "unit", "mean_unit", "min", "max", "mean",
    "sigma", "cycle_count", "total_count", "ng_count_1", "lower_limit_1", "upper_limit_1",
    "ng_count_2", "lower_limit_2", "upper_limit_2"};

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Numbers in the shortest form that reads back to the same double.
std::string numberText(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
    char buf[32];
    // The shortest form of a double takes 24 characters at most, so the buffer always suffices. A
    // float value is widened first: 0.1f comes out as 0.10000000149011612.
    const auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
    return std::string(buf, r.ptr);
  }
  return v.toString().toStdString();
}

QJsonValue jsonValue(const QVariant& v) {
  if (v.isNull()) return QJsonValue::Null;
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    default: return v.toString();
  }
}

// Embeds stored JSON as a nested value, not as an escaped string; text that is neither an object
// nor an array goes out as a plain string.
QJsonValue parsedJson(const QVariant& v) {
  if (v.isNull()) return QJsonValue::Null;
  const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
  if (d.isObject()) return d.object();
  if (d.isArray()) return d.array();
  return v.toString();
}

}  // namespace

std::string csvHeader() {
  std::string h;
  for (const char* c : kMeasurementCols) h += std::string(h.empty() ? "" : ",") + c;
  for (const char* c : kChannelCols) h += std::string(",") + c;
  return h;
}

// A time typed without a zone is local time, and a date alone means local midnight: in a zone two
// hours ahead of UTC, that becomes 22:00 of the day before.
std::optional<std::string> sinceText(const std::string& typed) {
  const QString t = QString::fromStdString(typed).trimmed();
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  if (!dt.isValid()) return std::nullopt;
  return dt.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::string exportRecords(QSqlDatabase& db, const ExportFilter& f, ExportFormat format,
                          std::ostream& out, long* count) {
  // The constant condition lets each filter add its own AND. The tests here have to match those
  // before the bindValue calls, so that each placeholder gets a value.
  QString where = QStringLiteral(" WHERE 1=1");
  if (!f.since.empty()) where += QStringLiteral(" AND m.recorded_at >= :since");
  if (!f.station.empty()) where += QStringLiteral(" AND m.station = :station");
  if (!f.sample.empty()) where += QStringLiteral(" AND m.sample = :sample");
  QSqlQuery m(db);
  m.setForwardOnly(true);
  m.prepare(QStringLiteral("SELECT m.* FROM measurement m") + where +
            QStringLiteral(" ORDER BY m.recorded_at, m.uuid"));
  if (!f.since.empty()) m.bindValue(QStringLiteral(":since"), QString::fromStdString(f.since));
  if (!f.station.empty())
    m.bindValue(QStringLiteral(":station"), QString::fromStdString(f.station));
  if (!f.sample.empty()) m.bindValue(QStringLiteral(":sample"), QString::fromStdString(f.sample));
  if (!m.exec()) return m.lastError().text().toStdString();

  if (format == ExportFormat::Csv) out << csvHeader() << "\n";
  QSqlQuery c(db);
  c.prepare(QStringLiteral("SELECT * FROM channel_result WHERE uuid = ? ORDER BY channel"));
  long n = 0;
  while (m.next()) {
    const QSqlRecord rec = m.record();
    c.addBindValue(rec.value(QStringLiteral("uuid")));
    if (!c.exec()) return c.lastError().text().toStdString();
    if (format == ExportFormat::Csv) {
      std::string head;
      for (const char* col : kMeasurementCols) {
        const QVariant v = rec.value(QLatin1String(col));
        // The comma depends on head having text already, so the first column, uuid, must not come
        // out empty, or the fields would shift.
        head += (head.empty() ? "" : ",") + csvField(numberText(v));
      }
      // A measurement without channel rows writes no CSV line but is still counted below.
      while (c.next()) {
        std::string line = head;
        for (const char* col : kChannelCols)
          line += "," + csvField(numberText(c.record().value(QLatin1String(col))));
        out << line << "\n";
      }
    } else {
      QJsonObject o;
      for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        if (name == QLatin1String("setup") || name == QLatin1String("settings") ||
            name == QLatin1String("encoder"))
          o[name] = parsedJson(rec.value(i));
        else
          o[name] = jsonValue(rec.value(i));
      }
      QJsonArray chs;
      while (c.next()) {
        const QSqlRecord cr = c.record();
        QJsonObject co;
        // The enclosing measurement object carries the uuid already.
        for (int i = 0; i < cr.count(); ++i)
          if (cr.fieldName(i) != QLatin1String("uuid")) co[cr.fieldName(i)] = jsonValue(cr.value(i));
        chs.append(co);
      }
      o[QStringLiteral("channels")] = chs;
      out << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << "\n";
    }
    c.finish();
    ++n;
  }
  // Set only after the whole walk: when a query fails, the caller's count is untouched and the
  // lines already written remain in the stream.
  if (count) *count = n;
  return out.good() ? std::string() : std::string("the output could not be written");
}

}  // namespace pm::records
