// SPDX-License-Identifier: GPL-3.0-or-later
// Failing writes of the test-results file and the detail-data file: a full disk (file-size
// limit) or a read-only folder is reported, and nothing written before is lost or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <string>

#include "support/file_bytes.h"
#include "results/log_detail.h"
#include "results/test_results.h"
#include "support/child_process.h"

namespace pm::results {
namespace {

namespace fs = std::filesystem;
using pm::testing::kChildSetupFailed;
using pm::testing::runInChild;

using pm::testing::readBytes;

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

class FailingWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm_failing_writes_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The folder and everything in it are the super-user's, readable by all: an ordinary
    // account can read but not write there.
    ::chmod(dir.c_str(), 0755);
    results = (dir / "ResultData.csv").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // One test-results line with the sample index i, appended in this process.
  void append(int i) {
    s.SampleIndex = std::to_string(i);
    ASSERT_TRUE(SaveTestResults(results, m, s).ok) << i;
  }
  // The same in a child whose write must fail; returns the child's report.
  std::string appendFailing(int i, bool asOrdinaryAccount, rlim_t limit) {
    s.SampleIndex = std::to_string(i);
    auto [code, status] = runInChild([&](int fd) {
      if (asOrdinaryAccount ? !pm::testing::actAsOrdinaryAccount()
                            : !pm::testing::limitFileSize(limit))
        return kChildSetupFailed;
      const SaveOutcome o = SaveTestResults(results, m, s);
      pm::testing::tell(fd, o.status);
      return o.ok ? 1 : 0;
    });
    if (code == kChildSetupFailed) return "<setup>";
    return code == 0 ? status : "<reported as success: " + status + ">";
  }

  fs::path dir;
  std::string results;
  core::Model& m = sharedModel();
  core::Settings s;
};

// Hundreds of appends, with failed ones among them (a full disk that takes no byte more, one
// that takes part of the line, an account without the right to write): every earlier byte stays
// as it was, no partial line is left, and appending goes on after each failure.
TEST_F(FailingWrites, TestResultsFileIsOnlyEverAppendedTo) {
  append(0);
  std::string before = readBytes(results);
  size_t lines = 3;
  for (int i = 1; i <= 400; ++i) {
    if (i % 100 == 50) {
      const rlim_t size = before.size();
      for (const auto& [ordinary, limit] :
           {std::pair{false, size}, std::pair{false, size + 7}, std::pair{true, rlim_t{0}}}) {
        SCOPED_TRACE(::testing::Message() << "append " << i << (ordinary ? " as nobody" : "")
                                          << " limit " << limit);
        const std::string status = appendFailing(i, ordinary, limit);
        if (status == "<setup>") continue;  // no ordinary account here
        // The design's text, then the system's reason.
        EXPECT_EQ(status, std::string(kTestResultsFailed) +
                              (ordinary ? " Cannot open the file: Permission denied."
                                        : " Writing failed: File too large."));
        ASSERT_EQ(readBytes(results), before);
      }
    }
    append(i);
    const std::string now = readBytes(results);
    ASSERT_EQ(now.compare(0, before.size(), before), 0) << "earlier bytes changed at " << i;
    ASSERT_EQ(now.substr(before.size(), 7 + std::to_string(i).size()),
              "Sample" + std::to_string(i) + ",");
    ASSERT_EQ(now.substr(now.size() - 2), "\r\n");
    before = now;
    ++lines;
  }
  size_t crlf = 0;
  for (size_t p = 0; (p = before.find("\r\n", p)) != std::string::npos; p += 2) ++crlf;
  EXPECT_EQ(crlf, lines);
}

// A results file that cannot be opened for appending (read-only for the writer) fails without
// a byte written; one that is missing in a read-only folder fails without a file made.
TEST_F(FailingWrites, TestResultsInAReadOnlyPlaceFail) {
  const std::string missing = appendFailing(1, true, 0);
  if (missing == "<setup>") GTEST_SKIP() << "cannot act as an ordinary account here";
  EXPECT_EQ(missing, std::string(kTestResultsFailed) + " Cannot open the file: Permission denied.");
  EXPECT_FALSE(fs::exists(results));
}

std::unique_ptr<Grid> detailGrid(const std::string& mark, int32_t rows) {
  auto g = std::make_unique<Grid>(rows, 5, 1, 1);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < 5; ++c) g->setText(r, c, mark + std::to_string(r * 5 + c));
  return g;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The detail file is replaced whole or not at all: a write stopped part way, or a folder the
// writer may not write into, keeps the previous file byte for byte and leaves no temporary.
TEST_F(FailingWrites, DetailDataFailureKeepsThePreviousFile) {
  const std::string path = (dir / "Sample1_Detail_3.csv").string();
  ASSERT_TRUE(SaveDetailData(path, *detailGrid("old", 50)));
  const std::string before = readBytes(path);
  const auto next = detailGrid("new", 5000);
  for (const bool ordinary : {false, true}) {
    SCOPED_TRACE(ordinary ? "read-only folder" : "full disk");
    auto [code, said] = runInChild([&](int fd) {
      if (ordinary ? !pm::testing::actAsOrdinaryAccount() : !pm::testing::limitFileSize(4096))
        return kChildSetupFailed;
      std::string why;
      const bool saved = SaveDetailData(path, *next, &why);
      pm::testing::tell(fd, why);
      return saved ? 1 : 0;
    });
    if (code == kChildSetupFailed) continue;
    EXPECT_EQ(code, 0) << "a failed save was reported as success";
    // The system's reason, and the step it stopped at.
    EXPECT_EQ(said, ordinary ? "cannot create a file in " + dir.string() + ": Permission denied"
                             : std::string("writing failed: File too large"));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"Sample1_Detail_3.csv"});
  }
  ASSERT_TRUE(SaveDetailData(path, *next));
  EXPECT_GT(readBytes(path).size(), 4096u);
}

}  // namespace
}  // namespace pm::results
