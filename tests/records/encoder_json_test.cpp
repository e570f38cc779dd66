// SPDX-License-Identifier: GPL-3.0-or-later
// The record's encoder text, written straight as text, against the text QJsonDocument makes of
// the same values through QJsonObject (how the records stored before were written, and what
// the export prints of them): numbers, texts, and whole encoder measures.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/encoder_measures.h"
#include "records/json_text.h"
#include "records/measurement_record.h"
#include "records/records_fixture.h"

namespace pm::records::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// From 2^53 on, neighbouring doubles are 2 apart, so k2p53 + 1 would round back to k2p53. The
// tests therefore use k2p53 + 2 as the first value past the border.
constexpr double k2p53 = 9007199254740992.0;

// The compact form has no spaces or line ends, so texts can be compared byte for byte. QJsonObject
// keeps its keys sorted, so the order in which the functions below set them does not show in the
// text.
std::string compact(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// ---- The oracle: the encoder text as QJsonObject and QJsonDocument build it. ----

QJsonValue statJson(const core::EncoderStat& st) {
  // A statistic that was not measured is one null, not an object of nulls. In a measured one, each
  // non-finite number becomes null by itself and the other fields stay.
  if (!st.measured()) return QJsonValue::Null;
  QJsonObject o;
  o["min"] = st.min;
  o["max"] = st.max;
  o["mean"] = st.mean;
  o["sigma"] = st.sigma;
  o["count"] = st.count;
  return o;
}

QJsonValue verdictJson(core::EncoderVerdict v) {
  // The key stays in the text with null when no verdict was given; it is not left out.
  if (v == core::EncoderVerdict::None) return QJsonValue::Null;
  return QString::fromLatin1(core::verdictText(v));
}

// Builds the expected text from the same measures and settings the record is built from. It is
// empty, not "null" or "{}", when the encoder is switched off in the settings or nothing was
// measured. Channels are counted from 0 in the settings and from 1 in the text, so A = 0 is
// written as "a":1.
std::string qjsonEncoderText(const core::EncoderMeasures& e, const core::EncoderSettings& s) {
  if (!s.enabled() || !e.measured) return {};
  QJsonObject o;
  o["a"] = s.A + 1;
  o["b"] = s.B + 1;
  o["z"] = s.indexSet() ? QJsonValue(s.Z + 1) : QJsonValue::Null;
  o["phase_deg"] = statJson(e.phaseDeg);
  o["edge_separation_s"] = statJson(e.edgeSeparationS);
  // QJsonDocument would write a non-finite double as null anyway; the check only makes the rule
  // visible here.
  o["edge_separation_min_pct"] =
      std::isfinite(e.edgeSeparationMinPct) ? QJsonValue(e.edgeSeparationMinPct) : QJsonValue::Null;
  QJsonObject states;
  // The state names are the keys, so the states appear in the sorted order of their names,
  // whatever the order of k.
  for (int k = 0; k < core::kEncoderStates; ++k)
    states[QLatin1String(core::kEncoderStateNames[k])] = statJson(e.stateWidthPct[k]);
  o["state_width_pct"] = states;
  // A reversing direction gets a fixed word here; only the remaining directions take their text
  // from directionText. Each branch is wrapped in QJsonValue because the conditional operator
  // needs one common type.
  o["direction"] = e.direction == core::EncoderDirection::None
                       ? QJsonValue(QJsonValue::Null)
                       : QJsonValue(e.direction == core::EncoderDirection::Reverses
                                        ? QStringLiteral("reverses")
                                        : QString::fromStdString(core::directionText(e)));
  o["reversals"] = e.reversals;
  // Without an index measurement the whole "index" entry is null. With one, the object is there
  // even if its count is 0 and its statistics are null.
  if (e.indexMeasured) {
    QJsonObject index;
    index["count"] = e.indexCount;
    index["width_s"] = statJson(e.indexWidthS);
    index["width_deg"] = statJson(e.indexWidthDeg);
    index["pulses_per_index"] = statJson(e.pulsesPerIndex);
    // The mixed marker is sorted out before the value is used as a subscript of the state names,
    // and a negative state ends as null, so neither reaches the table.
    index["state"] = e.indexState == core::kIndexStateMixed
                         ? QJsonValue(QStringLiteral("mixed"))
                         : e.indexState >= 0
                               ? QJsonValue(QLatin1String(core::kEncoderStateNames[e.indexState]))
                               : QJsonValue(QJsonValue::Null);
    o["index"] = index;
  } else {
    o["index"] = QJsonValue::Null;
  }
  o["illegal_transitions"] = e.illegalTransitions;
  // Any negative number stands for "not checked" and gives null, not just -1; 0 is a real result
  // and is written as 0.
  o["ppr_errors"] = e.pprErrors >= 0 ? QJsonValue(e.pprErrors) : QJsonValue::Null;
  QJsonObject verdicts;
  verdicts["phase"] = verdictJson(e.phaseVerdict);
  verdicts["state_width"] = verdictJson(e.stateVerdict);
  verdicts["ppr"] = verdictJson(e.pprVerdict);
  o["verdicts"] = verdicts;
  return compact(o);
}

// ---- Numbers ----

// The text QJsonDocument writes for a QJsonValue of v.
std::string qjsonNumber(double v) {
  // QJsonDocument takes an object or an array at the top, so the number is wrapped and cut out
  // again. The five characters {"v": come before it and one brace after it: {"v":0.5} has 9
  // characters, and substr(5, 3) leaves 0.5.
  QJsonObject o;
  o["v"] = v;
  const std::string t = compact(o);  // {"v":...}
  return t.substr(5, t.size() - 6);
}

// appendJsonNumber adds to the end of its string, so each number gets a fresh one and the result
// holds nothing else.
std::string writerNumber(double v) {
  std::string s;
  appendJsonNumber(s, v);
  return s;
}

// The form Qt's JSON text is expected to share for finite numbers that are not integers within
// ±2^53.
std::string shortestG(double v) {
  return QByteArray::number(v, 'g', QLocale::FloatingPointShortest).toStdString();
}

// What the writer takes for granted of Qt, in Qt's own output: integral doubles within ±2^53
// (-0.0 too) as integers, other finite ones as QByteArray::number's shortest 'g' form (the
// shorter of fixed and exponent form, fixed on a tie), the non-finite ones as null.
TEST(JsonTextNumber, QtWritesNumbersAsTheWriterAssumes) {
  struct Known {
    double v;
    const char* json;
  };
  // The expected texts are spelled out so that a change in Qt's own output shows here, apart from
  // any fault of the writer. The length rule in numbers: 1e-4 is 5 characters as 1e-04 against 6
  // as 0.0001; 0.000123 is 8 either way, so fixed wins; 12345678901234567000 is 20 against 22 for
  // 1.2345678901234567e+19.
  const Known known[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {100000.0, "100000"},  // a double, 'g' gives 1e+05
      {1e15, "1000000000000000"},
      {k2p53, "9007199254740992"},
      {-k2p53, "-9007199254740992"},
      {k2p53 + 2, "9007199254740994"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {1e20, "1e+20"},
      {12345678901234567890.0, "12345678901234567000"},  // fixed is shorter
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1e-4, "1e-04"},        // exponent form is shorter
      {0.000123, "0.000123"}, // a tie: fixed
      {1.5e-7, "1.5e-07"},
      {5e-324, "5e-324"},
      {1e300, "1e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {kInf, "null"},
      {-kInf, "null"},
      {kNaN, "null"},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(k.json);
    EXPECT_EQ(qjsonNumber(k.v), k.json);
    // Integers up to 2^53 are left out because there the two forms may differ, as with 100000 and
    // 1e+05. An integer above the border, such as k2p53 + 2, is compared.
    if (std::isfinite(k.v) && !(std::abs(k.v) <= k2p53 && std::trunc(k.v) == k.v)) {
      EXPECT_EQ(qjsonNumber(k.v), shortestG(k.v));
    }
  }
  // These two show that the integer rule is needed: the shortest 'g' form alone would turn 100000
  // into 1e+05.
  EXPECT_EQ(shortestG(100000.0), "1e+05");
  EXPECT_EQ(shortestG(1e15), "1e+15");
}

struct NamedNumber {
  const char* name;
  double v;
};
// GoogleTest finds this overload by the argument's type and prints the name as the parameter of a
// test.
void PrintTo(const NamedNumber& n, std::ostream* os) { *os << n.name; }

class JsonTextNumberTest : public ::testing::TestWithParam<NamedNumber> {};

TEST_P(JsonTextNumberTest, IsQJsonDocumentsText) {
  // Running the negative too covers -0.0, minus infinity and the lower border -2^53 without
  // entries of their own.
  for (const double v : {GetParam().v, -GetParam().v}) {
    SCOPED_TRACE(qjsonNumber(v));
    EXPECT_EQ(writerNumber(v), qjsonNumber(v));
  }
}

// No name generator is given, so the tests are numbered and the names show only as their
// parameter. Among the borders, 9e15 lies below 2^53 and is written out as 9000000000000000, while
// 9.1e15 lies above and becomes 9.1e+15. HalfIntegral is 2^52 - 0.5, the largest double with a
// fraction.
INSTANTIATE_TEST_SUITE_P(
    Borders, JsonTextNumberTest,
    ::testing::Values(
        NamedNumber{"Zero", 0.0}, NamedNumber{"One", 1.0}, NamedNumber{"NaN", kNaN},
        NamedNumber{"Infinity", kInf}, NamedNumber{"Tenth", 0.1},
        NamedNumber{"Third", 1.0 / 3.0}, NamedNumber{"Degrees", 89.99999999999997},
        NamedNumber{"HundredThousand", 100000.0}, NamedNumber{"TenToThe15", 1e15},
        NamedNumber{"TwoToThe53", k2p53}, NamedNumber{"TwoToThe53Less1", k2p53 - 1},
        NamedNumber{"TwoToThe53Plus2", k2p53 + 2}, NamedNumber{"TenToThe16", 1e16},
        // Round integers below and above 2^53: integer or exponent form.
        NamedNumber{"NineTimesTenToThe15", 9e15}, NamedNumber{"NinePoint1TimesTenToThe15", 9.1e15},
        NamedNumber{"TwoToThe63", 9223372036854775808.0}, NamedNumber{"TenToThe21", 1e21},
        NamedNumber{"Largest", std::numeric_limits<double>::max()},
        NamedNumber{"SmallestNormal", std::numeric_limits<double>::min()},
        NamedNumber{"SmallestSubnormal", std::numeric_limits<double>::denorm_min()},
        NamedNumber{"HalfIntegral", 4503599627370495.5},
        NamedNumber{"TenToTheMinus4", 1e-4}, NamedNumber{"TenToTheMinus5", 1e-5},
        NamedNumber{"Tie", 0.000123}, NamedNumber{"NanoSeconds", 2.5e-9},
        NamedNumber{"SeventeenDigits", 0.30000000000000004},
        NamedNumber{"Float32Tenth", static_cast<double>(0.1f)},
        NamedNumber{"ExponentOf100", 1.5e100}, NamedNumber{"ExponentOfMinus100", 1.5e-100}));

// Every length of digits at every decimal exponent a double reaches decides the form; the
// digits of random bit patterns and of plain measures are QByteArray::number's.
TEST(JsonTextNumber, EveryDigitCountAtEveryExponentAndRandomDoublesAreQJsonDocumentsText) {
  std::vector<double> values;
  // 17 significant digits are enough to tell any two doubles apart, so longer digit strings would
  // add no new shortest forms.
  const char* const digits = "12345678901234567";
  // The exponents run past both ends of the double range on purpose: strtod then gives zero or
  // infinity, and both have a text to compare as well.
  for (int n = 1; n <= 17; ++n)
    for (int exponent = -330; exponent <= 310; ++exponent)
      for (const char* last : {"", "9"}) {
        // With "9" the last of the n digits is replaced, not added: n = 3 gives 123 and 129. This
        // matters at n = 10, where 1234567890 ends in a zero and has only nine significant digits,
        // while 1234567899 has ten.
        const std::string t = std::string(digits, static_cast<size_t>(n - (*last ? 1 : 0))) +
                              last + "e" + std::to_string(exponent);
        values.push_back(std::strtod(t.c_str(), nullptr));
      }
  // The fixed seed makes a failure come back on the next run of the same build.
  std::mt19937_64 random(20270104);
  for (int i = 0; i < 200000; ++i) {
    // Any bit pattern is a double, NaNs, infinities and subnormals included. The exponent bits are
    // drawn evenly, so most of these are huge or tiny, which is why ordinary measures are drawn
    // separately below. The memcpy reads the bits as a double without breaking the aliasing rules.
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  std::uniform_real_distribution<double> measure(-360.0, 360.0);
  // The range reaches twice 2^53, so about half of the integers fall beyond the border where the
  // integer form ends.
  std::uniform_int_distribution<int64_t> integral(-(int64_t{1} << 54), int64_t{1} << 54);
  for (int i = 0; i < 50000; ++i) {
    values.push_back(measure(random));
    values.push_back(static_cast<double>(integral(random)));
    // Dividing by 2^30 leaves numbers up to 2^24 with a binary fraction, which need many decimal
    // digits.
    values.push_back(std::ldexp(static_cast<double>(integral(random)), -30));
  }
  int wrong = 0;
  for (const double v : values)
    for (const double signed_v : {v, -v}) {
      const std::string want = qjsonNumber(signed_v);
      const std::string got = writerNumber(signed_v);
      // Thanks to the short circuit, wrong goes up on each mismatch and on nothing else, but only
      // the first ten are printed; the total is checked after the loop.
      if (got != want && ++wrong <= 10)
        ADD_FAILURE() << std::hexfloat << signed_v << ": " << got << " instead of "
                      << want;
    }
  EXPECT_EQ(wrong, 0) << "of " << 2 * values.size();
}

// ---- Texts ----

struct NamedText {
  const char* name;
  // A std::string and not a char pointer, because one of the texts contains a zero byte.
  std::string utf8;
};
void PrintTo(const NamedText& t, std::ostream* os) { *os << t.name; }

class JsonTextTextTest : public ::testing::TestWithParam<NamedText> {};

TEST_P(JsonTextTextTest, IsQJsonDocumentsText) {
  const std::string& s = GetParam().utf8;
  QJsonObject o;
  // The text serves as both key and value, since both have to be escaped. The explicit length
  // keeps a zero byte from ending it early.
  o[QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))] =
      QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  JsonText j;
  // The calls follow the order of the text itself: opening brace, key, value, closing brace.
  j.open().key(s).text(s).close();
  EXPECT_EQ(j.str(), compact(o));
}

// Runs from 0x00 to 0x7f. It is built in a loop because a string made from a plain literal would
// end at its first character, the zero byte.
std::string everyAsciiByte() {
  std::string s;
  for (int c = 0; c < 0x80; ++c) s += static_cast<char>(c);
  return s;
}

// NonAscii holds UTF-8 sequences of two, three and four bytes; the four-byte one is a surrogate
// pair inside QString.
INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonTextTextTest,
    ::testing::Values(NamedText{"Empty", ""}, NamedText{"Plain", "A leads"},
                      NamedText{"QuoteAndBackslash", "say \"\\n\" \\"},
                      NamedText{"EveryAsciiByte", everyAsciiByte()},
                      NamedText{"LineEndsAndTabs", "a\r\nb\tc\n"},
                      NamedText{"NonAscii", "Ch1 \xc2\xb5s \xe2\x80\x94 \xe6\xb8\xac\xe5\xae\x9a "
                                            "\xf0\x9f\x98\x80"},
                      NamedText{"DeleteAndSlash", "a/b\x7f"}));

