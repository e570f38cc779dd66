// SPDX-License-Identifier: GPL-3.0-or-later
// Failing writes of the wave file and the sample table: a full disk (file-size limit) or a
// folder the writer may not write into is reported with the system's reason, and nothing
// written before is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "sources/wave_file.h"
#include "support/child_process.h"
#include "support/file_bytes.h"

namespace pm::sources {
namespace {

namespace fs = std::filesystem;
using pm::testing::kChildSetupFailed;

using pm::testing::readBytes;

class WaveFileFailingWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm_wave_fail_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ::chmod(dir.c_str(), 0755);  // the super-user's: an ordinary account cannot write here
    for (int c = 0; c < 4; ++c) {
      data[c].resize(kPoints);
      for (int i = 0; i < kPoints; ++i) data[c][i] = 0.001f * static_cast<float>(i % 997) + c;
      ch[c] = data[c].data();
    }
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs write(reason) in a child under a file-size limit (full disk) or as an ordinary account
  // (read-only folder); its result, or kChildSetupFailed. The reason it gave goes to said.
  template <class Write>
  int failing(bool ordinary, rlim_t limit, Write write, std::string* said = nullptr) {
    auto [code, text] = pm::testing::runInChild([&](int fd) {
      if (ordinary ? !pm::testing::actAsOrdinaryAccount() : !pm::testing::limitFileSize(limit))
        return kChildSetupFailed;
      std::string why;
      const int r = write(&why);
      pm::testing::tell(fd, why);
      return r == 0 ? 0 : 1;
    });
    if (said) *said = text;
    return code;
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static constexpr int kPoints = 20000;
  fs::path dir;
  std::vector<float> data[4];
  const float* ch[4] = {};
};

// Each failing append of the sample table returns -1 and leaves the file exactly as it was:
// the tables appended before stay, and no part of the failed table remains to be mistaken for
// a complete one. Appending works again afterwards.
TEST_F(WaveFileFailingWrite, SampleTableAppendFailureKeepsEarlierTablesAndNoPartOfItself) {
  const std::string path = (dir / "Sample1_Wave_1.csv").string();
  const std::array<bool, 4> on{};
  ASSERT_EQ(AppendWaveCsv(path, ch, 100, on), 0);
  ASSERT_EQ(AppendWaveCsv(path, ch, 50, {false, true, false, false}), 0);
  const std::string before = readBytes(path);
  for (const auto& [ordinary, limit] :
       {std::pair{false, rlim_t{before.size()}}, std::pair{false, rlim_t{before.size() + 30}},
        std::pair{false, rlim_t{before.size() + 100000}}, std::pair{true, rlim_t{0}}}) {
    SCOPED_TRACE(::testing::Message() << (ordinary ? "read-only" : "limit ") << limit);
    std::string why;
    const int r = failing(
        ordinary, limit, [&](std::string* w) { return AppendWaveCsv(path, ch, kPoints, on, w); },
        &why);
    if (r == kChildSetupFailed) continue;
    EXPECT_EQ(r, 1) << "a failed append was reported as success";
    EXPECT_EQ(why, ordinary ? "cannot open the file: Permission denied"
                            : "writing failed: File too large");
    EXPECT_EQ(readBytes(path), before);
  }
  ASSERT_EQ(AppendWaveCsv(path, ch, 1, on), 0);
  EXPECT_EQ(readBytes(path).compare(0, before.size(), before), 0);
}

// The wave file is replaced whole or not at all, also where the folder is read-only or the
// disk fills part way: the previous file stays byte for byte and no temporary is left.
TEST_F(WaveFileFailingWrite, WaveFileFailureKeepsThePreviousFile) {
  core::WaveSetup s;
  s.ChannelCount = 4;
  s.Points = kPoints;
  s.TimePerDiv = 1e-3f;
  s.Delta = 1e-3f * 10 / kPoints;
  const std::string path = (dir / "Sample1.csv").string();
  s.Points = 10;
  ASSERT_EQ(WriteWaveFile(path, s, ch), 0);
  const std::string before = readBytes(path);
  s.Points = kPoints;
  for (const auto& [ordinary, limit] :
       {std::pair{false, rlim_t{0}}, std::pair{false, rlim_t{50000}}, std::pair{true, rlim_t{0}}}) {
    SCOPED_TRACE(::testing::Message() << (ordinary ? "read-only" : "limit ") << limit);
    std::string why;
    const int r =
        failing(ordinary, limit, [&](std::string* w) { return WriteWaveFile(path, s, ch, w); },
                &why);
    if (r == kChildSetupFailed) continue;
    EXPECT_EQ(r, 1) << "a failed write was reported as success";
    EXPECT_EQ(why, ordinary ? "cannot create a file in " + dir.string() + ": Permission denied"
                            : std::string("writing failed: File too large"));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"Sample1.csv"});
  }
}

}  // namespace
}  // namespace pm::sources
