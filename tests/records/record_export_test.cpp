// SPDX-License-Identifier: GPL-3.0-or-later
// Records read back out as CSV and JSON lines, filtered.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "records/record_export.h"
#include "records/records_fixture.h"

namespace pm::records::testing {
namespace {

// Writes three known records to a fresh SQLite file and exports them through a second connection,
// as CSV or as JSON lines. SetUp prepares the store and the reader, run() exports into a string,
// and lines() cuts that string up for the checks. Expected numbers come from the model that the
// records were built from. The sinceText test at the end needs neither file nor model.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class RecordExportTest : public RecordsTest {
 protected:
  // The base SetUp creates the folder that openStore writes into, and the analysis fills the model
  // that BuildRecord reads, so this order is fixed.
  void SetUp() override {
    RecordsTest::SetUp();
    analyseExample();
    store_ = openStore("r.sqlite");
    // Three records: lot A twice (the second a day later), lot "B, rework" once.
    MeasurementRecord a = BuildRecord(*model_, settings_, fileContext(), "st1", false);
    a.sample = "A";
    a.recordedAt = "2026-12-17T08:00:00.000Z";
    // b and c are copies of a, so all measured values agree and only the identity and filter
    // fields differ. Each needs its own uuid to count as a separate record.
    MeasurementRecord b = a;
    b.uuid = "00000000-0000-0000-0000-00000000000b";
    b.recordedAt = "2026-12-18T08:00:00.000Z";
    MeasurementRecord c = a;
    c.uuid = "00000000-0000-0000-0000-00000000000c";
    c.sample = "B, rework";
    c.station = "st2";
    c.recordedAt = "2026-12-18T09:00:00.000Z";
    for (const MeasurementRecord* r : {&a, &b, &c}) ASSERT_EQ(store_->write(*r), "");
    reader_ = std::make_unique<SqliteReader>(path("r.sqlite"));
  }
  std::string run(const ExportFilter& f, ExportFormat fmt, long* n = nullptr) {
    std::ostringstream out;
    // A non-fatal check, because a function that returns a value cannot use ASSERT; the text
    // written so far is still returned.
    EXPECT_EQ(exportRecords(reader_->db(), f, fmt, out, n), "");
    return out.str();
  }
  std::unique_ptr<RecordStore> store_;
  std::unique_ptr<SqliteReader> reader_;
};

TEST_F(RecordExportTest, CsvHasALinePerRecordAndChannelAndQuotesWhereNeeded) {
  long n = 0;
  const auto l = lines(run({}, ExportFormat::Csv, &n));
  EXPECT_EQ(n, 3);
  // One header plus 3 records of 4 channels is 13 lines; the gate channel gets a line too.
  ASSERT_EQ(l.size(), 1u + 3 * 4);
  EXPECT_EQ(l[0], csvHeader());
  EXPECT_EQ(l[0].rfind("uuid,station,recorded_at,reason,", 0), 0u);
  // The last line belongs to c, which is both written last and latest in time. The comma in its
  // sample name is what forces the quotes.
  EXPECT_NE(l.back().find(",\"B, rework\","), std::string::npos) << l.back();
  // Numbers in the shortest text that reads back to the stored double.
  const auto split = [](const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    return f;
  };
  // The split cuts at every comma, quoted or not. It suits the header and a line of lot A, but
  // would cut "B, rework" in two.
  const auto head = split(l[0]);
  const auto row = split(l[1]);
  // The column is found by name, so columns may move. A missing name gives head.size(), and the
  // check below guards the index into the row.
  const size_t mean = std::find(head.begin(), head.end(), "mean") - head.begin();
  ASSERT_LT(mean, row.size());
  EXPECT_EQ(std::strtod(row[mean].c_str(), nullptr), model_->ChResult[0][core::kTime].MeanValue);
  // 24 characters is the longest a round-trip double needs: sign, 17 digits, point and an exponent
  // such as e-308.
  EXPECT_LE(row[mean].size(), 24u) << row[mean];
  EXPECT_NE(l[1].find(",Period,"), std::string::npos) << l[1];
}

TEST_F(RecordExportTest, FiltersByStationSampleAndTime) {
  struct Case {
    ExportFilter f;
    long records;
  };
  // The filter fields are since, station and sample; an empty one does not restrict. From 08:30 on
  // the 18th only c is left, and c is from st2, so asking for st1 gives 0. The text with the quote
  // must be compared as a plain station name.
  const Case cases[] = {
      {{"", "st1", ""}, 2},
      {{"", "", "A"}, 2},
      {{"", "", "B, rework"}, 1},
      {{"2026-12-18T00:00:00.000Z", "", ""}, 2},
      {{"2026-12-18T08:30:00.000Z", "st1", ""}, 0},
      {{"", "st1'; DROP TABLE measurement; --", ""}, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 keeps an export that leaves n unset from passing as 0 records.
    long n = -1;
    run(c.f, ExportFormat::Jsonl, &n);
    EXPECT_EQ(n, c.records) << c.f.station << "|" << c.f.sample << "|" << c.f.since;
  }
  EXPECT_EQ(reader_->value("SELECT COUNT(*) FROM measurement").toInt(), 3);
}

TEST_F(RecordExportTest, JsonLinesNestTheChannelsAndTheSetup) {
  const auto l = lines(run({"", "st2", ""}, ExportFormat::Jsonl));
  // Only c is from st2, and its four channels are nested in one line instead of taking a line each
  // as in CSV.
  ASSERT_EQ(l.size(), 1u);
  QJsonParseError e{};
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(l[0]), &e).object();
  ASSERT_EQ(e.error, QJsonParseError::NoError) << l[0];
  EXPECT_EQ(o["sample"].toString(), "B, rework");
  EXPECT_EQ(o["setup"].toObject()["ModelName"].toString(), "DS-5354");
  ASSERT_EQ(o["channels"].toArray().size(), 4);
  const QJsonObject ch1 = o["channels"].toArray()[0].toObject();
  EXPECT_EQ(ch1["type"].toString(), "Period");
  EXPECT_EQ(ch1["mean"].toDouble(), model_->ChResult[0][core::kTime].MeanValue);
  EXPECT_TRUE(o["encoder"].toObject()["phase_deg"].isObject());
}

TEST(RecordExportSince, TypedTimesBecomeUtcTexts) {
  // 08:00 at nine hours ahead of UTC is 23:00 on the day before.
  EXPECT_EQ(sinceText("2026-12-18T08:00:00+09:00"), "2026-12-17T23:00:00.000Z");
  EXPECT_EQ(sinceText("2026-12-18T08:00:00Z"), "2026-12-18T08:00:00.000Z");
  EXPECT_TRUE(sinceText("2026-12-18"));
  EXPECT_FALSE(sinceText("yesterday"));
  EXPECT_FALSE(sinceText(""));
}

}  // namespace
}  // namespace pm::records::testing