// ---- Whole encoder texts, through the record ----

core::EncoderStat stat(double min, double max, double mean, double sigma, int32_t count) {
  // The values go in by position, so this order must stay the order of the fields in EncoderStat.
  return core::EncoderStat{min, max, mean, sigma, count};
}

// Every measure set, every verdict given, the index measured.
core::EncoderMeasures allMeasured() {
  // The starting point of the cases below, each of which changes only what its name says. Several
  // values need 16 or 17 digits, so a writer that rounded would be noticed.
  core::EncoderMeasures e;
  e.measured = true;
  // The expected text takes its channel numbers from the settings, not from these three.
  e.a = 0;
  e.b = 1;
  e.z = 2;
  e.phaseDeg = stat(88.73046875, 91.2109375, 90.01953125000001, 0.5123456789012345, 1000);
  e.edgeSeparationS = stat(2.4e-6, 2.6000000000000001e-6, 2.5e-6, 3.3e-8, 3998);
  e.edgeSeparationMinPct = 24.000000000000004;
  // The expected text has no entry for this statistic, so a record that wrote it would fail the
  // comparison.
  e.aPeriodS = stat(1e-5, 1e-5, 1e-5, 0, 1000);
  // The means are 25, 25.333…, 25.666… and 26, so both whole and endless fractions occur, and no
  // two states can be swapped unnoticed.
  for (int k = 0; k < core::kEncoderStates; ++k)
    e.stateWidthPct[static_cast<size_t>(k)] = stat(24.5 + k, 25.5 + k, 25 + k / 3.0, 0.25, 999);
  e.direction = core::EncoderDirection::ALeads;
  e.reversals = 0;
  e.indexMeasured = true;
  e.indexCount = 3;
  e.indexWidthS = stat(2.5e-6, 2.5e-6, 2.5e-6, 0, 3);
  e.indexWidthDeg = stat(90, 90, 90, 0, 3);
  e.pulsesPerIndex = stat(360, 360, 360, 0, 2);
  e.indexState = 2;
  e.illegalTransitions = 0;
  e.pprErrors = 0;
  e.phaseVerdict = core::EncoderVerdict::Go;
  e.stateVerdict = core::EncoderVerdict::NG;
  e.pprVerdict = core::EncoderVerdict::Go;
  return e;
}

