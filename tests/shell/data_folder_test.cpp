#include "shell/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace pm::shell
