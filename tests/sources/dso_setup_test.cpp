// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace pm::sources {
namespace {

// A "DTINF?" reply of `fields` fields, the record length in field `lengthField`.
std::string dtinf(int fields, int lengthField, const std::string& length) {
  std::string reply;
  for (int f = 1; f <= fields; ++f) {
    if (f > 1) reply += ",";
    // The three header fields are matched first, so lengthField only has an effect from 4 upwards.
    // If it is larger than fields, the summary simply carries no record length.
    if (f == 1)
      reply += "Model Name = DS-5354";
    else if (f == 2)
      reply += "File Version = 1";
    else if (f == 3)
      reply += "Acquired = 2026/03/14 09:26:53";
    else if (f == lengthField)
      reply += "Record Length = " + length;
    else
      reply += "Field " + std::to_string(f) + " = 0";
  }
  return reply;
}

// "Record Length = " is 16 characters long, so the number starts at character 17 and at most ten
// characters are read. The value is divided by 10, rounded and multiplied back. A result of 0 or
// less, or a field with no number there, becomes 500 points instead of an error.
TEST(DsoSetupRecordLength, RoundsToTensWithHalvesToEven) {
  struct Case {
    std::string field;
    int32_t points;
  } cases[] = {
      {"Record Length = 1000005", 1000000},  // 100000.5 -> 100000
      {"Record Length = 1000015", 1000020},  // 100001.5 -> 100002
      {"Record Length = 1000000", 1000000},
      {"Record Length = 0000010000", 10000},
      {"Record Length = 100000 points", 100000},
      {"Record Length = 0000001000XYZ123", 1000},  // characters 17 to 26 only
      {"Record Length = 5000010", 5000010},
      {"Record Length = 5000014", 5000010},
      {"Record Length = 4", 500},  // rounds to 0
      {"Record Length = 0", 500},
      {"Record Length = -40", 500},
      {"Record Length = ", 500},
      {"Record Length = points", 500},
      {"short", 500},
  };
  for (const auto& c : cases) {
    const RecordLength r = RecordLengthFromField(c.field);
    ASSERT_TRUE(r.ok()) << c.field << ": " << r.error;
    EXPECT_EQ(r.points, c.points) << c.field;
  }
}

// The limit applies after rounding: 5000015 becomes 500001.5, then 500002, then 5000020 points,
// which is above 5000011, while 5000014 still rounds down to 5000010. The eleven-digit number is
// cut to 1234567890 and is still too large.
TEST(DsoSetupRecordLength, MoreThanTheTablesHoldIsAnError) {
  for (const char* field :
       {"Record Length = 5000015", "Record Length = 6000000", "Record Length = 9999999999",
        "Record Length = 12345678901", "Record Length = 1e99"}) {
    const RecordLength r = RecordLengthFromField(field);
    EXPECT_FALSE(r.ok()) << field;
    EXPECT_NE(r.error.find("5000011"), std::string::npos) << r.error;
  }
}

// The length is in field 24 for four channels and in field 16 for two, so the channel count from
// the identification must be known before the summary is parsed.
TEST(DsoSetupDtinf, HeaderFieldsAndTheLengthFieldOfTheChannelCount) {
  const DtinfInfo four = ParseDtinf(dtinf(26, 24, "0000020000"), 4);
  ASSERT_TRUE(four.ok()) << four.length.error;
  EXPECT_EQ(four.model, "DS-5354");
  EXPECT_EQ(four.version, "1");
  EXPECT_EQ(four.acqTime, "2026/03/14 09:26:53");
  EXPECT_EQ(four.length.points, 20000);

  const DtinfInfo two = ParseDtinf(dtinf(18, 16, "0000030000"), 2);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.length.points, 30000);
  // A 4-channel reader of a 2-channel summary looks at the wrong field.
  EXPECT_FALSE(ParseDtinf(dtinf(18, 16, "0000030000"), 4).ok());
}

// The summary has to reach the length field and no further: 23 fields are one short for four
// channels, while 16 are just enough for two.
TEST(DsoSetupDtinf, TooFewFieldsIsAnError) {
  EXPECT_FALSE(ParseDtinf(dtinf(23, 16, "1000"), 4).ok());
  EXPECT_FALSE(ParseDtinf("", 4).ok());
  EXPECT_FALSE(ParseDtinf("@#garbage!", 2).ok());
  EXPECT_TRUE(ParseDtinf(dtinf(16, 16, "1000"), 2).ok());
}