struct EncoderCase {
  const char* name;
  // Gets both objects by reference, since some cases change the channels in the settings and
  // others the measures.
  std::function<void(core::EncoderMeasures&, core::EncoderSettings&)> change;
};
void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class EncoderTextTest : public RecordsTest, public ::testing::WithParamInterface<EncoderCase> {
 protected:
  // Goes through BuildRecord, so the test covers the text as it is stored and not just the
  // function that writes it.
  std::string recorded() {
    return BuildRecord(*model_, settings_, fileContext(), "st", false).encoderJson;
  }
};

TEST_P(EncoderTextTest, IsTheTextQJsonDocumentMade) {
  // The order matters: the full measures first, then the case's change, and only then both texts,
  // so that they describe the same state.
  model_->Encoder = allMeasured();
  GetParam().change(model_->Encoder, settings_.Encoder);
  const std::string want = qjsonEncoderText(model_->Encoder, settings_.Encoder);
  EXPECT_EQ(recorded(), want);
}

using EM = core::EncoderMeasures;
using ES = core::EncoderSettings;
using V = core::EncoderVerdict;
using D = core::EncoderDirection;
INSTANTIATE_TEST_SUITE_P(
    Measures, EncoderTextTest,
    ::testing::Values(
        EncoderCase{"AllMeasured", [](EM&, ES&) {}},
        EncoderCase{"NotMeasured", [](EM& e, ES&) { e.measured = false; }},
        EncoderCase{"AAndBTheSame", [](EM&, ES& s) { s.B = s.A; }},
        EncoderCase{"BOff", [](EM&, ES& s) { s.B = -1; }},
        EncoderCase{"ChannelsFourAndOne", [](EM&, ES& s) { s.A = 3; s.B = 0; s.Z = 1; }},
        EncoderCase{"ZOff", [](EM&, ES& s) { s.Z = -1; }},
        EncoderCase{"ZOnA", [](EM&, ES& s) { s.Z = s.A; }},
        EncoderCase{"NoStatistic",
                    [](EM& e, ES&) {
                      // Pointers are needed here: a list of the statistics themselves would hold
                      // copies, and clearing those would leave the measures untouched.
                      for (core::EncoderStat* st :
                           {&e.phaseDeg, &e.edgeSeparationS, &e.indexWidthS, &e.indexWidthDeg,
                            &e.pulsesPerIndex, &e.stateWidthPct[0], &e.stateWidthPct[1],
                            &e.stateWidthPct[2], &e.stateWidthPct[3]})
                        *st = {};
                      e.edgeSeparationMinPct = kNaN;
                    }},
        EncoderCase{"SomeStatesMeasured",
                    [](EM& e, ES&) { e.stateWidthPct[1] = {}; e.stateWidthPct[3] = {}; }},
        EncoderCase{"MinPctInfinite", [](EM& e, ES&) { e.edgeSeparationMinPct = kInf; }},
        EncoderCase{"MinPctMinusInfinite", [](EM& e, ES&) { e.edgeSeparationMinPct = -kInf; }},
        EncoderCase{"MinPctMinusZero", [](EM& e, ES&) { e.edgeSeparationMinPct = -0.0; }},
        EncoderCase{"NotFiniteStatistics",
                    [](EM& e, ES&) { e.phaseDeg = stat(kNaN, kInf, -kInf, kNaN, 1); }},
        EncoderCase{"MinusZeroStatistics",
                    [](EM& e, ES&) { e.phaseDeg = stat(-0.0, 0.0, -0.0, -0.0, 1); }},
        EncoderCase{"TinyStatistics",
                    [](EM& e, ES&) {
                      e.edgeSeparationS = stat(5e-324, std::numeric_limits<double>::min(),
                                               -1e-300, 1.5e-7, 2);
                    }},
        EncoderCase{"HugeStatistics",
                    [](EM& e, ES&) {
                      // 1e16 and 2^53 + 2 both lie above the integer border yet differ in form:
                      // 1e+16 and 9007199254740994.
                      e.pulsesPerIndex = stat(std::numeric_limits<double>::max(), -1e300, 1e16,
                                              k2p53 + 2, std::numeric_limits<int32_t>::max());
                    }},
        EncoderCase{"IntegralStatistics",
                    [](EM& e, ES&) {
                      // Whole numbers up to the border itself must come out as integers, so 1e15
                      // is 1000000000000000 here and not 1e+15.
                      e.indexWidthDeg = stat(-180, 180, 1e15, k2p53, 1);
                      e.stateWidthPct[2] = stat(100000, -k2p53, 0, 1, 7);
                    }},
        EncoderCase{"NoDirection", [](EM& e, ES&) { e.direction = D::None; }},
        EncoderCase{"BLeads", [](EM& e, ES&) { e.direction = D::BLeads; }},
        EncoderCase{"Reverses", [](EM& e, ES&) { e.direction = D::Reverses; e.reversals = 3; }},
        EncoderCase{"ReversesOnce", [](EM& e, ES&) { e.direction = D::Reverses; e.reversals = 1; }},
        EncoderCase{"NoVerdicts",
                    [](EM& e, ES&) {
                      e.phaseVerdict = V::None; e.stateVerdict = V::None; e.pprVerdict = V::None;
                    }},
        EncoderCase{"VerdictsSwapped",
                    [](EM& e, ES&) {
                      // The starting measures have Go, NG, Go; with NG, Go, NG here, each verdict
                      // is seen with both texts.
                      e.phaseVerdict = V::NG; e.stateVerdict = V::Go; e.pprVerdict = V::NG;
                    }},
        EncoderCase{"IndexNotMeasured", [](EM& e, ES&) { e.indexMeasured = false; }},
        EncoderCase{"IndexStateNone", [](EM& e, ES&) { e.indexState = core::kIndexStateNone; }},
        EncoderCase{"IndexStateMixed", [](EM& e, ES&) { e.indexState = core::kIndexStateMixed; }},
        EncoderCase{"IndexState00", [](EM& e, ES&) { e.indexState = 0; }},
        EncoderCase{"IndexState01", [](EM& e, ES&) { e.indexState = 1; }},
        EncoderCase{"IndexState10", [](EM& e, ES&) { e.indexState = 3; }},
        EncoderCase{"IndexWithoutPulses",
                    [](EM& e, ES&) {
                      // indexMeasured stays true, so the index object is still expected, with a
                      // count of 0.
                      e.indexCount = 0; e.indexWidthS = {}; e.indexWidthDeg = {};
                      e.pulsesPerIndex = {};
                    }},
        EncoderCase{"PprNotChecked", [](EM& e, ES&) { e.pprErrors = -1; }},
        EncoderCase{"PprErrors", [](EM& e, ES&) { e.pprErrors = 7; }},
        EncoderCase{"CountsAtTheirEnds",
                    [](EM& e, ES&) {
                      // The smallest int32 is written in full for the reversals, but for the PPR
                      // errors it is negative and so gives null.
                      e.illegalTransitions = std::numeric_limits<int32_t>::max();
                      e.reversals = std::numeric_limits<int32_t>::min();
                      e.indexCount = std::numeric_limits<int32_t>::max();
                      e.pprErrors = std::numeric_limits<int32_t>::min();
                    }}));

