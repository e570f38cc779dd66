// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder grid and the encoder-data file from one set of measures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/file_bytes.h"
#include "core/text_codec.h"
#include "results/encoder_file.h"
#include "results/encoder_grid.h"

namespace pm::results {
namespace {

namespace fs = std::filesystem;
using core::EncoderMeasures;
using core::EncoderStat;
using core::EncoderVerdict;

// Builds one fixed set of encoder measures and checks how the grid and the data file present it.
// Both take the same rows in the same order, but the grid rounds for reading while the file keeps
// the full values. The set mixes passing and failing verdicts, so each verdict can be traced to
// its row or field. Sets with parts left unmeasured show that the cells stay empty instead of
// showing zeros or leftovers.
EncoderMeasures sample() {
  EncoderMeasures e;
  e.measured = true;
  e.a = 0;
  e.b = 1;
  e.z = 2;
  e.phaseDeg = {88.123, 91.5, 90.004, 0.75, 99};
  e.edgeSeparationS = {2.4e-5, 2.6e-5, 2.5e-5, 1e-7, 200};
  e.edgeSeparationMinPct = 24;
  for (int k = 0; k < 4; ++k) e.stateWidthPct[k] = {24.5, 25.5, 25, 0.25, 99};
  // The last state is replaced after the loop: its maximum of 31.25 exceeds the upper limit of 30,
  // which is why it alone is NG.
  e.stateWidthPct[3] = {24.5, 31.25, 26, 1, 99};
  e.direction = core::EncoderDirection::ALeads;
  e.indexMeasured = true;
  e.indexCount = 4;
  e.indexWidthS = {2.5e-5, 2.5e-5, 2.5e-5, 0, 4};
  // Agrees with three index intervals of 24, 25 and 25 pulses: the mean is 74 / 3 and the
  // deviation 0.4714. The single 24 is the one error against a setting of 25.
  e.pulsesPerIndex = {24, 25, 24.6666666666667, 0.4714, 3};
  e.indexState = 2;
  e.illegalTransitions = 1;
  e.pprErrors = 1;
  e.ppr = 25;
  e.phaseLimitsSet = e.stateLimitsSet = true;
  e.phaseLow = 80;
  e.phaseHigh = 100;
  e.stateLow = 20;
  e.stateHigh = 30;
  e.phaseVerdict = EncoderVerdict::Go;
  e.stateVerdicts = {EncoderVerdict::Go, EncoderVerdict::Go, EncoderVerdict::Go, EncoderVerdict::NG};
  e.stateVerdict = EncoderVerdict::NG;
  e.pprVerdict = EncoderVerdict::NG;
  return e;
}

// Takes a measure row, not a grid row; the conversion skips the heading. The row's name comes
// first in the result.
std::vector<std::string> row(const Grid& g, int r) {
  std::vector<std::string> out;
  for (int32_t c = 0; c < g.cols(); ++c) out.push_back(g.text(encoderGridRow(r), c));
  return out;
}

using Row = std::vector<std::string>;

TEST(EncoderGrid, RowsShowTheMeasuresLimitsAndVerdicts) {
  const auto g = makeEncoderGrid();
  LayoutEncoderGrid(*g);
  EXPECT_EQ(g->fixedRows(), 1);
  EXPECT_EQ(g->fixedCols(), 1);
  // The first heading cell is empty, so the text starts with a tab.
  EXPECT_EQ(g->rangeText(0, 0, 0, 8), "\tMin\tMax\tMean\tσ\tCount\tLL\tUL\tGo/NG");
  DispEncoder(*g, sample());
  // At most two decimals, without trailing zeros: 88.123 becomes 88.12 and 90.004 becomes 90.
  EXPECT_EQ(row(*g, kEncPhase), (Row{"Phase (°)", "88.12", "91.5", "90", "0.75", "99", "80", "100", "Go"}));
  // Times get an SI prefix and five significant digits, so 2.4e-5 s reads 24.000u and 1e-7 s reads
  // 100.00n. No limits apply to this row, so its last three cells are empty.
  EXPECT_EQ(row(*g, kEncSeparation),
            (Row{"Edge separation", "24.000u s", "26.000u s", "25.000u s", "100.00n s", "200", "", "", ""}));
  EXPECT_EQ(row(*g, kEncState00 + 3),
            (Row{"State 10", "24.5 %", "31.25 %", "26 %", "1 %", "99", "20", "30", "NG"}));
  // Both limits are the set pulse count of 25, because only an exact match passes.
  EXPECT_EQ(row(*g, kEncPulsesPerIndex),
            (Row{"Pulses per index", "24", "25", "24.67", "0.47", "3", "25", "25", "NG"}));
  EXPECT_EQ(row(*g, kEncDirection), (Row{"Direction", "A leads", "", "", "", "0", "", "", ""}));
  EXPECT_EQ(row(*g, kEncIllegal), (Row{"Illegal transitions", "", "", "", "", "1", "", "", ""}));
  EXPECT_EQ(row(*g, kEncPprErrors), (Row{"PPR errors", "", "", "", "", "1", "", "", ""}));

  // A later analysis without measures leaves no value of the earlier one.
  DispEncoder(*g, EncoderMeasures{});
  for (int r = 0; r < kEncoderMeasureRows; ++r)
    EXPECT_EQ(g->rangeText(encoderGridRow(r), 1, encoderGridRow(r), 8), "\t\t\t\t\t\t\t") << r;
  EXPECT_EQ(g->text(encoderGridRow(kEncPhase), 0), "Phase (°)");
}

TEST(EncoderGrid, NoIndexChannelLeavesTheIndexRowsEmpty) {
  EncoderMeasures e = sample();
  // The index figures stay in the structure, so empty rows prove that the flag decides and not the
  // values.
  e.indexMeasured = false;
  // A count of -1 stands for no check made and must not appear as a number.
  e.pprErrors = -1;
  const auto g = makeEncoderGrid();
  LayoutEncoderGrid(*g);
  DispEncoder(*g, e);
  for (int r : {kEncIndexWidth, kEncPulsesPerIndex, kEncPprErrors})
    EXPECT_EQ(g->rangeText(encoderGridRow(r), 1, encoderGridRow(r), 8), "\t\t\t\t\t\t\t") << r;
}

// ---- the file ----------------------------------------------------------------------------

using pm::testing::readBytes;

// Starts with one empty field, so "a,,b" gives three fields and a comma at the end adds an empty
// one. Quotes have no special meaning here.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (char c : line) {
    if (c == ',') f.emplace_back();
    else f.back().push_back(c);
  }
  return f;
}