// Starts each test with a complete set of good replies and a setup full of old values. A test
// changes the replies it cares about, and the old values show which members FillWaveSetup wrote
// and which it left alone.
class DsoFillSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    r.dtinf = dtinf(26, 24, "0000010000");
    r.timePerDiv = "1.0E-03";
    r.acqMode = "HIGH_RES";
    r.trigSource = "CH1";
    r.trigLevel = "2.5V";
    r.trigDelay = "-1.0E-04";
    r.trigMode = "SINGLE";
    for (int c = 0; c < 4; ++c) {
      // V/div differs per channel, 1 to 4, so a reply stored under the wrong channel is noticed.
      r.ch[c] = {std::to_string(c + 1), "-2.5", "ON", "DC", "OFF", "OFF"};
    }
    r.cursors = "-3.0,2.0";
    r.cursorMode = "DH";
    setup.ModelName = "old";
    setup.Points = 123;
    setup.VoltPerDiv = {9, 9, 9, 9, 9, 9};
    setup.ChInvert = {true, true, true, true, true};
    setup.ChDisplay = {"OLD", "OLD", "OLD", "OLD", "OLD"};
    setup.RejectStart = 77;
  }
  SetupReplies r;
  core::WaveSetup setup;
};

TEST_F(DsoFillSetup, FourChannelInstrument) {
  // Only channel 3 is inverted, and the old setup has every flag true, so the other flags must be
  // actively cleared.
  r.ch[2].invert = "ON";
  ASSERT_EQ(FillWaveSetup(r, 4, setup), "");
  EXPECT_EQ(setup.ModelName, "DS-5354");
  EXPECT_EQ(setup.FileVersion, "1");
  EXPECT_EQ(setup.AcqTime, "2026/03/14 09:26:53");
  EXPECT_EQ(setup.TimePerDiv, 1e-3f);
  EXPECT_EQ(setup.Points, 10000);
  // The sample interval is ten divisions spread over the record: 1e-3 x 10 / 10000 = 1e-6 s. The
  // comparison is exact, so the expression keeps the same float32 order of steps.
  EXPECT_EQ(setup.Delta, 1e-3f * 10.0f / 10000.0f);
  EXPECT_EQ(setup.SamplingMode, "HIGH_RES");
  EXPECT_EQ(setup.TrigSource, "CH1");
  EXPECT_EQ(setup.TrigLevel, 2.5f);
  EXPECT_EQ(setup.Delay, -1e-4f);
  // The names cross here: AcqMode takes the trigger mode reply, while the acqMode reply goes to
  // SamplingMode.
  EXPECT_EQ(setup.AcqMode, "SINGLE");
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(setup.VoltPerDiv[c], static_cast<float>(c + 1));
    EXPECT_EQ(setup.ChOffset[c], -2.5f);
    EXPECT_EQ(setup.ChDisplay[c], "ON");
    EXPECT_EQ(setup.Coupling[c], "DC");
    EXPECT_EQ(setup.Bandwidth[c], "OFF");
    EXPECT_EQ(setup.ChInvert[c], c == 2);
  }
  EXPECT_EQ(setup.CursorPos1, 2.0f);
  EXPECT_EQ(setup.CursorPos2, 7.0f);
  // The flag follows the cursor mode: DH sets it, OFF clears it.
  EXPECT_TRUE(setup.RejectRangeSet);
  EXPECT_EQ(setup.RejectStart, 77);  // not the setup query's business
}

// The replies for channels 3 and 4 are still filled in by the fixture, so it is the channel count,
// not an empty reply, that keeps them out of the setup.
TEST_F(DsoFillSetup, TwoChannelInstrumentLeavesChannels3And4ButClearsTheirInversion) {
  r.dtinf = dtinf(18, 16, "0000002000");
  ASSERT_EQ(FillWaveSetup(r, 2, setup), "");
  EXPECT_EQ(setup.Points, 2000);
  EXPECT_EQ(setup.VoltPerDiv[1], 2.0f);
  EXPECT_EQ(setup.VoltPerDiv[2], 9.0f);
  EXPECT_EQ(setup.ChDisplay[3], "OLD");
  EXPECT_FALSE(setup.ChInvert[2]);
  EXPECT_FALSE(setup.ChInvert[3]);
}

