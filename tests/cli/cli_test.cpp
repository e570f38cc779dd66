// Runs pulsemeter-cli as a user would and checks what it prints, writes and returns.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model.h"
#include "sources/wave_file.h"

namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status = -1;
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun runCli(const std::vector<std::string>& args) {
  const fs::path errFile = fs::temp_directory_path() / ("pm_cli_err_" + std::to_string(::getpid()));
  std::string cmd = quote(PM_CLI_PATH);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>" + quote(errFile.string());
  CliRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(errFile);
  return r;
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A 4-channel wave file: square waves with periods 100, 200 and 400 samples (0 / 5 V) on
// channels 1-3, channel 4 high from 2000 to 5999, 10000 points, Delta 1 us.
class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("pm_cli_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    static std::vector<float> ch[4];
    const int32_t n = 10000;
    for (int c = 0; c < 4; ++c) {
      ch[c].resize(n);
      for (int32_t i = 0; i < n; ++i) {
        if (c < 3) {
          const int p = 100 << c;
          ch[c][i] = (i % p) < p / 2 ? 0.0f : 5.0f;
        } else {
          ch[c][i] = (i >= 2000 && i < 6000) ? 5.0f : 0.0f;
        }
      }
    }
    pm::core::WaveSetup su;
    su.ModelName = "DS-5354";
    su.ChannelCount = 4;
    su.FileVersion = "1.0";
    su.AcqTime = " 2026/12/18 10:00:00";
    su.TimePerDiv = 1e-3f;
    su.Delta = 1e-6f;
    su.Points = n;
    su.AcqMode = "AUTO";
    for (int c = 0; c < 4; ++c) {
      su.ChDisplay[c] = "ON";
      su.VoltPerDiv[c] = 2.0f;
    }
    const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
    ASSERT_EQ(pm::sources::WriteWaveFile((dir_ / "wave.csv").string(), su, tables), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string wave() { return (dir_ / "wave.csv").string(); }
  static fs::path dir_;
};
fs::path CliTest::dir_;

TEST_F(CliTest, JsonLineHoldsTheResultsOfEveryChannel) {
  CliRun r = runCli({"analyse", "--json", "--type", "4=Gate", "--type", "2=Duty", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 1u);
  const std::string& j = ls[0];
  EXPECT_NE(j.find("\"points\": 10000"), std::string::npos) << j;
  EXPECT_NE(j.find("\"ana_start\": 1999, \"ana_end\": 6000"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"channel\": 1, \"type\": \"Period\", \"analysed\": true, \"kind\": 2, "
                   "\"min\": 9.9999999747524271e-05"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"count\": 39"), std::string::npos) << j;
  EXPECT_NE(j.find("\"grid\": [\"99.999u s\", \"99.999u s\", \"99.999u s\", \"0.0 s\", \"39\"]"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"type\": \"Duty\", \"analysed\": true, \"kind\": 1, \"min\": 50"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("{\"channel\": 4, \"type\": \"Gate\", \"analysed\": false, \"kind\": null"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"results_line\": \"Sample1,"), std::string::npos) << j;
}

TEST_F(CliTest, SeveralFilesAdvanceTheIndexAndAppendOneLineEach) {
  const fs::path results = dir_ / "out" / "ResultData.csv";
  fs::create_directories(results.parent_path());
  fs::remove(results);
  CliRun r = runCli({"analyse", "--results", results.string(), "--sample", "Lot", "--index", "7",
                  wave(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = readFile(results);
  auto ls = lines(text);
  ASSERT_EQ(ls.size(), 4u) << text;
  EXPECT_EQ(ls[0], "Sample Name,Ch1,Period,,,,,Ch2,Period,,,,,Ch3,Period,,,,,Ch4,Period,,,\r");
  EXPECT_NE(ls[1].find("\x83\xd0(s)"), std::string::npos);  // σ in Shift_JIS
  EXPECT_EQ(ls[2].rfind("Lot7,", 0), 0u) << ls[2];
  EXPECT_EQ(ls[3].rfind("Lot8,", 0), 0u) << ls[3];
  // a second run appends, it never rewrites the header
  r = runCli({"analyse", "--results", results.string(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(readFile(results)).size(), 5u);
}

TEST_F(CliTest, AFileThatCannotBeReadIsReportedAndTheOthersGoOn) {
  const std::string missing = (dir_ / "missing.csv").string();
  CliRun r = runCli({"analyse", "--json", missing, wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Failed to read the wave file: "), std::string::npos) << r.err;
  auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 2u) << r.out;
  EXPECT_NE(ls[0].find("\"error\""), std::string::npos);
  EXPECT_NE(ls[1].find("\"count\": 99"), std::string::npos) << ls[1];
}

TEST_F(CliTest, OptionsAsTheControlsTakeThem) {
  // negative values are values; a margin outside 0..9 becomes 0; OFF channels report 0
  CliRun r = runCli({"analyse", "--json", "--margin", "-0.3", "--off", "2", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"ana_start\": 0, \"ana_end\": 9999"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"channel\": 2, \"type\": \"Period\", \"analysed\": false, \"kind\": 2, "
                       "\"min\": 0, \"max\": 0, \"mean\": 0, \"sigma\": 0, \"count\": 0"),
            std::string::npos)
      << r.out;
  r = runCli({"analyse", "--json", "--max-periods", "5", "--margin=1", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"ana_start\": 1000, \"ana_end\": 8999"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"count\": 5"), std::string::npos) << r.out;
  // a strict text that is not a number: the driver does not run
  r = runCli({"analyse", "--max-periods", "many", wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Max Periods: not a number."), std::string::npos) << r.err;
}

// An encoder record: A with a period of 100 samples, B a quarter period later, an index pulse on
// channel 3 every ten A cycles, a quarter period wide, while A and B are high.
class CliEncoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("pm_cli_encoder_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    static std::vector<float> ch[4];
    const int32_t n = 10000;
    for (auto& c : ch) c.assign(n, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t t = i - 50;  // every channel starts low
      if (t < 0) continue;
      ch[0][i] = t % 100 < 50 ? 5.0f : 0.0f;
      ch[1][i] = (t + 75) % 100 < 50 ? 5.0f : 0.0f;
      ch[2][i] = t % 1000 >= 25 && t % 1000 < 50 ? 5.0f : 0.0f;
    }
    pm::core::WaveSetup su;
    su.ModelName = "DS-5354";
    su.ChannelCount = 4;
    su.FileVersion = "1.0";
    su.AcqTime = " 2026/12/18 10:00:00";
    su.TimePerDiv = 1e-3f;
    su.Delta = 1e-6f;
    su.Points = n;
    su.AcqMode = "AUTO";
    for (int c = 0; c < 4; ++c) {
      su.ChDisplay[c] = "ON";
      su.VoltPerDiv[c] = 2.0f;
    }
    const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
    ASSERT_EQ(pm::sources::WriteWaveFile((dir_ / "encoder.csv").string(), su, tables), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string wave() { return (dir_ / "encoder.csv").string(); }
  static fs::path dir_;
};
fs::path CliEncoderTest::dir_;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliEncoderTest, JsonObjectTableAndFile) {
  const fs::path file = dir_ / "EncoderData.csv";
  fs::remove(file);
  CliRun r = runCli({"analyse", "--json", "--encoder", "1,2,3", "--ppr", "10", "--phase-limits",
                     "80,100", "--state-limits", "20,30", "--encoder-results", file.string(),
                     wave(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 2u);
  const std::string& j = ls[0];
  EXPECT_TRUE(has(j, "\"encoder\": {\"a\": 1, \"b\": 2, \"z\": 3, \"phase_deg\": {\"min\": 90, "
                     "\"max\": 90, \"mean\": 90, \"sigma\": 0, \"count\": 98}"))
      << j;
  EXPECT_TRUE(has(j, "\"edge_separation_min_pct\": 25, \"state_width_pct\": {\"00\": {\"min\": 25, "
                     "\"max\": 25, \"mean\": 25, \"sigma\": 0,"))
      << j;
  EXPECT_TRUE(has(j, "\"direction\": \"A leads\", \"reversals\": 0, \"index\": {\"count\": 10, "
                     "\"width_s\": {\"min\": 2.4999999"))
      << j;
  EXPECT_TRUE(has(j, "\"pulses_per_index\": {\"min\": 10, \"max\": 10, \"mean\": 10, \"sigma\": 0, "
                     "\"count\": 9}, \"state\": \"11\"}, \"illegal_transitions\": 0, \"ppr_errors\": 0, "
                     "\"verdicts\": {\"phase\": \"Go\", \"state_width\": \"Go\", \"ppr\": \"Go\"}}}"))
      << j;
  const auto fileLines = lines(readFile(file));
  ASSERT_EQ(fileLines.size(), 4u);  // two header lines, one line per file
  EXPECT_EQ(fileLines[0].rfind("Sample Name,Date Time,Phase (\x81\x8B),,,,,Edge separation (s),", 0), 0u);
  EXPECT_EQ(fileLines[2].rfind("Sample1,", 0), 0u);
  EXPECT_TRUE(has(fileLines[3], ",90,90,90,0,98,")) << fileLines[3];
  EXPECT_TRUE(has(fileLines[3], ",11,25,Go,Go,Go\r")) << fileLines[3];

  r = runCli({"analyse", "--encoder", "2,1", wave()});  // swapped: B leads, no index
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Encoder: A = 2, B = 1\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nPhase (°)            -90        -90        -90        0          99     80     100    NG\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "\nDirection            B leads")) << r.out;

  r = runCli({"analyse", "--json", "--encoder", "off", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.out, "\"encoder\"")) << r.out;
}

TEST_F(CliEncoderTest, EncoderFileThatCannotBeWrittenIsAnError) {
  CliRun r = runCli({"analyse", "--encoder-results", (dir_ / "no" / "such.csv").string(), wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "Failed to save Encoder Data.")) << r.err;
}

TEST_F(CliTest, BadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"analyse"},
      {"analyse", "--bogus", "x.csv"},
      {"analyse", "--type", "2=Gate", "x.csv"},
      {"analyse", "--type", "5=Period", "x.csv"},
      {"analyse", "--level"},
      {"analyse", "--encoder", "1,1", "x.csv"},
      {"analyse", "--encoder", "1", "x.csv"},
      {"analyse", "--encoder", "1,2,2", "x.csv"},
      {"analyse", "--encoder", "1,5", "x.csv"},
      {"analyse", "--ppr", "0", "x.csv"},
      {"analyse", "--ppr", "2.5", "x.csv"},
      {"analyse", "--phase-limits", "100,80", "x.csv"},
      {"analyse", "--state-limits", "20", "x.csv"},
      {"analyse", "--encoder-results", "", "x.csv"},
      {"frobnicate"},
      {},
  };
  for (const auto& c : cases) EXPECT_EQ(runCli(c).status, 2) << (c.empty() ? "" : c.back());
  CliRun help = runCli({"analyse", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--hysteresis"), std::string::npos);
}

}  // namespace
