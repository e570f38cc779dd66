// SPDX-License-Identifier: GPL-3.0-or-later
// Programs that create the test-results file at the same moment: every one of them succeeds, the
// file starts with its two header lines once, and every line arrives once and whole.
//
// Each race forks its writers, which wait at a gate (a pipe) and call SaveTestResults together
// when the gate opens. The test runs a few dozen races; PM_RESULTS_RACES=N runs N of each size
// (tools/race-results runs 500).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "core/text_codec.h"
#include "results/test_results.h"

namespace pm::results {
namespace {

namespace fs = std::filesystem;

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

using pm::testing::readBytes;

std::vector<std::string> linesOf(const std::string& bytes, bool& torn) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  torn = start != bytes.size();
  return lines;
}

int races(int dflt) {
  const char* n = std::getenv("PM_RESULTS_RACES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : dflt;
}

class ResultsRace : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm_results_race_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    sharedModel().ChResult = {};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One race of `writers` processes on a new file; failures are reported with the race number.
  void race(int number, int writers) {
    const fs::path path = dir_ / ("ResultData" + std::to_string(number) + ".csv");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0) {
        }
        core::Settings s;
        s.SampleNo = "W";
        s.SampleIndex = std::to_string(w);
        ::_exit(SaveTestResults(path.string(), sharedModel(), s).ok ? 0 : 1);
      }
      pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // opens the gate: every writer reads the end of the pipe at once
    int failed = 0;
    for (const pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "race " << number << ": writers that reported a failure";

    bool torn = false;
    const std::vector<std::string> lines = linesOf(readBytes(path), torn);
    EXPECT_FALSE(torn) << "race " << number << ": a line without its end";
    core::Settings s;
    ASSERT_GE(lines.size(), 2u) << "race " << number;
    EXPECT_EQ(lines[0], core::toShiftJis(testResultsHeader1(s))) << "race " << number;
    EXPECT_EQ(lines[1], core::toShiftJis(testResultsHeader2())) << "race " << number;
    std::map<std::string, int> seen;
    for (size_t i = 2; i < lines.size(); ++i) ++seen[lines[i]];
    for (int w = 0; w < writers; ++w) {
      s.SampleNo = "W";
      s.SampleIndex = std::to_string(w);
      EXPECT_EQ(seen[testResultsLine(sharedModel(), s)], 1)
          << "race " << number << ": the line of writer " << w;
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(writers) + 2) << "race " << number;
  }

  fs::path dir_;
};

TEST_P(ResultsRace, EveryWriterSucceedsAndEveryLineArrivesOnce) {
  const int writers = GetParam();
  const int n = races(writers == 2 ? 40 : 20);
  for (int i = 0; i < n && !HasFailure(); ++i) race(i, writers);
}

INSTANTIATE_TEST_SUITE_P(Writers, ResultsRace, ::testing::Values(2, 8),
                         [](const auto& p) { return std::to_string(p.param) + "Writers"; });

}  // namespace
}  // namespace pm::results