// Empty or single-space replies give 1 us/div, 1 V/div and 0 V offset. A trigger level without a
// number reads as 0 and is accepted, unlike an offset without one. Inversion needs the exact text
// ON, so "on" clears the flag.
TEST_F(DsoFillSetup, EmptyRepliesTakeTheirDefaults) {
  r.timePerDiv = "";
  r.ch[0].voltPerDiv = " ";
  r.ch[0].offset = "";
  r.trigLevel = "none";
  r.dtinf = dtinf(26, 24, "0");
  r.ch[1].invert = "on";
  r.cursorMode = "OFF";
  ASSERT_EQ(FillWaveSetup(r, 4, setup), "");
  EXPECT_EQ(setup.TimePerDiv, 1e-6f);
  EXPECT_EQ(setup.Points, 500);
  EXPECT_EQ(setup.Delta, 1e-6f * 10.0f / 500.0f);
  EXPECT_EQ(setup.VoltPerDiv[0], 1.0f);
  EXPECT_EQ(setup.ChOffset[0], 0.0f);
  EXPECT_EQ(setup.TrigLevel, 0.0f);
  EXPECT_FALSE(setup.ChInvert[1]);
  EXPECT_EQ(setup.CursorPos1, 1.0f);
  EXPECT_EQ(setup.CursorPos2, 9.0f);
  EXPECT_FALSE(setup.RejectRangeSet);
}

// Every reply has to be checked before the first member of the setup is written, so that a failure
// cannot leave old and new values mixed. The two Delta cases are time bases that fit float32
// themselves: 1E+38 x 10 goes past its largest value of about 3.4E+38, and 1E-44 x 10 / 10000
// falls below its smallest and becomes 0.
TEST_F(DsoFillSetup, BadRepliesFailAndLeaveTheSetupAsItWas) {
  struct Case {
    const char* what;
    void (*spoil)(SetupReplies&);
  } cases[] = {
      {"record length above capacity",
       [](SetupReplies& s) { s.dtinf = dtinf(26, 24, "0006000000"); }},
      {"summary without the length field", [](SetupReplies& s) { s.dtinf = "DS-5354,1"; }},
      {"time base zero", [](SetupReplies& s) { s.timePerDiv = "0"; }},
      {"time base garbage", [](SetupReplies& s) { s.timePerDiv = "#!?"; }},
      {"negative time base", [](SetupReplies& s) { s.timePerDiv = "-1E-3"; }},
      {"V/div zero", [](SetupReplies& s) { s.ch[3].voltPerDiv = "0"; }},
      {"V/div garbage", [](SetupReplies& s) { s.ch[1].voltPerDiv = "volts"; }},
      // Found by fuzzing: numbers beyond float32 read as infinite volts and seconds, and a time
      // base whose sample interval is 0 or infinite.
      {"offset beyond float32", [](SetupReplies& s) { s.ch[2].offset = "1E+39"; }},
      // A garbled offset would shift every volt of the channel without a word.
      {"offset garbage", [](SetupReplies& s) { s.ch[3].offset = "[x%ab=Q"; }},
      {"offset a text", [](SetupReplies& s) { s.ch[0].offset = "volts"; }},
      {"trigger level beyond float32", [](SetupReplies& s) { s.trigLevel = "-1E+40 V"; }},
      {"trigger delay beyond double", [](SetupReplies& s) { s.trigDelay = "1e999"; }},
      {"time base whose Delta overflows", [](SetupReplies& s) { s.timePerDiv = "1E+38"; }},
      {"time base whose Delta is 0", [](SetupReplies& s) { s.timePerDiv = "1E-44"; }},
  };
  for (const auto& c : cases) {
    // Each case spoils a fresh copy, so exactly one reply is bad and the message can only come
    // from that one.
    SetupReplies bad = r;
    c.spoil(bad);
    const std::string message = FillWaveSetup(bad, 4, setup);
    EXPECT_FALSE(message.empty()) << c.what;
    // The setup is shared by all cases, so these old values must survive every failed call in
    // turn. They cover the summary, the channel numbers and the inversion flags.
    EXPECT_EQ(setup.ModelName, "old") << c.what;
    EXPECT_EQ(setup.Points, 123) << c.what;
    EXPECT_EQ(setup.VoltPerDiv[0], 9.0f) << c.what;
    EXPECT_TRUE(setup.ChInvert[0]) << c.what;
  }
}

// The space after the question mark is part of some of the query texts and absent from VDIV. The
// comparison is exact, so trimming the constants would fail here.
TEST(DsoSetupQueries, ChannelQueryTexts) {
  EXPECT_EQ(channelQuery(1, kQueryVoltPerDiv), "C1:VDIV?");
  EXPECT_EQ(channelQuery(2, kQueryOffset), "C2:OFST? ");
  EXPECT_EQ(channelQuery(4, kQueryInvert), "C4:INV? ");
  EXPECT_EQ(channelQuery(3, kQueryTrace), "C3:TRA? ");
}

}  // namespace
}  // namespace pm::sources
