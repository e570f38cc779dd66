// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/scale_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pm::display {
namespace {

TEST(ScaleToUnit, PrefixByMagnitude) {
  struct Case {
    float value;
    const char* text;
    const char* unit;
  } cases[] = {
      {0.5f, "500", "mV"},      {2.0f, "2", "V"},          {0.0f, "0", "V"},
      {-0.25f, "-250", "mV"},   {-1.5f, "-1.5", "V"},      {0.0005f, "500", "uV"},
      {0.00025f, "250", "uV"},  {2.5e6f, "2500", "kV"},    {5e-9f, "5", "nV"},
      // Each boundary belongs to the larger prefix.
      {0.000001f, "1", "uV"},   {0.001f, "1", "mV"},       {1.0f, "1", "V"},
      {1000.0f, "1", "kV"},     {-1000.0f, "-1", "kV"},
      // Just below a boundary the rounding reaches 1000 and carries into the next prefix; there
      // is none above "k".
      {999.999f, "1", "kV"},    {0.0009999999f, "1", "mV"},    {-0.0009999999f, "-1", "mV"},
      {9.99999e-7f, "1", "uV"}, {999999.9f, "1000", "kV"},
      // A value that shows as 0 has no prefix.
      {1e-12f, "0", "V"},       {-0.0f, "0", "V"},
  };
  for (const auto& c : cases) {
    const ScaledUnit s = ScaleToUnit(c.value, "V");
    EXPECT_EQ(s.text, c.text) << c.value;
    EXPECT_EQ(s.unit, c.unit) << c.value;
  }
  EXPECT_DOUBLE_EQ(ScaleToUnit(0.5f, "V/div").value, 500.0);
  EXPECT_DOUBLE_EQ(ScaleToUnit(-0.00025f, "s").value, -250.0);
}

TEST(ScaleToUnit, RoundsToTwoPlacesHalvesToEvenOnTheDecimalValue) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1.125f, "1.12"},     {1.135f, "1.14"},    {0.001125f, "1.12"}, {0.001135f, "1.14"},
      {0.0012345f, "1.23"}, {12345.67f, "12.35"}, {-1.125f, "-1.12"}, {0.0019999f, "2"},
      {0.33333333f, "333.33"},
      // Far below a nanounit the value rounds to zero, never to "-0".
      {1e-12f, "0"},        {-1e-12f, "0"},      {5e-12f, "0"},       {6e-12f, "0.01"},
      {-0.0f, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleToUnit(c.value, "V").text, c.text) << c.value;
}

TEST(ScaleToUnit, NotANumberStaysVisiblyWrong) {
  EXPECT_EQ(ScaleToUnit(std::numeric_limits<float>::quiet_NaN(), "V").text, "nan");
  EXPECT_EQ(ScaleToUnit(std::numeric_limits<float>::infinity(), "V").text, "inf");
  EXPECT_EQ(ScaleToUnit(-std::numeric_limits<float>::infinity(), "V").unit, "V");
  EXPECT_TRUE(std::isnan(ScaleToUnit(std::numeric_limits<float>::quiet_NaN(), "V").value));
}

TEST(ScaleLabels, Captions) {
  EXPECT_EQ(vdivCaptionAll(1, 0.5f), "Ch1:500mV/div");
  EXPECT_EQ(vdivCaptionAll(4, 2.0f), "Ch4:2V/div");
  EXPECT_EQ(vdivCaptionEach(0.5f), "500mV/div");
  EXPECT_EQ(vdivCaptionEach(2.0f), "2V/div");
  EXPECT_EQ(offsetCaption(0.0f), "Offset:0V");
  EXPECT_EQ(offsetCaption(-0.25f), "Offset:-250mV");
  EXPECT_EQ(offsetCaption(-1.5f), "Offset:-1.5V");
  EXPECT_EQ(tdivCaptionAll(0.0005f), "500us/div");
  EXPECT_EQ(tdivCaptionAll(0.00025f), "250us/div");
  EXPECT_EQ(tdivCaptionAll(1.5f), "1.5s/div");
  EXPECT_EQ(tdivCaptionEach(0.0005f), "500us/div");
  EXPECT_EQ(tdivCaptionEach(1.5f), "1.5s/div");
  // A tenth of 10 ms per division in single precision lies just below 1 ms.
  EXPECT_EQ(tdivCaptionAll(0.01f / 10.0f), "1ms/div");
  EXPECT_EQ(tdivCaptionEach(0.01f / 10.0f), "1ms/div");
  // The time labels keep only the first 5 (all-channel) or 4 (per-channel) characters.
  EXPECT_EQ(tdivCaptionAll(0.000333333f), "333.3us/div");
  EXPECT_EQ(tdivCaptionEach(0.000333333f), "333.us/div");
  EXPECT_EQ(tdivCaptionAll(0.000123456f), "123.4us/div");  // 123.46 cut to 5 characters
  // The cut never shortens the integer part: that would change the number.
  EXPECT_EQ(tdivCaptionEach(-1000.0f), "-1ks/div");
  EXPECT_EQ(tdivCaptionEach(-1234000.0f), "-1234ks/div");
  EXPECT_EQ(tdivCaptionAll(123456000.0f), "123456ks/div");
  EXPECT_EQ(tdivCaptionEach(-0.0001234f), "-123us/div");
}

}  // namespace
}  // namespace pm::display
