// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded acquisition shown again: the statistics window's data from the station's file.
#include "records/records_fixture.h"
#include "records/stored_cycles.h"

namespace pm::records::testing {
namespace {

// Records one analysis four times through a store, three times as a series with cycles kept and
// once in another series without them, then reads the file back by list and by UUID. The read
// cycles are checked against cycles collected afresh from the same model, so model and settings
// must not change in between. A second test checks the query plan of the series trend.
TEST_F(RecordsTest, AStoredAcquisitionGivesTheCyclesAndTheSeriesItWasPartOf) {
  analyseExample({"Period", "Duty", "P.W.", "Gate"});
  auto store = openStore("r.sqlite", /*keepCycles=*/true);
  shell::RecordContext ctx = fileContext();
  ctx.reason = shell::RecordReason::Acquisition;
  ctx.seriesId = "series-1";
  ctx.seriesTotal = 3;
  for (int n = 1; n <= 3; ++n) {
    ctx.repeat = n;
    ASSERT_EQ(store->record(*model_, settings_, ctx), "");
  }
  store->setKeepCycles(false);
  ctx.seriesId = "series-2";
  ctx.repeat = 1;
  ASSERT_EQ(store->record(*model_, settings_, ctx), "");

  std::string error;
  const auto list = recentRecords(path("r.sqlite"), 10, &error);
  ASSERT_EQ(list.size(), 4u) << error;
  EXPECT_FALSE(list[0].keptCycles);  // newest first
  EXPECT_NE(describe(list[0]).find("(no cycles kept)"), std::string::npos) << describe(list[0]);
  // The four records carry the repeats 1, 2, 3 and 1, so only one can match.
  const auto it = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.repeat == 2; });
  ASSERT_NE(it, list.end());
  EXPECT_NE(describe(*it).find("acquisition 2/3"), std::string::npos) << describe(*it);

  const auto stored = StoredCycleSource::load(path("r.sqlite"), it->uuid, &error);
  ASSERT_TRUE(stored) << error;
  EXPECT_FALSE(stored->currentWaves());
  for (int ch = 0; ch < 3; ++ch) {
    results::CycleSeries now, then;
    results::collectCycles(*model_, settings_, ch, now);
    stored->cycles(ch, then);
    SCOPED_TRACE(ch);
    ASSERT_EQ(then.count(), now.count());
    EXPECT_EQ(then.unit, now.unit);
    EXPECT_EQ(then.delta, static_cast<double>(model_->setup.Delta));
    EXPECT_EQ(then.mean, now.mean);
    for (int32_t k = 0; k < now.count(); ++k) {
      // The expected value is narrowed to float and widened again: a double 0.1 is compared as
      // about 0.1000000015. The edges are compared without narrowing.
      ASSERT_EQ(then.values[k], static_cast<double>(static_cast<float>(now.values[k])));
      ASSERT_EQ(then.edges[k], now.edges[k]);
    }
    // Loading repeat 2 alone must give the trend of all three repeats; a fourth point would mean
    // series-2 had leaked in.
    ASSERT_EQ(stored->repetitions(ch).points.size(), 3u);
    EXPECT_EQ(stored->repetitions(ch).points[2].repeat, 3);
  }
  results::CycleSeries gate;
  stored->cycles(3, gate);
  EXPECT_EQ(gate.count(), 0);
  EXPECT_EQ(gate.note, results::kNoteGate);

  // A record without cycles still loads and explains itself through the note, while an unknown
  // UUID fails the load itself.
  const auto without = StoredCycleSource::load(path("r.sqlite"), list[0].uuid, &error);
  ASSERT_TRUE(without) << error;
  results::CycleSeries none;
  without->cycles(0, none);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.note, kNoteNoKeptCycles);
  EXPECT_FALSE(StoredCycleSource::load(path("r.sqlite"), "no-such-uuid", &error));
  EXPECT_NE(error.find("no record no-such-uuid"), std::string::npos) << error;
}

// The series trend of a past acquisition is found through the index of series ids, not by
// reading every record of the station's file.
TEST_F(RecordsTest, TheSeriesTrendIsFoundThroughAnIndex) {
  { auto store = openStore("r.sqlite"); }
  // The plan depends on the tables and indexes that opening the store made, so no record is
  // needed.
  const std::string plan = queryPlan(path("r.sqlite"), kSeriesTrendQuery);
  EXPECT_NE(plan.find("USING INDEX measurement_series"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;  // no table read whole
}

}  // namespace
}  // namespace pm::records::testing
