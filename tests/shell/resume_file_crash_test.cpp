// SPDX-License-Identifier: GPL-3.0-or-later
// The resume file under a writer that is killed at random moments, and under a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/file_bytes.h"
#include "shell/data_folder.h"
#include "shell/resume_file.h"
#include "support/child_process.h"

namespace pm::shell {
namespace {

namespace fs = std::filesystem;

using pm::testing::readBytes;

// Records whose files differ in length and content; a long comment makes each write take long
// enough for a kill to land inside it.
ResumeRecord record(const std::string& name, size_t commentLines) {
  ResumeRecord r;
  r.SampleNo = name;
  r.Comment.clear();
  for (size_t i = 0; i < commentLines; ++i) r.Comment += name + " comment line " + std::to_string(i) + "\n";
  return r;
}

class ResumeFileCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pm_resume_crash_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Resume340.txt").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "Resume340.txt") out.push_back(e.path().filename().string());
    return out;
  }

  fs::path dir_;
  std::string path_;
};

// A child saves two records in turn, without end, and reports every finished save through a
// pipe; it is killed with SIGKILL right after its first or its second report, so the kill lands
// in or just before the save that follows. After every kill the file reads back whole as one of
// the records saved (never the one before the child, whose save was reported done), and the
// temporary that a killed save leaves is removed as stale, its process having ended.
TEST_F(ResumeFileCrash, KilledWriterLeavesTheOldOrTheNewFileWhole) {
  const ResumeRecord first = record("Old", 2000), a = record("NewA", 4000), b = record("B", 500);
  ASSERT_TRUE(SaveResumeParam(path_, first).ok);
  const std::set<std::string> saved = {resumeFileBytes(a), resumeFileBytes(b)};
  std::set<std::string> seen;
  constexpr int kKills = 300;
  for (int k = 0; k < kKills; ++k) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(report[0]);
      for (unsigned i = 0;; ++i) {
        SaveResumeParam(path_, i % 2 ? a : b);
        const char done = 'x';
        if (::write(report[1], &done, 1) != 1) ::_exit(1);
      }
    }
    ::close(report[1]);
    for (int r = 0; r < 1 + k % 2; ++r) {
      char done = 0;
      ASSERT_EQ(::read(report[0], &done, 1), 1) << "kill " << k << ": the writer ended early";
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(report[0]);
    const std::string bytes = readBytes(path_);
    ASSERT_TRUE(saved.count(bytes)) << "torn or old file after kill " << k << ", " << bytes.size()
                                    << " bytes";
    seen.insert(bytes);
    ResumeRecord back;
    ASSERT_TRUE(LoadResumeParam(path_, back).ok) << "kill " << k;
    // A killed writer may leave its temporary file; it never stands in for the real one, and
    // the next start removes it.
    RemoveStaleTemporaries(dir_.string());
    ASSERT_TRUE(temporaries().empty()) << "kill " << k;
  }
  // The kills landed after different saves: both versions were found afterwards.
  EXPECT_EQ(seen.size(), 2u);
}

// A full disk (the file-size limit stops the write part way): the previous settings stay, no
// temporary file is left, and the status says the save failed and the old file is kept.
TEST_F(ResumeFileCrash, FullDiskKeepsThePreviousSettingsAndSaysSo) {
  const ResumeRecord previous = record("Previous", 10);
  ASSERT_TRUE(SaveResumeParam(path_, previous).ok);
  const std::string before = readBytes(path_);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}}) {
    SCOPED_TRACE(limit);
    auto [code, status] = testing::runInChild([&](int fd) {
      if (!testing::limitFileSize(limit)) return testing::kChildSetupFailed;
      const ResumeResult res = SaveResumeParam(path_, record("Next", 2000));
      testing::tell(fd, res.status);
      return res.ok ? 1 : 0;
    });
    ASSERT_NE(code, testing::kChildSetupFailed);
    EXPECT_EQ(code, 0) << "a failed save was reported as success: " << status;
    EXPECT_EQ(status.rfind("Failed to save the settings to " + path_ + ": writing failed: ", 0),
              0u)
        << status;
    EXPECT_NE(status.find("The previous file is kept."), std::string::npos) << status;
    EXPECT_EQ(readBytes(path_), before);
    EXPECT_TRUE(temporaries().empty());
    ResumeRecord back;
    ASSERT_TRUE(LoadResumeParam(path_, back).ok);
    EXPECT_EQ(back.SampleNo, "Previous");
  }
}

}  // namespace
}  // namespace pm::shell
