// SPDX-License-Identifier: GPL-3.0-or-later
// "Input from File" on files that are read leniently: the window's status text ends with what
// was read that way, after the command's own last status.
#include "shell/input_from_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pm::shell {
namespace {

namespace fs = std::filesystem;

struct RecordingView : FileInputView {
  std::vector<std::string> texts;
  void status(const std::string& t) override { texts.push_back(t); }
};

class InputFromFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pm_input_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A square wave of period 20 on channel 1, `rows` rows of a file whose Points line says
  // `points`; row `textRow` holds "1.5V" on channel 2 when it is not -1.
  std::string wave(int rows, int points, int textRow) {
    std::string s = "ModelName,DS-5354\r\nDelta (second), 1E-06 \r\n";
    for (int c = 1; c <= 4; ++c) s += "CH" + std::to_string(c) + " Volt/div, 1 \r\n";
    s += "Points , " + std::to_string(points) + " \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n";
    for (int i = 0; i < rows; ++i)
      s += std::string(i % 20 < 10 ? " 0 ," : " 2 ,") + (i == textRow ? "1.5V" : " 0 ") +
           ", 0 , 0 \r\n";
    const fs::path p = dir_ / "w.csv";
    std::ofstream(p, std::ios::binary) << s;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(InputFromFileTest, StatusTextEndsWithTheWarnings) {
  struct Case {
    const char* name;
    int rows, points, textRow;
    bool resultsFile;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"short file", 995, 1000, -1, false, {"the file ends after 995 of 1000 data rows"}},
      {"text after a number, results saved", 1000, 1000, 7, true,
       {"1 value on line 16 has text after its number (the number is read)"}},
      {"both", 500, 1000, 3, false,
       {"1 value on line 12 has text after its number (the number is read)",
        "the file ends after 500 of 1000 data rows"}},
      {"none", 1000, 1000, -1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = std::make_unique<core::Model>();
    core::Settings s;
    MainState state;
    RecordingView view;
    const std::string results = c.resultsFile ? (dir_ / "results.csv").string() : "";
    const FileInputResult r =
        InputFromFile(*model, s, state, wave(c.rows, c.points, c.textRow), results, view);
    ASSERT_TRUE(r.readError.empty()) << r.readError;
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(model->WavePoints, c.rows);
    ASSERT_GE(view.texts.size(), 2u);
    if (c.warnings.empty()) {
      EXPECT_EQ(view.texts.back().find("data rows"), std::string::npos) << view.texts.back();
      continue;
    }
    // The status before the warnings stays readable in front of them.
    const std::string& before = view.texts[view.texts.size() - 2];
    EXPECT_EQ(view.texts.back(), before + " " + warningsText(c.warnings));
    if (c.resultsFile) {
      EXPECT_TRUE(r.saved);
      EXPECT_EQ(before, r.saveStatus);
    }
  }
  EXPECT_EQ(warningsText({"the file ends after 9 of 10 data rows", "2 values on line 4 are "
                          "not numbers (read as 0 V)"}),
            "The file ends after 9 of 10 data rows; 2 values on line 4 are not numbers (read as "
            "0 V).");
  EXPECT_EQ(warningsText({}), "");
}

}  // namespace
}  // namespace pm::shell