// A real analysis: the example file, A, B and Z on channels 1 to 3.
TEST_F(RecordsTest, EncoderTextOfAnAnalysisIsTheTextQJsonDocumentMade) {
  analyseExample();
  // Without this check, measures that were never made would give two empty texts, and the
  // comparison would pass without testing anything.
  ASSERT_TRUE(model_->Encoder.measured);
  const std::string text = BuildRecord(*model_, settings_, fileContext(), "st", false).encoderJson;
  EXPECT_EQ(text, qjsonEncoderText(model_->Encoder, settings_.Encoder));
  // "count" comes first although it is set last above: the keys are in sorted order, and the
  // record's text has to keep to that.
  EXPECT_NE(text.find("\"phase_deg\":{\"count\":"), std::string::npos) << text;
}

// Measures drawn at random (seeded): any mix of measured and not measured statistics, values
// of every kind, every direction, verdict and index state.
TEST_F(RecordsTest, EncoderTextOfRandomMeasuresIsTheTextQJsonDocumentMade) {
  std::mt19937_64 random(4096);
  // Gives 0 to n - 1. The slight unevenness of the remainder does not matter for picking cases.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
  const auto value = [&]() -> double {
    // Cases 0 to 3 come up one time in six each; 4 and 5 both go to the default, so a third of the
    // values are ordinary measures.
    switch (pick(6)) {
      case 0: {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
      // The shift by 0 to 63 bits spreads the integers over all sizes, on both sides of 2^53; it
      // keeps the sign because the value is signed.
      case 1: return static_cast<double>(static_cast<int64_t>(random()) >> pick(64));
      case 2: return std::ldexp(static_cast<double>(static_cast<int32_t>(random())), -pick(60));
      case 3: {
        // The number given to pick below must match the length of this list.
        const double special[] = {kNaN, kInf, -kInf, -0.0, 0.0, k2p53, k2p53 + 2, 5e-324};
        return special[pick(8)];
      }
      default: return std::uniform_real_distribution<double>(-400, 400)(random);
    }
  };
  const auto randomStat = [&] {
    if (pick(4) == 0) return core::EncoderStat{};
    // 31 bits are left after the shift, so the count is never negative. The order in which the
    // arguments are evaluated is up to the compiler, so the same seed may give other measures in
    // another build.
    return stat(value(), value(), value(), value(), static_cast<int32_t>(random() >> 33));
  };
  // The cast relies on the verdicts being numbered from 0 without gaps; a further one would need a
  // larger count to be drawn. The same holds for the direction below.
  const auto verdict = [&] { return static_cast<V>(pick(3)); };
  int wrong = 0;
  for (int i = 0; i < 2000; ++i) {
    // References into the model and the settings, so BuildRecord further down sees exactly what is
    // drawn here.
    core::EncoderMeasures& e = model_->Encoder;
    core::EncoderSettings& s = settings_.Encoder;
    e = {};
    // One round in ten is not measured and expects an empty text.
    e.measured = pick(10) != 0;
    // Each channel is drawn from -1 to 3, so switched-off channels and two inputs on the same
    // channel come up as well.
    s.A = pick(5) - 1;
    s.B = pick(5) - 1;
    s.Z = pick(5) - 1;
    e.phaseDeg = randomStat();
    e.edgeSeparationS = randomStat();
    e.edgeSeparationMinPct = value();
    for (core::EncoderStat& st : e.stateWidthPct) st = randomStat();
    e.direction = static_cast<D>(pick(4));
    e.reversals = static_cast<int32_t>(random());
    e.indexMeasured = pick(2) != 0;
    e.indexCount = static_cast<int32_t>(random() >> pick(64));
    e.indexWidthS = randomStat();
    e.indexWidthDeg = randomStat();
    e.pulsesPerIndex = randomStat();
    // Goes from -1 to kEncoderStates, one step beyond the valid states at either end.
    e.indexState = pick(core::kEncoderStates + 2) - 1;
    e.illegalTransitions = static_cast<int32_t>(random() >> pick(64));
    // Here the cast comes before the shift, so the sign survives and about half of the draws are
    // negative, which the text shows as null.
    e.pprErrors = static_cast<int32_t>(random()) >> pick(32);
    e.phaseVerdict = verdict();
    e.stateVerdict = verdict();
    e.pprVerdict = verdict();
    const std::string want = qjsonEncoderText(e, s);
    const std::string got = BuildRecord(*model_, settings_, fileContext(), "st", false).encoderJson;
    // Counts every mismatch but prints only the first five, because each message carries two whole
    // texts.
    if (got != want && ++wrong <= 5) ADD_FAILURE() << "got  " << got << "\nwant " << want;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace pm::records::testing
