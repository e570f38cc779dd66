// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/results_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "results/test_results.h"

namespace pm::shell {
namespace {

// Checks the conversion of a test-results file into a CSV table with one row per channel. A small
// builder produces the input with the program's own header and line writers, so the tests follow
// the real format, and damaged input is made by cutting or appending to those bytes. The result is
// then compared through its header flag, line count, problem list and table rows. The row splitter
// used for this also fails the test when the table's last row lacks a line end.
std::vector<std::string> rows(const std::string& csv) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1)
    v.push_back(csv.substr(at, end - at));
  EXPECT_EQ(at, csv.size()) << "the last row has no line end";
  return v;
}

// A test-results file as the program writes it: header lines and one line per sample.
struct ResultsFile {
  // Shared by the header and every later line; add() overwrites the sample name and index in it.
  core::Settings s;
  // Left at its defaults unless a test fills it before calling add(), which writes whatever
  // results it holds at that moment.
  core::Model m;
  std::string bytes;
  ResultsFile() {
    // The signal names must be set before the first header line is built from these settings.
    // Channels 2 and 4 get names of their own, while channels 1 and 3 keep the default and appear
    // as "Period" in the table.
    s.ch[1].InputSignal = "Duty";
    s.ch[3].InputSignal = "Gate";
    bytes = core::toShiftJis(results::testResultsHeader1(s)) + "\r\n" +
            core::toShiftJis(results::testResultsHeader2()) + "\r\n";
  }
  void add(const std::string& sample, const std::string& index) {
    s.SampleNo = sample;
    s.SampleIndex = index;
    bytes += core::toShiftJis(results::testResultsLine(m, s)) + "\r\n";
  }
};

TEST(ResultsCsv, EveryLineBecomesOneRowPerChannel) {
  ResultsFile f;
  for (int ch = 0; ch < 4; ++ch) {
    f.m.setup.ChDisplay[ch] = "ON";
    // Channel 2 measures "Duty", so its values go into the duty slot. Channel 4 is filled in the
    // time slot although its signal is "Gate", and its expected rows are all zero: the values come
    // from the slot that belongs to the signal, not from whichever slot holds data.
    auto& r = f.m.ChResult[ch][ch == 1 ? core::kDuty : core::kTime];
    // A different minimum and count per channel would expose swapped channels: channel 3 gets
    // 3E-05 and 102.
    r.MinValue = 1e-5 * (ch + 1);
    r.MaxValue = 2.5;
    r.MeanValue = 0.1;
    r.SigmaValue = 0;
    r.TotalCount = 100 + ch;
  }
  f.add("Lot", "7");
  f.add("Lot", "8");
  const ResultsCsv r = ResultsToCsv(f.bytes);
  EXPECT_TRUE(r.headerOk);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.lines, 2u);
  const std::vector<std::string> want = {
      "sample,index,channel,type,min,max,mean,sigma,count",
      "Lot,7,1,Period,1E-05,2.5,0.1,0.0,100",
      "Lot,7,2,Duty,2E-05,2.5,0.1,0.0,101",
      "Lot,7,3,Period,3E-05,2.5,0.1,0.0,102",
      "Lot,7,4,Gate,0.0,0.0,0.0,0.0,0",
      "Lot,8,1,Period,1E-05,2.5,0.1,0.0,100",
      "Lot,8,2,Duty,2E-05,2.5,0.1,0.0,101",
      "Lot,8,3,Period,3E-05,2.5,0.1,0.0,102",
      "Lot,8,4,Gate,0.0,0.0,0.0,0.0,0",
  };
  EXPECT_EQ(rows(r.csv), want);
}

