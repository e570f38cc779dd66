// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/comparator_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pm::comparator {
namespace {

namespace fs = std::filesystem;

// Comparator files are written as raw bytes into a fresh temporary directory, read by
// ReadComparatorFile into a model, and the limits found there afterwards are compared channel by
// channel. The model is built once per process and never deleted, so limits stored by one test are
// still there when the next one starts. For that reason reset() has to run before a read: it puts
// known limits into the model and copies them to earlier, which expectUnchanged() takes as its
// reference when a file is refused or holds no limits.
core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

class ComparatorFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir can take
    // the path only after the call.
    std::string tmpl = (fs::path(::testing::TempDir()) / "comparator.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    reset();
  }
  void TearDown() override { fs::remove_all(dir); }

  void reset() {
    // Clears all slots first, so channels without a preset below start with limits of 0, which the
    // tests expect of untouched limits in channels 2 and 4.
    m.ChResult = {};
    // Limits left by an earlier file, and results of an analysis the reading must not touch.
    setChannel(0, 10, 20, 30, 40, 50, 60);
    setChannel(2, 1, 2, 3, 4, 5, 6);
    m.ChResult[0][core::kAmplitude].TotalCount = 150;
    m.ChResult[0][core::kAmplitude].CountGo = true;
    m.ChResult[0][core::kDuty].NgCount = 3;
    // The copy has to come last, because it must contain the presets set above.
    earlier = m.ChResult;
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before the path is returned. Binary mode keeps \r and \n as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  // ch counts from 0 while the files number channels from 1, so channel 1 of a file is slot 0
  // here. Count and amplitude limits share the amplitude entry; the duty limits lie in their own.
  void setChannel(int ch, int32_t cl, int32_t cu, float al, float au, float dl, float du) {
    m.ChResult[ch][core::kAmplitude].CountLowerLimit = cl;
    m.ChResult[ch][core::kAmplitude].CountUpperLimit = cu;
    m.ChResult[ch][core::kAmplitude].LowerLimit = al;
    m.ChResult[ch][core::kAmplitude].UpperLimit = au;
    m.ChResult[ch][core::kDuty].LowerLimit = dl;
    m.ChResult[ch][core::kDuty].UpperLimit = du;
  }

  // Every limit of the six slots as it was before the read.
  void expectUnchanged() {
    for (int ch = 0; ch < 6; ++ch) {
      const auto& a = earlier[ch][core::kAmplitude];
      const auto& d = earlier[ch][core::kDuty];
      expectChannel(ch, a.CountLowerLimit, a.CountUpperLimit, a.LowerLimit, a.UpperLimit,
                    d.LowerLimit, d.UpperLimit);
    }
  }

  // Floats are compared exactly, which works because the limits used in these tests are whole
  // numbers that a float holds without rounding.
  void expectChannel(int ch, int32_t cl, int32_t cu, float al, float au, float dl, float du) {
    const auto& a = m.ChResult[ch][core::kAmplitude];
    const auto& d = m.ChResult[ch][core::kDuty];
    EXPECT_EQ(a.CountLowerLimit, cl) << "ch " << ch;
    EXPECT_EQ(a.CountUpperLimit, cu) << "ch " << ch;
    EXPECT_EQ(a.LowerLimit, al) << "ch " << ch;
    EXPECT_EQ(a.UpperLimit, au) << "ch " << ch;
    EXPECT_EQ(d.LowerLimit, dl) << "ch " << ch;
    EXPECT_EQ(d.UpperLimit, du) << "ch " << ch;
  }

  core::Model& m = sharedModel();
  ResultTable earlier{};
  fs::path dir;
};

TEST_F(ComparatorFileTest, CommentThenLimitsOfChannelOne) {
  const std::string path = write("LotA.txt",
                                 "%Ch,Count LL,Count UL,Amp LL,Amp UL,Duty LL,Duty UL\r\n"
                                 "1,100,200,500,1500,40,60\r\n");
  const ComparatorResult r = ReadComparatorFile(path, m);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status, ComparatorStatus::Read);
  EXPECT_EQ(r.message, "");
  expectChannel(0, 100, 200, 500, 1500, 40, 60);
  expectChannel(2, 1, 2, 3, 4, 5, 6);
  // Nothing but limits is written.
  EXPECT_EQ(m.ChResult[0][core::kAmplitude].TotalCount, 150);
  EXPECT_TRUE(m.ChResult[0][core::kAmplitude].CountGo);
  EXPECT_EQ(m.ChResult[0][core::kDuty].NgCount, 3);
}

TEST_F(ComparatorFileTest, PartialLinesAndTheLastValueWins) {
  // Empty fields leave a limit as it was. The lines for 0 and 7 name no slot, but they carry no
  // value either, so they are passed over and do not refuse the file.
  const std::string path = write("lots.csv",
                                 "2,5,9\r\n"
                                 "3,,,10\r\n"
                                 "2,,8,,,,33\r\n"
                                 "0\r\n"
                                 "7,,,\r\n"
                                 "2,1.5,2.5\r\n");
  EXPECT_TRUE(ReadComparatorFile(path, m).ok());
  // Channel 2 gets 5 and 9, then 8 as upper count and 33 as upper duty limit. The last line
  // replaces both counts: 1.5 and 2.5 each round to the even 2, and 33 stays.
  expectChannel(1, 2, 2, 0, 0, 0, 33);
  expectChannel(2, 1, 2, 10, 4, 5, 6);
  expectChannel(0, 10, 20, 30, 40, 50, 60);
}

