// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_bytes.h"
#include "results/test_results.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/drivers.h"
#include "core/number_text.h"
#include "results/grid_layout.h"
#include "results/result_display.h"
#include "results/value_format.h"
#include "support/child_process.h"

namespace pm::results {
namespace {

namespace fs = std::filesystem;

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

using pm::testing::readBytes;

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string replaceSigma(std::string s) {
  for (size_t i; (i = s.find("σ")) != std::string::npos;) s.replace(i, 2, "\x83\xD0");
  return s;
}

const std::string kHeader1 = "Sample Name,Ch1,Period,,,,,Ch2,Duty,,,,,Ch3,Period,,,,,Ch4,Gate,,,";
const std::string kBlock = ",Min/Mean(%),Max/Mean(%),Means),σ(s),No. of Pulse";
const std::string kHeader2 = kBlock + "," + kBlock + "," + kBlock + "," + kBlock;
// Channel 1 "Period" (time row), channel 2 "Duty" (duty row), channel 3 hidden and channel 4 a
// gate: both of these last write zeros whatever their records hold.
const std::string kLine =
    "Sample1,0.001,2.5E-05,0.333333333333333,123.456,17,,1E+15,-0.5,12345678.9012345,1E-05,"
    "500000,,0,0,0,0,0,,0,0,0,0,0,";

class TestResultsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm_results_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = (dir / "ResultData.csv").string();
    m.ChResult = {};
    m.setup = {};
    m.setup.ChannelCount = 4;
    for (int ch = 0; ch < core::kChannels; ++ch) m.setup.ChDisplay[ch] = "ON";
    s.ch[1].InputSignal = "Duty";
    s.ch[3].InputSignal = "Gate";
    s.ch[2].DispOff = true;
    setRow(0, core::kTime, 0.001, 2.5e-5, 1.0 / 3.0, 123.456, 17);
    setRow(1, core::kDuty, 1e15, -0.5, 12345678.9012345, 1e-5, 500000);
    setRow(1, core::kTime, 1, 2, 3, 4, 5);     // not the row of "Duty"
    setRow(2, core::kTime, 7, 8, 9, 10, 11);   // hidden
    setRow(3, core::kTime, 7, 8, 9, 10, 11);   // a gate has no statistics
    m.ChResult[0][core::kAmplitude].MinValue = 99;  // not the row of "Period"
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  void setRow(int ch, int kind, double mn, double mx, double mean, double sigma, int32_t n) {
    core::ChannelResult& r = m.ChResult[ch][kind];
    r.MinValue = mn;
    r.MaxValue = mx;
    r.MeanValue = mean;
    r.SigmaValue = sigma;
    r.TotalCount = n;
  }

  std::string newFileBytes() const {
    return replaceSigma(kHeader1 + "\r\n" + kHeader2 + "\r\n") + kLine + "\r\n";
  }

  core::Model& m = sharedModel();
  core::Settings s;
  fs::path dir;
  std::string path;
};

TEST_F(TestResultsFile, LineTexts) {
  EXPECT_EQ(testResultsHeader1(s), kHeader1);
  EXPECT_EQ(testResultsHeader2(), kHeader2);
  EXPECT_EQ(testResultsLine(m, s), kLine);
}

TEST_F(TestResultsFile, NewFileGetsBothHeadersThenOneLinePerCall) {
  SaveOutcome o = SaveTestResults(path, m, s);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.status, "Saved Test Results to the " + path + ".");
  EXPECT_EQ(readBytes(path), newFileBytes());

  // The header keeps the types of the moment the file was made.
  s.ch[0].InputSignal = "Freq.";
  s.SampleIndex = "2";
  setRow(0, core::kFrequency, 1, 2, 3, 4, 5);
  o = SaveTestResults(path, m, s);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(readBytes(path),
            newFileBytes() + "Sample2,1,2,3,4,5" + kLine.substr(kLine.find(",,1E+15")) + "\r\n");
}

TEST_F(TestResultsFile, ExistingFileIsOnlyAppendedTo) {
  writeBytes(path, "kept as it was\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);  // writable, not readable: still not replaced
  EXPECT_TRUE(SaveTestResults(path, m, s).ok);
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(readBytes(path), "kept as it was\r\n" + kLine + "\r\n");
}

// An empty file is what another writer's new file looks like before it holds its header: the
// writer that finds it empty under the lock writes both header lines first.
TEST_F(TestResultsFile, EmptyFileGetsTheHeaderFirst) {
  writeBytes(path, "");
  EXPECT_TRUE(SaveTestResults(path, m, s).ok);
  EXPECT_EQ(readBytes(path), newFileBytes());
}

TEST_F(TestResultsFile, SampleNameIsEncodedAsShiftJis) {
  s.SampleNo = "試料";
  EXPECT_TRUE(SaveTestResults(path, m, s).ok);
  const std::string bytes = readBytes(path);
  const std::string line = bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2);
  EXPECT_EQ(line.substr(0, 6), "\x8E\x8E\x97\xBF" "1,");
}