TEST(ResultsCsv, SampleNamesAndIndexes) {
  struct Case {
    // wantSample is the CSV form, with quotes around the field and inner quotes doubled where
    // needed.
    std::string sample, index, wantSample, wantIndex;
  };
  const Case cases[] = {
      {"Sample", "1", "Sample", "1"},
      {"試料Ａ", "12", "試料Ａ", "12"},          // Shift_JIS in the file, UTF-8 in the table
      {"a,b", "3", "\"a,b\"", "3"},             // a comma in the name: the values count from the end
      {"say \"hi\"", "4", "\"say \"\"hi\"\"\"", "4"},
      {"Lot", "", "Lot", ""},
      {"", "5", "", "5"},
      {"A1", "2", "A", "12"},  // a name ending in digits cannot be told from its index
  };
  for (const Case& c : cases) {
    ResultsFile f;
    f.add(c.sample, c.index);
    const ResultsCsv r = ResultsToCsv(f.bytes);
    // The message is evaluated only when the assertion fails, so problems[0] is not read from an
    // empty list.
    ASSERT_TRUE(r.problems.empty()) << c.sample << ": " << r.problems[0];
    const std::vector<std::string> got = rows(r.csv);
    // The column header plus four channel rows; only the row of channel 1 is compared below.
    ASSERT_EQ(got.size(), 5u) << c.sample;
    EXPECT_EQ(got[1], c.wantSample + "," + c.wantIndex + ",1,Period,0.0,0.0,0.0,0.0,0") << c.sample;
  }
}

TEST(ResultsCsv, DamagedLinesAreNamedAndTheOthersKept) {
  ResultsFile f;
  f.add("Good", "1");
  const std::string good = f.bytes.substr(f.bytes.rfind("Good1"));
  f.bytes += good.substr(0, 30) + "\r\n";                               // line 4: cut short
  f.bytes += "Bad2,abc,0,0,0,0,,0,0,0,0,0,,0,0,0,0,0,,0,0,0,0,0,\r\n";    // line 5: not a number
  f.bytes += "Bad3,0,0,0,0,1.5,,0,0,0,0,0,,0,0,0,0,0,,0,0,0,0,0,\r\n";    // line 6: not a count
  f.bytes += "Bad4,0,0,0,0,1,x,0,0,0,0,0,,0,0,0,0,0,,0,0,0,0,0,\r\n";     // line 7: no separator
  f.bytes += "\r\n";                                                     // an empty line
  f.bytes += "Odd5,nan,inf,-inf,0,0,,0,0,0,0,0,,0,0,0,0,0,,0,0,0,0,0,";  // no line end
  const ResultsCsv r = ResultsToCsv(f.bytes);
  EXPECT_TRUE(r.headerOk);
  // Only the Good and Odd lines count. The empty line is neither counted nor reported, and a last
  // line without a line end is still read.
  EXPECT_EQ(r.lines, 2u);
  ASSERT_EQ(r.problems.size(), 4u);
  // Only the start of this message is pinned; the wording after it may change.
  EXPECT_EQ(r.problems[0].rfind("line 4: not a data line", 0), 0u) << r.problems[0];
  EXPECT_EQ(r.problems[1], "line 5: channel 1: \"abc\" is not a number");
  EXPECT_EQ(r.problems[2], "line 6: channel 1: \"1.5\" is not a count");
  EXPECT_EQ(r.problems[3].rfind("line 7: not a data line", 0), 0u) << r.problems[3];
  const std::vector<std::string> got = rows(r.csv);
  // One column header and two kept lines of four channels each, so the Odd line starts at row 5.
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[1], "Good,1,1,Period,0.0,0.0,0.0,0.0,0");
  EXPECT_EQ(got[5], "Odd,5,1,Period,nan,inf,-inf,0.0,0");
}

TEST(ResultsCsv, AFileThatIsNotATestResultsFileGivesNoTable) {
  ResultsFile f;
  f.add("Lot", "1");
  // Everything after the first header line, so this text begins with the second header.
  const std::string body = f.bytes.substr(f.bytes.find("\r\n") + 2);
  const std::pair<std::string, std::string> cases[] = {
      {"", "the file is empty"},
      {f.bytes.substr(0, f.bytes.find("\r\n") + 2), "line 2: the second header line is missing"},
      {body, "line 1: not the first header line of a test-results file"},
      {"Sample Name,Ch1,Period\r\n" + body, "line 1: not the first header line of a test-results file"},
      {f.bytes.substr(0, f.bytes.find("\r\n") + 2) + "Lot1,0\r\n",
       "line 2: not the second header line of a test-results file"},
  };
  for (const auto& [bytes, problem] : cases) {
    const ResultsCsv r = ResultsToCsv(bytes);
    EXPECT_FALSE(r.headerOk) << problem;
    EXPECT_EQ(r.csv, "") << problem;
    // A header fault ends the conversion with a single problem: the data lines behind it add none
    // of their own.
    ASSERT_EQ(r.problems.size(), 1u) << problem;
    EXPECT_EQ(r.problems[0], problem);
  }
}

}  // namespace
}  // namespace pm::shell