TEST(EncoderFile, LineFollowsTheGridOrder) {
  core::Settings s;
  s.SampleNo = "Lot7-";
  s.SampleIndex = "12";
  const auto h1 = fields(encoderDataHeader1()), h2 = fields(encoderDataHeader2());
  const auto line = fields(encoderDataLine(sample(), s, "2024/05/06 07:08:09"));
  // Sample name and time, five fields for each measure row, then five closing fields.
  ASSERT_EQ(line.size(), 2u + 5 * kEncoderMeasureRows + 5);
  EXPECT_EQ(h1.size(), line.size());
  EXPECT_EQ(h2.size(), line.size());
  EXPECT_EQ(line[0], "Lot7-12");
  EXPECT_EQ(line[1], "2024/05/06 07:08:09");
  // The five fields of one measure row: row 0 takes fields 2 to 6, row 1 takes 7 to 11.
  const auto block = [&](int r) {
    const size_t at = 2 + 5 * static_cast<size_t>(r);
    return Row(line.begin() + static_cast<long>(at), line.begin() + static_cast<long>(at) + 5);
  };
  EXPECT_EQ(h1[2], "Phase (°)");
  EXPECT_EQ((Row(h2.begin() + 2, h2.begin() + 7)), (Row{"Min", "Max", "Mean", "σ", "Count"}));
  // The unrounded values, where the grid shows 88.12 and 90.
  EXPECT_EQ(block(kEncPhase), (Row{"88.123", "91.5", "90.004", "0.75", "99"}));
  EXPECT_EQ(h1[2 + 5 * kEncSeparation], "Edge separation (s)");
  EXPECT_EQ(block(kEncSeparation), (Row{"2.4E-05", "2.6E-05", "2.5E-05", "1E-07", "200"}));
  EXPECT_EQ(h1[2 + 5 * (kEncState00 + 2)], "State 11 (%)");
  EXPECT_EQ(block(kEncPulsesPerIndex), (Row{"24", "25", "24.6666666666667", "0.4714", "3"}));
  EXPECT_EQ(block(kEncDirection), (Row{"A leads", "", "", "", "0"}));
  EXPECT_EQ(block(kEncIllegal), (Row{"", "", "", "", "1"}));
  EXPECT_EQ(block(kEncPprErrors), (Row{"", "", "", "", "1"}));
  // State index 2 is written as 11, because the states run 00, 01, 11, 10 with one signal changing
  // at a time.
  EXPECT_EQ((Row(line.end() - 5, line.end())), (Row{"11", "24", "Go", "NG", "NG"}));
  EXPECT_EQ((Row(h1.end() - 5, h1.end())),
            (Row{"Index state", "Edge separation min (%)", "Phase Go/NG", "State Go/NG", "PPR Go/NG"}));

  // Not measured: empty fields, not zeros that read as results.
  core::EncoderMeasures none;
  // Marks the set as measured while its contents keep their defaults. The phase then still reports
  // a count of 0, but the index width leaves even its count empty.
  none.measured = true;
  const auto empty = fields(encoderDataLine(none, s, "t"));
  EXPECT_EQ((Row(empty.begin() + 2, empty.begin() + 7)), (Row{"", "", "", "", "0"}));
  EXPECT_EQ((Row(empty.begin() + 2 + 5 * kEncIndexWidth, empty.begin() + 7 + 5 * kEncIndexWidth)),
            (Row{"", "", "", "", ""}));
  EXPECT_EQ(empty[empty.size() - 4], "");  // no separation percentage
}