// Things at the path that must not be written through: each one stays as it was, and the status
// gives the design's text and then the reason.
TEST_F(TestResultsFile, ObstaclesAtThePathFailAndAreLeftAlone) {
  struct Obstacle {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const std::vector<Obstacle> cases = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       "Cannot open the file: Is a directory."},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "The path is not a regular file."},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".target", p); },
       "The path is a link to a file that does not exist."},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       "The path is not a regular file."},
  };
  for (const auto& [name, make, reason] : cases) {
    SCOPED_TRACE(name);
    const fs::path p = dir / name;
    make(p);
    const auto before = fs::symlink_status(p).type();
    const SaveOutcome o = SaveTestResults(p.string(), m, s);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, std::string("Failed to save Test Results. ") + reason);
    EXPECT_EQ(fs::symlink_status(p).type(), before);
    EXPECT_FALSE(fs::exists(p.string() + ".target"));
  }
  const SaveOutcome noName = SaveTestResults("", m, s);
  EXPECT_FALSE(noName.ok);
  EXPECT_EQ(noName.status, "Failed to save Test Results. No file name.");
}

// A file the writer may not write (read-only, and file permissions bind an ordinary account
// where they do not bind the super-user that CI runs as): the save fails, says why, and the file
// keeps every byte.
TEST_F(TestResultsFile, ReadOnlyFileFailsAndIsLeftAlone) {
  ::chmod(dir.c_str(), 0755);  // an ordinary account may look into the folder
  writeBytes(path, "locked\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  auto [code, status] = pm::testing::runInChild([&](int fd) {
    if (!pm::testing::actAsOrdinaryAccount()) return pm::testing::kChildSetupFailed;
    const SaveOutcome o = SaveTestResults(path, m, s);
    pm::testing::tell(fd, o.status);
    return o.ok ? 1 : 0;
  });
  ASSERT_NE(code, pm::testing::kChildSetupFailed) << "cannot act as an ordinary account";
  EXPECT_EQ(code, 0) << "reported as success: " << status;
  EXPECT_EQ(status, "Failed to save Test Results. Cannot open the file: Permission denied.");
  EXPECT_EQ(readBytes(path), "locked\r\n");
}

TEST_F(TestResultsFile, FailureThenRetryCreatesTheHeader) {
  const fs::path out = dir / "OutputData";
  const std::string inMissing = (out / "ResultData.csv").string();
  const SaveOutcome o = SaveTestResults(inMissing, m, s);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.status,
            "Failed to save Test Results. Cannot open the file: No such file or directory.");
  fs::create_directory(out);
  EXPECT_TRUE(SaveTestResults(inMissing, m, s).ok);
  EXPECT_EQ(readBytes(inMissing), newFileBytes());
}

// Lets writes of this process stop at `limit` bytes of file size, as a full disk would. Nothing
// else is written while it is in force, so that test output cannot be cut.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit r = saved_;
    r.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int);
};

