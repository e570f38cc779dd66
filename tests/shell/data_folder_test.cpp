// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data_folder.h"

#include "support/child_process.h"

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

// A folder that cannot be made is reported, and nothing goes to the current directory instead.
TEST_F(PrepareDataFolderTest, FolderThatCannotBeMadeIsReportedAndNothingLandsElsewhere) {
  std::ofstream(root / "plain-file") << "x";
  fs::create_directory(root / "cwd");
  fs::current_path(root / "cwd");
  const fs::path wanted = root / "plain-file" / "Ostrevan";
  std::string error;
  const std::string dataFolder = PrepareDataFolder(wanted.string(), error);
  EXPECT_EQ(dataFolder, wanted.string());
  EXPECT_EQ(error.rfind("The data folder " + wanted.string() + " cannot be created: ", 0), 0u)
      << error;
  EXPECT_TRUE(fs::is_empty(root / "cwd"));
  EXPECT_EQ(fs::current_path(), root / "cwd");

  // A file where a subfolder belongs.
  const fs::path folder = root / "data";
  fs::create_directories(folder);
  std::ofstream(folder / "OutputData") << "x";
  EXPECT_EQ(PrepareDataFolder(folder.string(), error), folder.string());
  EXPECT_NE(error.find((folder / "OutputData").string() + " cannot be created"), std::string::npos)
      << error;
  fs::remove(folder / "OutputData");
  EXPECT_EQ(PrepareDataFolder(folder.string(), error), folder.string());
  EXPECT_EQ(error, "");
}

// A folder the account may not write to (the super-user may: the check runs as nobody).
TEST_F(PrepareDataFolderTest, FolderThatCannotBeWrittenIsReported) {
  const fs::path folder = root / "ro";
  for (const char* sub : {"OutputData", "Parameter", "Debug"}) fs::create_directories(folder / sub);
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                            fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(folder, readOnly);
  const auto [code, text] = pm::testing::runInChild([&](int fd) {
    if (!pm::testing::actAsOrdinaryAccount()) return pm::testing::kChildSetupFailed;
    std::string error;
    PrepareDataFolder(folder.string(), error);
    pm::testing::tell(fd, error);
    return 0;
  });
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(text, "The folder " + (folder / "").string() + " cannot be written: Permission denied.");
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
