#include "shell/data_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pm::shell {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the lifetime of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultDataFolder, XdgDataHomeElseHome) {
  EnvVar home("HOME", "/home/op");
  {
    EnvVar xdg("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(defaultDataFolder(), "/data/xdg/Ostrevan");
  }
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    EnvVar xdg("XDG_DATA_HOME", unusable);
    EXPECT_EQ(defaultDataFolder(), "/home/op/.local/share/Ostrevan")
        << (unusable ? unusable : "(unset)");
  }
}

TEST(ResultsFilePath, UnderOutputData) {
  EXPECT_EQ(resultsFilePath("/d/Ostrevan"), "/d/Ostrevan/OutputData/ResultData.csv");
}

// PrepareDataFolder changes the process's current directory; each test puts it back.
class PrepareDataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    char tmpl[] = "/tmp/pm_shell_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = fs::canonical(tmpl);
  }
  void TearDown() override {
    fs::current_path(saved);
    fs::remove_all(root);
  }
  fs::path saved, root;
};

TEST_F(PrepareDataFolderTest, FirstStartCreatesTheTreeAndEntersIt) {
  const fs::path folder = root / "share" / "Ostrevan";
  const std::string dataFolder = PrepareDataFolder(folder.string());
  EXPECT_EQ(dataFolder, folder.string());
  EXPECT_EQ(fs::current_path(), folder);
  for (const char* sub : {"OutputData", "Parameter", "Debug"})
    EXPECT_TRUE(fs::is_directory(folder / sub)) << sub;
  // A second start finds everything in place.
  EXPECT_EQ(PrepareDataFolder(folder.string()), folder.string());
}

TEST_F(PrepareDataFolderTest, FolderThatCannotBeMadeLeavesTheCurrentDirectory) {
  std::ofstream(root / "plain-file") << "x";
  fs::current_path(root);
  const std::string dataFolder = PrepareDataFolder((root / "plain-file" / "Ostrevan").string());
  EXPECT_EQ(dataFolder, root.string());
  EXPECT_TRUE(fs::is_directory(root / "OutputData"));  // the later steps still ran
  EXPECT_TRUE(fs::is_directory(root / "Debug"));
}

// A process id that no process has: a child that has ended and been reaped.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Temporaries of saves whose process has ended go; those of a running process, files of other
// names and things that are not regular files stay.
TEST_F(PrepareDataFolderTest, StaleTemporariesGoAndEverythingElseStays) {
  const std::string ended = std::to_string(endedProcess());
  const pid_t running = ::fork();  // a writer still at work
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::vector<std::string> stale = {"Resume340.txt.tmp" + ended + "-0",
                                          "Sample1_Detail.csv.tmp" + ended + "-17"};
  const std::vector<std::string> kept = {
      "Resume340.txt",
      "Resume340.txt.tmp" + std::to_string(running) + "-0",
      "Resume340.txt.tmp" + std::to_string(::getpid()) + "-3",
      "Resume340.txt.tmp1-0",  // init runs
      "Sample1_Detail.csv.Ab12Cd",
      "notes.tmp" + ended,
  };
  for (const auto& n : stale) std::ofstream(root / n) << "part";
  for (const auto& n : kept) std::ofstream(root / n) << "keep";
  fs::create_directory(root / ("Folder.csv.tmp" + ended + "-0"));
  fs::create_symlink(root / "Resume340.txt", root / ("Link.txt.tmp" + ended + "-0"));

  EXPECT_EQ(RemoveStaleTemporaries(root.string()), 2);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(root / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(root / n)) << n;
  EXPECT_TRUE(fs::is_directory(root / ("Folder.csv.tmp" + ended + "-0")));
  EXPECT_TRUE(fs::is_symlink(root / ("Link.txt.tmp" + ended + "-0")));
  EXPECT_EQ(RemoveStaleTemporaries((root / "missing").string()), 0);
}

}  // namespace
}  // namespace pm::shell