TEST_F(ComparatorFileTest, OnlyCommentsAndEmptyLinesChangeNothing) {
  const std::string path = write("empty.txt", "%only a comment\r\n\r\n%another\r\n\r\n");
  const ComparatorResult r = ReadComparatorFile(path, m);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.message, "");
  expectUnchanged();
  // A file of zero length counts as read, not as missing.
  EXPECT_TRUE(ReadComparatorFile(write("zero.txt", ""), m).ok());
  expectUnchanged();
}

// A faulty line anywhere refuses the whole file: the limits of its good lines are not applied
// either, so a half-read file never looks like a complete one.
TEST_F(ComparatorFileTest, DamagedFileKeepsTheEarlierLimits) {
  struct Case {
    const char* name;
    const char* text;
    int32_t line;
  } cases[] = {
      {"bad_number", "%limits\r\n1,100,200,500,1500,40,60\r\n3,7,x\r\n4,1,2\r\n", 3},
      {"channel_zero", "1,100,200\r\n0,5\r\n", 2},
      {"spaces", "1,100,200\r\n   \r\n", 2},
      {"channel_seven", "2,1,2\r\n7,,,10", 2},
      {"last_line_no_end", "1,100,200\r\n2,3,4,5,6,7,8\r\n5,1e40", 3},
      {"wave_file", "Model,DS-5354\r\nFile Version,1\r\n", 1},
  };
  // There is no reset between the cases, since a refused file must leave the model as it was;
  // limits leaked by one case would also fail the later ones.
  for (const Case& c : cases) {
    const std::string path = write(c.name, c.text);
    const ComparatorResult r = ReadComparatorFile(path, m);
    EXPECT_EQ(r.status, ComparatorStatus::IllegalCharacter) << c.name;
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.message, "Illegal Character.") << c.name;
    EXPECT_EQ(r.title, path) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name;
    expectUnchanged();
  }
}

TEST_F(ComparatorFileTest, EveryLineEndReadsTheSame) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"crlf", "%c\r\n1,100,200\r\n\r\n2,,,7,8\r\n"},
      {"lf", "%c\n1,100,200\n\n2,,,7,8\n"},
      {"cr", "%c\r1,100,200\r\r2,,,7,8\r"},
      {"no_final_end", "%c\r\n1,100,200\r\n\r\n2,,,7,8"},
      {"mixed", "%c\r1,100,200\n\r\n2,,,7,8\r\n"},
  };
  for (const Case& c : cases) {
    // A case that reads well leaves its limits in the model. Without the reset, a later case that
    // stored nothing would still pass on the values of the one before.
    reset();
    const ComparatorResult r = ReadComparatorFile(write(c.name, c.text), m);
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.message << " line " << r.line;
    // The line names the two counts alone, so the amplitude and duty presets 30 to 60 must
    // survive.
    expectChannel(0, 100, 200, 30, 40, 50, 60);
    expectChannel(1, 0, 0, 7, 8, 0, 0);
  }
}

TEST_F(ComparatorFileTest, ShiftJisCommentsAreComments) {
  // "%チャンネル,下限" in Shift_JIS, then a limit line.
  const std::string path = write("sjis.txt",
                                 "%\x83\x60\x83\x83\x83\x93\x83\x6C\x83\x8B,\x89\xBA\x8C\xC0\r\n"
                                 "4,11,22\r\n");
  EXPECT_TRUE(ReadComparatorFile(path, m).ok());
  expectChannel(3, 11, 22, 0, 0, 0, 0);
}

TEST_F(ComparatorFileTest, LongCommentIsSkippedLongLimitLineIsRefused) {
  // About three million digits, far beyond the length of a sensible limit line. The same text is
  // used once behind a % and once as a limit.
  const std::string longText(3 << 20, '7');
  EXPECT_TRUE(ReadComparatorFile(write("long_comment.txt", "%" + longText + "\r\n1,5,6"), m).ok());
  expectChannel(0, 5, 6, 30, 40, 50, 60);

  reset();
  const ComparatorResult r = ReadComparatorFile(write("long_line.txt", "1,5,6\r\n2," + longText), m);
  EXPECT_EQ(r.status, ComparatorStatus::IllegalCharacter);
  EXPECT_EQ(r.line, 2);
  expectUnchanged();
}

TEST_F(ComparatorFileTest, PathThatIsNoReadableFile) {
  const std::string fifo = (dir / "fifo").string();
  // Nobody opens the other end of this pipe, so an ordinary blocking open for reading would hang
  // the test; the reader has to turn it down without waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {(dir / "missing.txt").string(), dir.string(), fifo,
                                  std::string()}) {
    const ComparatorResult r = ReadComparatorFile(path, m);
    EXPECT_EQ(r.status, ComparatorStatus::NoFile) << path;
    EXPECT_EQ(r.message, "No File.") << path;
    EXPECT_EQ(r.title, path);
    expectUnchanged();
  }
}

}  // namespace
}  // namespace pm::comparator
