// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced whole or not at all: the target changes only at the rename, whatever lies
// beside it is neither followed nor written through, and a failure says why and leaves nothing.
#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/file_bytes.h"

namespace pm::core {
namespace {

namespace fs = std::filesystem;

using pm::testing::readBytes;

// Each test writes through WriteFileAtomically, or through AtomicFile in single steps of open,
// write and commit, inside a directory of its own. Because nothing else uses that directory, the
// list from entries() shows whether a temporary was left behind. The names of temporaries carry
// the process id and a serial number, and the last test checks how temporaryWriter reads the id
// back from such a name.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm_atomic_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "target.csv").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sorted because a directory is listed in no fixed order, while the tests compare whole lists.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(AtomicFileTest, TargetChangesOnlyAtCommitAndKeepsItsPermissions) {
  std::string why;
  ASSERT_TRUE(WriteFileAtomically(path_, "old", why)) << why;
  // A rename puts a new file in place of the old one, so mode 0640 survives only if it is carried
  // over to the temporary.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  AtomicFile f;
  ASSERT_TRUE(f.open(path_)) << f.reason();
  // rfind with position 0 matches at the start of the string alone, so this checks the prefix:
  // target path, ".tmp", process id and a dash. The serial follows it.
  EXPECT_EQ(f.temporaryPath().rfind(path_ + ".tmp" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_EQ(temporaryWriter(fs::path(f.temporaryPath()).filename().string()), ::getpid());
  ASSERT_TRUE(f.write("new contents"));
  EXPECT_EQ(readBytes(path_), "old");
  ASSERT_TRUE(f.commit()) << f.reason();
  EXPECT_EQ(readBytes(path_), "new contents");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), std::vector<std::string>{"target.csv"});
}

TEST_F(AtomicFileTest, CancelledOrAbandonedFileLeavesTheTargetAndNoTemporary) {
  std::string why;
  ASSERT_TRUE(WriteFileAtomically(path_, "old", why));
  {
    // Goes out of scope after a write without commit, so its destructor has to remove the
    // temporary.
    AtomicFile f;
    ASSERT_TRUE(f.open(path_));
    ASSERT_TRUE(f.write("half"));
  }  // not committed
  AtomicFile g;
  ASSERT_TRUE(g.open(path_));
  g.cancel();
  // A commit after cancel must report failure and must not touch the target.
  EXPECT_FALSE(g.commit());
  EXPECT_EQ(readBytes(path_), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"target.csv"});
}

// A link lying under the first temporary name (another writer's file, or a trap) is passed by:
// its target is not written, and the link stays.
TEST_F(AtomicFileTest, SomethingUnderATemporaryNameIsNeitherFollowedNorReplaced) {
  const fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "kept"; }
  AtomicFile probe;
  ASSERT_TRUE(probe.open(path_));
  // Copied before cancel, while the temporary still exists under this name.
  const std::string next = probe.temporaryPath();
  probe.cancel();
  // The serial advances with every temporary; trap the next few names.
  const std::string stem = next.substr(0, next.rfind('-') + 1);
  const unsigned serial = static_cast<unsigned>(std::stoul(next.substr(next.rfind('-') + 1)));
  // With serial 7 in the probe's name the links get 8, 9 and 10, so the write below meets a taken
  // name first and has to move on to a free one.
  for (unsigned i = 1; i <= 3; ++i) fs::create_symlink(victim, stem + std::to_string(serial + i));
  std::string why;
  ASSERT_TRUE(WriteFileAtomically(path_, "data", why)) << why;
  EXPECT_EQ(readBytes(path_), "data");
  EXPECT_EQ(readBytes(victim), "kept");
  for (unsigned i = 1; i <= 3; ++i) EXPECT_TRUE(fs::is_symlink(stem + std::to_string(serial + i)));
}

TEST_F(AtomicFileTest, FailuresNameTheStepAndTheSystemsReason) {
  std::string why;
  EXPECT_FALSE(WriteFileAtomically((dir_ / "missing" / "x").string(), "x", why));
  EXPECT_EQ(why, "cannot create a file in " + (dir_ / "missing").string() +
                     ": No such file or directory");
  // The parent exists here, so creating and writing the temporary works and the failure comes at
  // the rename: a file cannot replace a directory. The temporary must then be removed.
  fs::create_directories(dir_ / "folder" / "inside");
  EXPECT_FALSE(WriteFileAtomically((dir_ / "folder").string(), "x", why));
  EXPECT_EQ(why, "renaming failed: Is a directory");
  EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
  EXPECT_EQ(reasonSentence("writing failed: No space left on device"),
            "Writing failed: No space left on device.");
  // A sentence that already has its capital and full stop is left as it is, and an empty reason
  // does not turn into a lone full stop.
  EXPECT_EQ(reasonSentence("Done."), "Done.");
  EXPECT_EQ(reasonSentence(""), "");
}

TEST(TemporaryWriter, TellsOurTemporariesFromOtherNames) {
  const struct {
    const char* name;
    pid_t pid;  // 0: not one of ours
  } cases[] = {
      {"Resume340.txt.tmp4711-0", 4711},
      {"Sample1_Detail.csv.tmp12-345", 12},
      {"a.tmp1-2", 1},
      {".tmp4711-0", 0},              // no target
      {"Resume340.txt.tmp-0", 0},     // no process id
      {"Resume340.txt.tmp4711-", 0},  // no serial
      {"Resume340.txt.tmp4711", 0},
      {"Resume340.txt.tmp47a1-0", 0},
      {"Resume340.txt.tmp0-0", 0},
      {"Resume340.txt.tmp99999999999999999999-0", 0},
      {"Resume340.txt.tmp4711-0x", 0},
      {"Sample1.csv.XXXXXX", 0},
      {"Resume340.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // nullopt is mapped to 0, the table's mark for a foreign name. That includes a process id with
    // too many digits for pid_t and a serial followed by other characters.
    const std::optional<pid_t> pid = temporaryWriter(c.name);
    EXPECT_EQ(pid.value_or(0), c.pid);
  }
}

}  // namespace
}  // namespace pm::core
