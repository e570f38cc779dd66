// SPDX-License-Identifier: GPL-3.0-or-later
// The three programs as a user starts them over SSH: no display, no Qt platform chosen.
// --help and --version answer, bad usage says why and exits with 2, before any window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/version.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // the exit status; -1 for a program ended by a signal (a crash)
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs program with args, without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, with the data
// folder under home.
ProgramRun run(const std::string& program, const std::vector<std::string>& args, const fs::path& home) {
  const fs::path errFile = home / "stderr.txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PULSEMETER_DATA "
                    "XDG_DATA_HOME=" + quote(home.string()) + " " + quote(program);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>" + quote(errFile.string()) + " </dev/null";
  ProgramRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(errFile);
  return r;
}

class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("pm_programs_" + std::to_string(::getpid()));
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};

const std::vector<std::string> kPrograms = {PM_PULSEMETER_PATH, PM_CLI_PATH, PM_DSO_SIM_PATH};

TEST_F(ProgramsTest, VersionAndHelpWithoutADisplay) {
  for (const std::string& program : kPrograms) {
    const ProgramRun v = run(program, {"--version"}, home_);
    EXPECT_EQ(v.status, 0) << program << "\n" << v.err;
    EXPECT_EQ(v.out, std::string(pm::core::kProgramNameVersion) + "\n") << program;
    const ProgramRun h = run(program, {"--help"}, home_);
    EXPECT_EQ(h.status, 0) << program << "\n" << h.err;
    EXPECT_NE(h.out.find("--version"), std::string::npos) << program << "\n" << h.out;
  }
  EXPECT_EQ(std::string(pm::core::kProgramNameVersion),
            "pulsemeter " + std::string(pm::core::kProgramVersion));
  const ProgramRun h = run(PM_PULSEMETER_PATH, {"-h"}, home_);
  EXPECT_EQ(h.status, 0);
  for (const char* o : {"--data-folder", "--resume-address", "--demo-acquire", "--screenshot"})
    EXPECT_NE(h.out.find(o), std::string::npos) << o << "\n" << h.out;
  EXPECT_FALSE(fs::exists(home_ / "Ostrevan"));  // nothing written for a question
}

TEST_F(ProgramsTest, BadUsageOfTheWindowProgramExitsWithTwoBeforeAnyWindow) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "bogus"},
      {{"missing.csv"}, "\"missing.csv\" is not a wave file: no such file"},
      {{"/"}, "not a regular file"},
      {{"a.csv", "b.csv"}, "unexpected argument \"b.csv\""},
      {{"--data-folder"}, "data-folder"},
      {{"--data-folder", ""}, "data-folder"},
      {{"--resume-address"}, "resume-address"},
      {{"--resume-address", ""}, "is not an IPv4 address or a host name"},
      {{"--resume-address", "1.2.3.256"}, "\"1.2.3.256\" is not an IPv4 address or a host name"},
      {{"--resume-address", "192.168.1"}, "is not an IPv4 address or a host name"},
      {{"--resume-address", "dso,lab"}, "is not an IPv4 address or a host name"},
      {{"--resume-address", "dso\r\nIP,10.0.0.1"}, "is not an IPv4 address or a host name"},
      {{"--resume-address", "dso lab"}, "is not an IPv4 address or a host name"},
      {{"--resume-address", "-x"}, "is not an IPv4 address or a host name"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(PM_PULSEMETER_PATH, c.args, home_);
    EXPECT_EQ(r.status, 2) << c.args.back() << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("pulsemeter: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(home_ / "Ostrevan"));  // no resume file seeded
}

// A wave file named on the command line is read, drawn and analysed at start as "Input from
// File" does; --screenshot then stores the three windows, the statistics among them.
TEST_F(ProgramsTest, AWaveFileArgumentIsReviewedAtStart) {
  const fs::path shots = home_ / "shots";
  fs::create_directories(shots);
  const fs::path data = home_ / "data";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u PULSEMETER_DATA QT_QPA_PLATFORM=offscreen " +
                    quote(PM_PULSEMETER_PATH) + " --data-folder " + quote(data.string()) +
                    " --screenshot " + quote(shots.string()) + " " +
                    quote(std::string(PM_TEST_DATA_DIR) + "/../../examples/encoder_2ch.csv") +
                    " >/dev/null 2>&1 </dev/null";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  for (const char* png : {"main_window.png", "waveform_all.png", "statistics.png"})
    EXPECT_GT(fs::file_size(shots / png), 1000u) << png;
  // The results file got the file's line: two header lines and one data line.
  std::ifstream results(data / "OutputData" / "ResultData.csv");
  int lines = 0;
  for (std::string l; std::getline(results, l);) ++lines;
  EXPECT_EQ(lines, 3);
}

}  // namespace