TEST_F(TestResultsFile, WriteStoppedPartWayIsAFailureAndLeavesNoPartialLine) {
  ASSERT_TRUE(SaveTestResults(path, m, s).ok);
  const std::string before = readBytes(path);
  bool ok;
  {
    FileSizeLimit limit(before.size() + 10);
    ok = SaveTestResults(path, m, s).ok;
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_TRUE(SaveTestResults(path, m, s).ok);
  EXPECT_EQ(readBytes(path), before + kLine + "\r\n");
}

TEST_F(TestResultsFile, HeaderStoppedPartWayLeavesNoFileSoTheRetryStartsAfresh) {
  bool ok;
  {
    FileSizeLimit limit(20);
    ok = SaveTestResults(path, m, s).ok;
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(SaveTestResults(path, m, s).ok);
  EXPECT_EQ(readBytes(path), newFileBytes());
}

// The line against the result grid, on a wave set analysed for real: for every signal type each
// channel's five values are the statistics the grid shows for it, at full precision.
class ResultsLineOracle : public ::testing::Test {
 protected:
  // Four channels of 40 cycles each whose period, duty, levels and shape vary from cycle to
  // cycle, so that every statistic of every type differs from the others and from 0.
  void SetUp() override {
    m.ChResult = {};
    m.setup = {};
    m.setup.ChannelCount = 4;
    m.setup.Delta = 2e-6f;
    int32_t i = 0;
    for (int c = 0; c < 40; ++c) {
      const int period = 90 + (c * 7) % 23;
      const int high = period * (35 + (c * 11) % 30) / 100;
      for (int j = 0; j < period; ++j, ++i)
        for (int ch = 0; ch < core::kChannels; ++ch) {
          const float lo = -0.05f * static_cast<float>((c + ch) % 5);
          const float hi = 4.5f + 0.1f * static_cast<float>((c * 3 + ch) % 11);
          // A sloped top, so that rms and the extremes of a cycle are not the levels alone.
          m.ChWave(ch)[i] = j < period - high ? lo : hi - 0.002f * static_cast<float>(j % 13);
        }
    }
    m.WavePoints = m.setup.Points = i;
    for (int ch = 0; ch < core::kChannels; ++ch) {
      m.setup.ChDisplay[ch] = "ON";
      m.setup.VoltPerDiv[ch] = 1.0f;
    }
    s.SmoothingNo = "1";
    s.ch[2].VRate = "10";
    grid = makeResultGrid();
  }

  struct QuietOutput : core::AnalysisOutput {
    void status(const std::string&) override {}
  };

  void analyse() {
    QuietOutput out;
    ASSERT_EQ(core::RunAnalysis(core::Driver::FileAnalysis, m, s, {"FILE", true}, out),
              core::DriverResult::Ran);
    Disp_Result(*grid, m, s);
  }

  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
      if (ch == ',') out.emplace_back();
      else out.back() += ch;
    }
    return out;
  }

  core::Model& m = sharedModel();
  core::Settings s;
  std::unique_ptr<Grid> grid;
};

TEST_F(ResultsLineOracle, EveryTypeWritesTheStatisticsTheGridShows) {
  for (size_t t = 0; t <= static_cast<size_t>(core::SignalType::Min); ++t) {
    const std::string type(core::kSignalTypeTexts[t]);
    SCOPED_TRACE(type);
    for (int ch = 0; ch < core::kChannels; ++ch) s.ch[ch].InputSignal = type;
    analyse();
    const std::vector<std::string> f = fields(testResultsLine(m, s));
    ASSERT_EQ(f.size(), 25u);
    const TypeUnits u = unitsFor(static_cast<core::SignalType>(t));
    for (int ch = 0; ch < core::kChannels; ++ch) {
      SCOPED_TRACE(ch);
      const core::ChannelResult& r = m.ChResult[ch][core::resultKind(s.type(ch))];
      ASSERT_GT(r.TotalCount, 30);
      ASSERT_NE(r.SigmaValue, 0.0);
      const double stats[4] = {r.MinValue, r.MaxValue, r.MeanValue, r.SigmaValue};
      for (int j = 0; j < 4; ++j) {
        const std::string& field = f[static_cast<size_t>(1 + 6 * ch + j)];
        EXPECT_EQ(field, core::generalText(stats[j])) << "value " << j;
        // The grid cell is the field's number, shortened.
        const auto read = core::readStrict(field);
        ASSERT_TRUE(read.has_value()) << field;
        EXPECT_EQ(FormatPrefixed(static_cast<float>(*read)) + (j < 2 ? u.minMax : u.meanSigma),
                  grid->text(resultRow(ch), 3 + j))
            << "value " << j;
      }
      EXPECT_EQ(f[static_cast<size_t>(5 + 6 * ch)], grid->text(resultRow(ch), 7));
      EXPECT_EQ(f[static_cast<size_t>(5 + 6 * ch)],
                core::generalText(static_cast<int64_t>(r.TotalCount)));
    }
  }
}

TEST_F(ResultsLineOracle, ChannelsNotAnalysedWriteZeros) {
  s.ch[0].InputSignal = "Duty";
  s.ch[1].InputSignal = "Freq.";
  s.ch[1].DispOff = true;
  s.ch[2].InputSignal = "rms";
  m.setup.ChDisplay[2] = "OFF";
  s.ch[3].InputSignal = "Gate";
  // One gate pulse over the middle of the record.
  for (int32_t i = 0; i < m.WavePoints; ++i)
    m.ChWave(3)[i] = i > m.WavePoints / 10 && i < m.WavePoints - m.WavePoints / 10 ? 5.0f : 0.0f;
  analyse();
  const std::vector<std::string> f = fields(testResultsLine(m, s));
  ASSERT_EQ(f.size(), 25u);
  ASSERT_GT(m.ChResult[0][core::kDuty].TotalCount, 20);
  EXPECT_EQ(f[1], core::generalText(m.ChResult[0][core::kDuty].MinValue));  // channel 1 is measured
  for (int ch = 1; ch < core::kChannels; ++ch)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(f[static_cast<size_t>(1 + 6 * ch + j)], "0") << ch;
}

}  // namespace
}  // namespace pm::results