// Gives each test a folder of its own, removed afterwards with all it holds.
class EncoderFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/pm_encoder_file_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = (dir / "EncoderData.csv").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
  core::Settings s;
};

TEST_F(EncoderFileOnDisk, CreatedWithHeadersThenAppendedInShiftJis) {
  for (int i = 1; i <= 3; ++i) {
    // A new index for each save lets the lines be told apart in the file.
    s.SampleIndex = std::to_string(i);
    const SaveOutcome o = SaveEncoderData(path, sample(), s);
    ASSERT_TRUE(o.ok) << i;
    EXPECT_EQ(o.status, "Saved Encoder Data to the " + path + ".");
  }
  const std::string bytes = readBytes(path);
  // Searching backwards from position 0 can match only at the start, so this tests that the file
  // begins with both header lines.
  EXPECT_EQ(bytes.rfind(core::toShiftJis(encoderDataHeader1()) + "\r\n" +
                            core::toShiftJis(encoderDataHeader2()) + "\r\n",
                        0),
            0u);
  EXPECT_NE(bytes.find("Phase (\x81\x8B)"), std::string::npos);  // ° in Shift_JIS
  EXPECT_NE(bytes.find(",Min,Max,Mean,\x83\xD0,Count"), std::string::npos);  // σ
  size_t lines = 0;
  for (size_t i = bytes.find("\r\n"); i != std::string::npos; i = bytes.find("\r\n", i + 2)) ++lines;
  // Two header lines and three data lines: the headers are written once, not at each save.
  EXPECT_EQ(lines, 5u);
  EXPECT_NE(bytes.find("\r\nSample3,"), std::string::npos);
  EXPECT_EQ(bytes.find('\n', 0), bytes.find("\r\n") + 1);  // every line ends in CR LF
}

TEST_F(EncoderFileOnDisk, FailureIsReportedAndTheFileKeptAsItWas) {
  ASSERT_TRUE(SaveEncoderData(path, sample(), s).ok);
  // The bytes of a good file, to be compared after the failed saves.
  const std::string before = readBytes(path);
  EXPECT_EQ(SaveEncoderData((dir / "missing" / "EncoderData.csv").string(), sample(), s).status,
            kEncoderDataFailed);
  // A folder with the file's name cannot be opened for writing even by root, whereas a permission
  // bit would not stop root.
  fs::create_directory(dir / "folder.csv");
  EXPECT_FALSE(SaveEncoderData((dir / "folder.csv").string(), sample(), s).ok);
  EXPECT_FALSE(SaveEncoderData("", sample(), s).ok);
  EXPECT_EQ(readBytes(path), before);
}

TEST(EncoderFile, DateTimeText) {
  // 2001-02-03 04:05:06 local time.
  std::tm tm{};
  // Years count from 1900 and months from 0, so 101 and 1 mean February 2001.
  tm.tm_year = 101;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  tm.tm_sec = 6;
  // A negative value lets mktime work out whether daylight saving applies, so the hour stays as
  // given.
  tm.tm_isdst = -1;
  EXPECT_EQ(dateTimeText(std::mktime(&tm)), "2001/02/03 04:05:06");
}

}  // namespace
}  // namespace pm::results
