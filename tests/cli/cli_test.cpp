// SPDX-License-Identifier: GPL-3.0-or-later
// Runs pulsemeter-cli as a user would and checks what it prints, writes and returns.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model.h"
#include "core/settings.h"
#include "core/version.h"
#include "shell/input_from_file.h"
#include "shell/main_state.h"
#include "sources/wave_file.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line program as a separate process through a shell and checks its exit status,
// its two output streams and the files it writes. Two fixtures each write one wave file before
// their first test, and the tests read it through wave(); what one run hands to the next lies only
// in files. The expected numbers follow from the sample arithmetic of those waves, except in one
// test that repeats the analysis in-process to get the exact doubles. JSON output goes through
// jsonLines(), whose result may be shorter than the output, so callers check its size before they
// index it.
struct CliRun {
  // Stays -1 when the command could not be started, so it can't be mistaken for the 0, 1 or 2 that
  // the tests expect.
  int status = -1;
  std::string out, err;
};

// Inside single quotes the shell takes every byte literally except the quote itself, which is
// written as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty string becomes '' and
// so still arrives as an argument, which the tests of empty file names need.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The data folder of the commands run here (their records of analyses go into it), never the
// user's own; removed when the tests end.
const fs::path& dataHome() {
  // Built on the first call and destroyed when the test process exits, so every run in between
  // shares one folder. The process number in the name keeps test programs running side by side
  // apart.
  static const struct Home {
    fs::path path = fs::temp_directory_path() / ("pm_cli_xdg_" + std::to_string(::getpid()));
    ~Home() {
      // The error code overload reports a failed removal here instead of throwing; an exception
      // leaving a destructor would end the test program.
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } home;
  return home.path;
}

// env: assignments put before the command, e.g. "TZ=UTC0".
CliRun runCli(const std::vector<std::string>& args, const std::string& env = {}) {
  // One name serves all runs of this process: the calls follow one another, and each removes the
  // file after reading it.
  const fs::path errFile = fs::temp_directory_path() / ("pm_cli_err_" + std::to_string(::getpid()));
  // env goes in unquoted so that the shell splits it into separate assignments, and an empty one
  // adds nothing but a space. It must therefore hold no characters that are special to the shell.
  std::string cmd = "env XDG_DATA_HOME=" + quote(dataHome().string()) + " " + env + " " +
                    quote(PM_CLI_PATH);
  for (const auto& a : args) cmd += " " + quote(a);
  // popen gives a single pipe, which carries stdout. Stderr takes the way through a file so that
  // warnings can't mix with the JSON lines.
  cmd += " 2>" + quote(errFile.string());
  CliRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  // The pipe is read to its end before pclose waits; a program with more output than the pipe
  // holds would otherwise block while writing. Appending by length also keeps zero bytes.
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  // pclose returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512, from
  // which WEXITSTATUS takes the 2.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(errFile);
  return r;
}

// Binary, so that carriage returns and Shift_JIS bytes arrive unchanged. A file that can't be
// opened gives an empty string, and it is the caller's comparison that then fails.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Splits at line feeds only, so a carriage return stays at the end of its line and the tests can
// check for it. A line feed at the very end adds no empty line: "a\n" gives one line, an empty
// text none.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A 4-channel wave file: square waves with periods 100, 200 and 400 samples (0 / 5 V) on
// channels 1-3, channel 4 high from 2000 to 5999, 10000 points, Delta 1 us.
class CliTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests must leave wave.csv as it is; those that need a
  // changed file write their own copy.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("pm_cli_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    static std::vector<float> ch[4];
    const int32_t n = 10000;
    for (int c = 0; c < 4; ++c) {
      ch[c].resize(n);
      for (int32_t i = 0; i < n; ++i) {
        if (c < 3) {
          // The shift doubles the period per channel: 100, 200, 400. Each period starts with its
          // low half, so channel 1 rises at samples 50, 150 and so on up to 9950.
          const int p = 100 << c;
          ch[c][i] = (i % p) < p / 2 ? 0.0f : 5.0f;
        } else {
          // Used as a gate, this pulse leaves 40 rising edges of channel 1 inside, 2050 to 5950,
          // and therefore 39 full periods.
          ch[c][i] = (i >= 2000 && i < 6000) ? 5.0f : 0.0f;
        }
      }
    }
    pm::core::WaveSetup su;
    su.ModelName = "DS-5354";
    su.ChannelCount = 4;
    su.FileVersion = "1.0";
    su.AcqTime = " 2026/12/18 10:00:00";
    su.TimePerDiv = 1e-3f;
    // A float, so the step read back as a double is 9.999999974752427e-07 rather than exactly
    // 1e-6. The expected periods below carry this difference.
    su.Delta = 1e-6f;
    su.Points = n;
    su.AcqMode = "AUTO";
    for (int c = 0; c < 4; ++c) {
      su.ChDisplay[c] = "ON";
      su.VoltPerDiv[c] = 2.0f;
    }
    // The pointers go into the vectors' storage, so they are taken only after every channel has
    // its final size.
    const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
    ASSERT_EQ(pm::sources::WriteWaveFile((dir_ / "wave.csv").string(), su, tables), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string wave() { return (dir_ / "wave.csv").string(); }
  static fs::path dir_;
};
fs::path CliTest::dir_;

using nlohmann::json;

// Every line parsed; a line that is not JSON fails the test.
std::vector<json> jsonLines(const std::string& out) {
  // A line that fails to parse is recorded as a failure and left out, and the loop goes on, so one
  // run shows every bad line.
  std::vector<json> v;
  for (const std::string& l : lines(out)) {
    try {
      v.push_back(json::parse(l));
    } catch (const json::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << l;
    }
  }
  return v;
}

// Python's own JSON reader (json.tool, one value per line) on the output: a line it rejects
// fails the test.
void expectPythonReadsEveryLine(const std::string& out) {
  const fs::path file = fs::temp_directory_path() / ("pm_cli_json_" + std::to_string(::getpid()));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file, std::ios::binary) << out;
  const std::string cmd =
      quote(PM_PYTHON3) + " -m json.tool --json-lines " + quote(file.string()) + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << out;
  fs::remove(file);
}

// The shortest text that reads back as d.
std::string shortest(double d) {
  // to_chars without a precision writes the fewest digits that read back to the same double. These
  // take at most 24 characters, so 32 are enough; no terminating zero is written, hence the end
  // pointer.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

TEST_F(CliTest, JsonLineHoldsTheResultsOfEveryChannel) {
  // Channel 4 as the gate limits the analysis of the other three to its high pulse; channel 1 gets
  // no option and so shows the default type.
  CliRun r = runCli({"analyse", "--json", "--type", "4=Gate", "--type", "2=Duty", "--type",
                     "3=P.W.(%)", "--sample", "Lot", "--index", "7", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 1u);
  const std::string& line = ls[0];
  const json j = json::parse(line);
  EXPECT_EQ(j["schema"], 1);
  EXPECT_EQ(j["program"], pm::core::kProgramNameVersion);
  EXPECT_EQ(j["file"], wave());
  EXPECT_FALSE(j.contains("host"));
  EXPECT_EQ(j["sample"], "Lot");
  // The index is a string in the JSON, as it was given, not a number.
  EXPECT_EQ(j["index"], "7");
  EXPECT_EQ(j["points"], 10000);
  // The window reaches one sample beyond the gate pulse on either side: the pulse is high from
  // 2000 to 5999, the window runs from 1999 to 6000.
  EXPECT_EQ(j["ana_start"], 1999);
  EXPECT_EQ(j["ana_end"], 6000);
  ASSERT_EQ(j["channels"].size(), 4u);
  const json& c1 = j["channels"][0];
  EXPECT_EQ(c1["channel"], 1);
  EXPECT_EQ(c1["type"], "Period");
  EXPECT_EQ(c1["analysed"], true);
  EXPECT_EQ(c1["kind"], 2);
  // Computed from the float step as the file holds it; a plain 1e-4 would differ in the last
  // digits and fail this exact comparison.
  EXPECT_EQ(c1["min"].get<double>(), static_cast<double>(1e-6f) * 100);
  EXPECT_EQ(c1["count"], 39);
  EXPECT_EQ(c1["unit"], "s");
  EXPECT_EQ(c1["min_max_unit"], "s");
  // The grid holds the rounded display texts, so 100.00u stands here while min keeps all its
  // digits.
  EXPECT_EQ(c1["grid"], json({"100.00u s", "100.00u s", "100.00u s", "0.0 s", "39"}));
  // the field order stays that of the older writer
  EXPECT_NE(line.find("{\"channel\": 1, \"type\": \"Period\", \"analysed\": true, \"kind\": 2, "
                      "\"min\": 9.999999974752427e-05"),
            std::string::npos)
      << line;
  const json& c2 = j["channels"][1];
  EXPECT_EQ(c2["type"], "Duty");
  EXPECT_EQ(c2["kind"], 1);
  // Channel 2 is low for 100 and high for 100 of its 200 samples, hence 50 %.
  EXPECT_EQ(c2["min"], 50);
  EXPECT_EQ(c2["unit"], "%");
  const json& c3 = j["channels"][2];  // min and max in % of the mean, mean and sigma in s
  EXPECT_EQ(c3["unit"], "s");
  EXPECT_EQ(c3["min_max_unit"], "%");
  // All pulses of the square wave are equally wide, so the widest one equals the mean and is 100 %
  // of it.
  EXPECT_EQ(c3["max"], 100);
  const json& c4 = j["channels"][3];
  EXPECT_EQ(c4["type"], "Gate");
  EXPECT_EQ(c4["analysed"], false);
  // The gate channel keeps these keys with null values. A channel switched off holds zeros
  // instead, so a reader can tell the two apart.
  for (const char* k : {"kind", "min", "max", "mean", "sigma", "count", "unit", "min_max_unit"})
    EXPECT_TRUE(c4[k].is_null()) << k;
  // Name and index are joined without a separator. rfind with position 0 looks only at the start
  // of the text, so a result of 0 means that it begins with this prefix.
  EXPECT_EQ(j["results_line"].get<std::string>().rfind("Lot7,", 0), 0u);
}

// Every float field holds exactly the double the analysis computed, in its shortest form.
TEST_F(CliTest, JsonNumbersAreTheShortestThatReadBackTheSameDouble) {
  const std::vector<std::string> types = {"1=P.W.(%)", "2=Freq.", "3=rms"};
  CliRun r = runCli({"analyse", "--json", "--smoothing", "5", "--type", types[0], "--type",
                     types[1], "--type", types[2], wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<json> js = jsonLines(r.out);
  ASSERT_EQ(js.size(), 1u);

  // The same analysis runs here inside the test, with the same types and smoothing as on the
  // command line, to get the doubles before they are turned into text. Any option added to the
  // command above must be set here too.
  pm::core::Model m;
  pm::core::Settings s;
  s.SmoothingNo = "5";
  // The digit before the equals sign gives the array index and the rest the type: "2=Freq." sets
  // ch[1] to "Freq.".
  for (const std::string& t : types) s.ch[t[0] - '1'].InputSignal = t.substr(2);
  pm::shell::MainState state;
  struct : pm::shell::FileInputView {
    void status(const std::string&) override {}
  } view;
  ASSERT_TRUE(pm::shell::InputFromFile(m, s, state, wave(), "", view).loaded);

  for (int ch = 0; ch < 3; ++ch) {
    const json& c = js[0]["channels"][ch];
    // The kind reported in the JSON selects which result set of the channel holds its values; the
    // top and center levels are taken from set 0 whatever the kind.
    const auto& res = m.ChResult[ch][c["kind"].get<int>()];
    const std::pair<const char*, double> fields[] = {
        {"min", res.MinValue},   {"max", res.MaxValue},
        {"mean", res.MeanValue}, {"sigma", res.SigmaValue},
        {"top", m.ChResult[ch][0].TopLevel}, {"center", m.ChResult[ch][0].CenterLevel}};
    for (const auto& [key, want] : fields) {
      EXPECT_EQ(c[key].get<double>(), want) << ch << " " << key;
      // Equal doubles alone don't prove the shortest form, since a text with needless digits
      // parses to the same value. So the exact text is looked for as well.
      const std::string text = "\"" + std::string(key) + "\": " + shortest(want);
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
  }
}

TEST_F(CliTest, JsonTimeIsIso8601WithTheOffsetFromUtc) {
  // The sign in a POSIX TZ text counts westwards, the opposite of ISO 8601: JST-9 lies nine hours
  // east of UTC and must be printed as +09:00, NST+3:30 as -03:30.
  const std::vector<std::pair<std::string, std::string>> zones = {
      {"TZ=UTC0", "+00:00"}, {"TZ=JST-9", "+09:00"}, {"TZ=NST+3:30", "-03:30"}};
  for (const auto& [zone, offset] : zones) {
    CliRun r = runCli({"analyse", "--json", wave()}, zone);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> js = jsonLines(r.out);
    ASSERT_EQ(js.size(), 1u);
    const std::string t = js[0]["time"];
    // Date, T and time take 19 characters and the offset six, so the offset starts at position 19.
    ASSERT_EQ(t.size(), 25u) << t;
    EXPECT_EQ(t.substr(19), offset) << zone;
    for (size_t i : {4u, 7u}) EXPECT_EQ(t[i], '-') << t;
    EXPECT_EQ(t[10], 'T') << t;
    for (size_t i : {13u, 16u}) EXPECT_EQ(t[i], ':') << t;
  }
}

// Names the line must carry whatever they hold: quotes, backslashes, line ends, control
// characters, Japanese, and bytes that are not UTF-8 (Shift_JIS, a lone continuation byte,
// an overlong form, an encoded surrogate).
TEST_F(CliTest, HostileFileAndSampleNamesGiveValidJsonLines) {
  struct Name {
    std::string text;
    bool utf8;
  };
  // The last entry ends after two bytes of a three-byte UTF-8 sequence. The flag says whether the
  // name must come back unchanged or with replacement characters.
  const std::vector<Name> names = {
      {"quote\"and\\back", true},      {"line\nend\r\tand\x01\x1f", true},
      {"試料\u03c3", true},              {"sjis\x83\xd0\x8e\x8e", false},
      {"lone\x80\xff", false},          {"over\xc0\xaf", false},
      {"surrogate\xed\xa0\x80", false}, {"cut\xe3\x81", false},
  };
  std::string all;
  for (const Name& n : names) {
    const fs::path file = dir_ / (n.text + ".csv");
    // A real file under the awkward name yields a result object, the missing one an error object,
    // so both kinds of line have to carry the name.
    fs::copy_file(wave(), file, fs::copy_options::overwrite_existing);
    const std::string missing = (dir_ / ("missing " + n.text)).string();
    // The sample name goes into the results line too: without the commas and line breaks that
    // would shift its columns (refused, see BadUsage).
    std::string sample = n.text;
    // Only the sample name is reduced; the file name keeps its line ends, so the JSON escaping of
    // those is still tested.
    std::erase_if(sample, [](char c) { return c == ',' || c == '\r' || c == '\n'; });
    CliRun r = runCli({"analyse", "--json", "--sample", sample, file.string(), missing});
    EXPECT_EQ(r.status, 1) << r.err;
    all += r.out;
    const std::vector<json> js = jsonLines(r.out);
    ASSERT_EQ(js.size(), 2u) << r.out;
    const std::string got = js[0]["sample"];
    const std::string gotFile = js[0]["file"];
    if (n.utf8) {
      EXPECT_EQ(got, sample);
      EXPECT_EQ(gotFile, file.string());
      EXPECT_EQ(js[1]["file"], missing);
    } else {
      // JSON text must be valid Unicode, so the broken bytes can't come back as they were. The
      // test asks for at least one replacement character and leaves open how many there are.
      EXPECT_NE(got.find("\xef\xbf\xbd"), std::string::npos) << got;  // U+FFFD
      EXPECT_NE(gotFile.find("\xef\xbf\xbd"), std::string::npos) << gotFile;
    }
    EXPECT_TRUE(js[1].contains("error"));
    EXPECT_EQ(js[1]["schema"], 1);
    fs::remove(file);
  }
  // The lines of all names are collected so that Python has to be started only once.
  expectPythonReadsEveryLine(all);
}

TEST_F(CliTest, SeveralFilesAdvanceTheIndexAndAppendOneLineEach) {
  const fs::path results = dir_ / "out" / "ResultData.csv";
  fs::create_directories(results.parent_path());
  // The line counts below hold only if the file doesn't exist at the start: two header lines and
  // two data lines make 4.
  fs::remove(results);
  CliRun r = runCli({"analyse", "--results", results.string(), "--sample", "Lot", "--index", "7",
                  wave(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = readFile(results);
  auto ls = lines(text);
  ASSERT_EQ(ls.size(), 4u) << text;
  EXPECT_EQ(ls[0], "Sample Name,Ch1,Period,,,,,Ch2,Period,,,,,Ch3,Period,,,,,Ch4,Period,,,\r");
  EXPECT_NE(ls[1].find("\x83\xd0(s)"), std::string::npos);  // σ in Shift_JIS
  // The index given applies to the first file and goes up by one for the next, so 7 becomes 8.
  EXPECT_EQ(ls[2].rfind("Lot7,", 0), 0u) << ls[2];
  EXPECT_EQ(ls[3].rfind("Lot8,", 0), 0u) << ls[3];
  // a second run appends, it never rewrites the header
  r = runCli({"analyse", "--results", results.string(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(readFile(results)).size(), 5u);
}

TEST_F(CliTest, AFileThatCannotBeReadIsReportedAndTheOthersGoOn) {
  const std::string missing = (dir_ / "missing.csv").string();
  // The unreadable file comes first, so the second line of output shows that the run went on after
  // the failure. The exit status is 1 all the same.
  CliRun r = runCli({"analyse", "--json", missing, wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Failed to read the wave file: "), std::string::npos) << r.err;
  auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 2u) << r.out;
  EXPECT_NE(ls[0].find("\"error\""), std::string::npos);
  // Without a gate the whole record counts: 100 rising edges from 50 to 9950 enclose 99 periods.
  EXPECT_NE(ls[1].find("\"count\": 99"), std::string::npos) << ls[1];
  expectPythonReadsEveryLine(r.out);
}

TEST_F(CliTest, LenientReadIsAnalysedAndItsWarningsAreOnStderrAndInTheJson) {
  // The fixture cut after 9995 of its 10000 rows, with two data values that are not numbers.
  std::vector<std::string> ls = lines(readFile(wave()));
  size_t heading = 0;
  while (heading < ls.size() && ls[heading].rfind("Ch1 V", 0) != 0) ++heading;
  // Makes sure that the heading was found and enough rows follow it; otherwise the resize would
  // add empty lines instead of cutting, and the writes below could miss the data rows.
  ASSERT_LT(heading + 9995, ls.size());
  ls.resize(heading + 1 + 9995);
  // The vector counts from 0 and the warning counts lines from 1, so this row is reported as line
  // heading + 41 and the next one as heading + 53. An empty field counts as not a number, just
  // like abc.
  ls[heading + 40] = " 0 ,abc, 0 , 0 \r";
  ls[heading + 52] = " 0 , , 0 , 0 \r";
  std::string text;
  // Each line still ends with its own carriage return, if it had one, so adding the line feed
  // restores the original line ends.
  for (const std::string& l : ls) text += l + "\n";
  const fs::path cut = dir_ / "cut.csv";
  std::ofstream(cut, std::ios::binary) << text;

  CliRun r = runCli({"analyse", "--json", cut.string(), wave()});
  // Warnings alone leave the exit status at 0; only a file that can't be analysed makes it 1.
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> want = {
      "2 values on lines " + std::to_string(heading + 41) + "\u2013" +
          std::to_string(heading + 53) + " are not numbers (read as 0 V)",
      "the file ends after 9995 of 10000 data rows"};
  for (const std::string& w : want)
    EXPECT_NE(r.err.find(cut.string() + ": warning: " + w + "\n"), std::string::npos) << r.err;
  const std::vector<json> js = jsonLines(r.out);
  ASSERT_EQ(js.size(), 2u) << r.out;
  EXPECT_EQ(js[0]["warnings"], json(want));
  // The rows really read, not the 10000 that the file's header still announces.
  EXPECT_EQ(js[0]["points"], 9995);
  EXPECT_EQ(js[1]["warnings"], json::array()) << "a whole file has none";
  EXPECT_EQ(r.err.find(wave() + ": warning"), std::string::npos) << r.err;
  expectPythonReadsEveryLine(r.out);
}

TEST_F(CliTest, OptionsAsTheControlsTakeThem) {
  // negative values are values; a margin outside 0..9 becomes 0; OFF channels report 0
  CliRun r = runCli({"analyse", "--json", "--margin", "-0.3", "--off", "2", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  // With the margin taken as 0 the window covers the whole record, samples 0 to 9999.
  EXPECT_NE(r.out.find("\"ana_start\": 0, \"ana_end\": 9999"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"channel\": 2, \"type\": \"Period\", \"analysed\": false, \"kind\": 2, "
                       "\"min\": 0, \"max\": 0, \"mean\": 0, \"sigma\": 0, \"count\": 0"),
            std::string::npos)
      << r.out;
  r = runCli({"analyse", "--json", "--max-periods", "5", "--margin=1", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A margin of 1 takes 1000 samples off each end of the 10000, leaving 1000 to 8999. This run
  // also covers the spelling with an equals sign.
  EXPECT_NE(r.out.find("\"ana_start\": 1000, \"ana_end\": 8999"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"count\": 5"), std::string::npos) << r.out;
  // a strict text that is not a number: the driver does not run
  r = runCli({"analyse", "--max-periods", "many", wave()});
  // Status 1, not 2: the text passes as an option and is refused only when the analysis is about
  // to run.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Max Periods: not a number."), std::string::npos) << r.err;
}

// One header line, then per analysed channel one row per cycle: rows of a channel = its count;
// a second file's cycles follow, numbered from 1 again. The gate channel has no rows.
TEST_F(CliTest, CyclesFileHoldsEveryCycleOfEveryAnalysedChannel) {
  const fs::path cycles = dir_ / "cycles.csv";
  fs::remove(cycles);
  CliRun r = runCli({"analyse", "--cycles", cycles.string(), "--type", "4=Gate", "--type",
                     "2=Duty", "--vrate", "3=2", "--type", "3=Ample", wave(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto ls = lines(readFile(cycles));
  ASSERT_FALSE(ls.empty());
  EXPECT_EQ(ls[0], "channel,cycle,mid_edge,time_s,value,unit,out_of_limits");
  std::map<std::string, int> rows;
  // Starts at 1 to skip the header, then counts rows by the text before the first comma, the
  // channel number.
  for (size_t i = 1; i < ls.size(); ++i) ++rows[ls[i].substr(0, ls[i].find(','))];
  // Over the gate window 1999 .. 6000 channel 1 counts 39 periods of 100 samples, once per file.
  EXPECT_EQ(rows.count("4"), 0u);
  EXPECT_EQ(rows["1"], 2 * 39);
  // The first row: channel 1, cycle 1, its middle edge, its time and its period in seconds.
  const std::string& first = ls[1];
  EXPECT_EQ(first.rfind("1,1,", 0), 0u) << first;
  // This file writes 15 significant digits with a capital E, unlike the JSON, which has
  // 9.999999974752427e-05 for the same period.
  EXPECT_NE(first.find(",9.99999997475243E-05,s,0"), std::string::npos) << first;
  // Channel 2 in percent, channel 3 in volts with its voltage rate: 2 x 5 V.
  bool duty = false, ample = false;
  for (const std::string& l : ls) {
    duty |= l.rfind("2,1,", 0) == 0 && l.find(",50,%,0") != std::string::npos;
    ample |= l.rfind("3,1,", 0) == 0 && l.find(",10,V,0") != std::string::npos;
  }
  EXPECT_TRUE(duty);
  EXPECT_TRUE(ample);
  // The second file starts at cycle 1 again.
  size_t restarts = 0;
  // The comma after the cycle number matters: without it the rows of cycles 10 to 19 would be
  // counted too.
  for (const std::string& l : ls) restarts += l.rfind("1,1,", 0) == 0;
  EXPECT_EQ(restarts, 2u);
}

TEST_F(CliTest, CyclesFileThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  const fs::path cycles = dir_ / "kept.csv";
  {
    // The inner block closes the stream, so the text is on disk before the program runs.
    std::ofstream old(cycles);
    old << "earlier\n";
  }
  CliRun r = runCli({"analyse", "--cycles", (dir_ / "no_such_folder" / "c.csv").string(), wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no_such_folder"), std::string::npos) << r.err;
  // A run in which nothing could be analysed leaves an older file alone.
  r = runCli({"analyse", "--cycles", cycles.string(), (dir_ / "missing.csv").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readFile(cycles), "earlier\n");
  // An empty file name is bad usage and gives 2, whereas a path that can't be written gives 1.
  EXPECT_EQ(runCli({"analyse", "--cycles", "", wave()}).status, 2);
}

// An encoder record: A with a period of 100 samples, B a quarter period later, an index pulse on
// channel 3 every ten A cycles, a quarter period wide, while A and B are high.
class CliEncoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("pm_cli_encoder_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    static std::vector<float> ch[4];
    const int32_t n = 10000;
    for (auto& c : ch) c.assign(n, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      // Measured from the first rising edge of A at sample 50. Samples before it are skipped
      // because % keeps the sign in C++: -1 % 100 is -1, which is below 50 and would set A high.
      const int32_t t = i - 50;  // every channel starts low
      if (t < 0) continue;
      ch[0][i] = t % 100 < 50 ? 5.0f : 0.0f;
      // Adding 75 delays B by 25 samples: it is high while t % 100 lies between 25 and 74, a
      // quarter of the 100-sample period, or 90 degrees, after A.
      ch[1][i] = (t + 75) % 100 < 50 ? 5.0f : 0.0f;
      // High for samples 25 to 49 of every thousand, just where A and B overlap. This gives ten
      // pulses, starting at t = 25, 1025 and so on up to 9025.
      ch[2][i] = t % 1000 >= 25 && t % 1000 < 50 ? 5.0f : 0.0f;
    }
    pm::core::WaveSetup su;
    su.ModelName = "DS-5354";
    su.ChannelCount = 4;
    su.FileVersion = "1.0";
    su.AcqTime = " 2026/12/18 10:00:00";
    su.TimePerDiv = 1e-3f;
    su.Delta = 1e-6f;
    su.Points = n;
    su.AcqMode = "AUTO";
    for (int c = 0; c < 4; ++c) {
      su.ChDisplay[c] = "ON";
      su.VoltPerDiv[c] = 2.0f;
    }
    const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
    ASSERT_EQ(pm::sources::WriteWaveFile((dir_ / "encoder.csv").string(), su, tables), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string wave() { return (dir_ / "encoder.csv").string(); }
  static fs::path dir_;
};
fs::path CliEncoderTest::dir_;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliEncoderTest, JsonObjectTableAndFile) {
  const fs::path file = dir_ / "EncoderData.csv";
  fs::remove(file);
  CliRun r = runCli({"analyse", "--json", "--encoder", "1,2,3", "--ppr", "10", "--phase-limits",
                     "80,100", "--state-limits", "20,30", "--encoder-results", file.string(),
                     wave(), wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 2u);
  const std::string& j = ls[0];
  EXPECT_TRUE(has(j, "\"encoder\": {\"a\": 1, \"b\": 2, \"z\": 3, \"phase_deg\": {\"min\": 90, "
                     "\"max\": 90, \"mean\": 90, \"sigma\": 0, \"count\": 98}"))
      << j;
  // Each of the four states of A and B lasts 25 of the 100 samples, so every width is 25 %, within
  // the limits of 20 to 30.
  EXPECT_TRUE(has(j, "\"edge_separation_min_pct\": 25, \"state_width_pct\": {\"00\": {\"min\": 25, "
                     "\"max\": 25, \"mean\": 25, \"sigma\": 0,"))
      << j;
  EXPECT_TRUE(has(j, "\"direction\": \"A leads\", \"reversals\": 0, \"index\": {\"count\": 10, "
                     "\"width_s\": {\"min\": 2.4999999"))
      << j;
  // Ten index pulses have nine distances between them, each 1000 samples or ten A cycles long.
  // That matches --ppr 10, so the verdict is Go.
  EXPECT_TRUE(has(j, "\"pulses_per_index\": {\"min\": 10, \"max\": 10, \"mean\": 10, \"sigma\": 0, "
                     "\"count\": 9}, \"state\": \"11\"}, \"illegal_transitions\": 0, \"ppr_errors\": 0, "
                     "\"verdicts\": {\"phase\": \"Go\", \"state_width\": \"Go\", \"ppr\": \"Go\"}}}"))
      << j;
  const auto fileLines = lines(readFile(file));
  ASSERT_EQ(fileLines.size(), 4u);  // two header lines, one line per file
  EXPECT_EQ(fileLines[0].rfind("Sample Name,Date Time,Phase (\x81\x8B),,,,,Edge separation (s),", 0), 0u);
  EXPECT_EQ(fileLines[2].rfind("Sample1,", 0), 0u);
  EXPECT_TRUE(has(fileLines[3], ",90,90,90,0,98,")) << fileLines[3];
  EXPECT_TRUE(has(fileLines[3], ",11,25,Go,Go,Go\r")) << fileLines[3];

  // Swapping the channels turns the phase to -90. It is judged against the limits 80 and 100,
  // which apply although none are given here, hence NG.
  r = runCli({"analyse", "--encoder", "2,1", wave()});  // swapped: B leads, no index
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Encoder: A = 2, B = 1\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nPhase (°)            -90        -90        -90        0          99     80     100    NG\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "\nDirection            B leads")) << r.out;

  // With the encoder off the key is left out altogether rather than set to null.
  r = runCli({"analyse", "--json", "--encoder", "off", wave()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.out, "\"encoder\"")) << r.out;
}

TEST_F(CliEncoderTest, EncoderFileThatCannotBeWrittenIsAnError) {
  // No --encoder is given: naming the results file is enough to make the run try to write it and
  // report the failure.
  CliRun r = runCli({"analyse", "--encoder-results", (dir_ / "no" / "such.csv").string(), wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "Failed to save Encoder Data.")) << r.err;
}

// The test-results file the analyser appends to, as a table that pandas reads with no options.
TEST_F(CliTest, ResultsToCsvGivesATablePandasReadsWithNoOptions) {
  const fs::path results = dir_ / "csv" / "ResultData.csv";
  fs::create_directories(results.parent_path());
  fs::remove(results);
  // (a comma in the name would shift the results file's columns: refused, see BadUsage)
  for (const std::string& sample : {std::string("Lot"), std::string("試料\"A\"")}) {
    // Two runs of two files with four channels each give the 16 rows that the script expects, with
    // the indexes 7, 8, 7, 8. The double quotes in the second name must survive the CSV quoting.
    CliRun r = runCli({"analyse", "--results", results.string(), "--sample", sample, "--index",
                       "7", "--type", "2=Duty", wave(), wave()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const fs::path csv = dir_ / "csv" / "results.csv";
  CliRun r = runCli({"results", "--to-csv", csv.string(), results.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path script = dir_ / "csv" / "read.py";
  std::ofstream(script) << R"(import sys, pandas
df = pandas.read_csv(sys.argv[1])
assert list(df.columns) == ["sample", "index", "channel", "type", "min", "max", "mean",
                            "sigma", "count"], list(df.columns)
assert len(df) == 16, len(df)
assert list(df["sample"].unique()) == ["Lot", '試料"A"'], df["sample"].unique()
assert list(df["index"]) == [7] * 4 + [8] * 4 + [7] * 4 + [8] * 4, list(df["index"])
assert list(df["channel"][:4]) == [1, 2, 3, 4]
assert list(df["type"][:4]) == ["Period", "Duty", "Period", "Period"]
for c in ["min", "max", "mean", "sigma"]:
    assert df[c].dtype == "float64", (c, df[c].dtype)
assert df["count"].dtype == "int64"
assert df["count"][0] == 99 and abs(df["mean"][0] - 1e-4) < 1e-9, df.iloc[0]
)";
  const std::string read = quote(PM_PYTHON3) + " " + quote(script.string()) + " " + quote(csv.string());
  // A failed assert ends Python with a nonzero status, and its message appears in the test's own
  // stderr.
  EXPECT_EQ(std::system(read.c_str()), 0);

  // to stdout; the same table
  r = runCli({"results", "--to-csv", "-", results.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, readFile(csv));
  EXPECT_EQ(r.out.rfind("sample,index,channel,type,min,max,mean,sigma,count\n", 0), 0u);

  // a damaged line is named, the others written; a file that is not a results file writes nothing
  std::ofstream(results, std::ios::app | std::ios::binary) << "Lot9,0,0\r\n";
  r = runCli({"results", "--to-csv", csv.string(), results.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(results.string() + ": line 7: not a data line"), std::string::npos) << r.err;
  // The status is 1, yet the table is written in full: one header line and the 16 good rows.
  EXPECT_EQ(lines(readFile(csv)).size(), 17u);
  const fs::path other = dir_ / "csv" / "other.csv";
  r = runCli({"results", "--to-csv", other.string(), wave()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a test-results file; nothing written"), std::string::npos) << r.err;
  // The input is checked before the output is opened, so a refused file doesn't leave an empty
  // table behind.
  EXPECT_FALSE(fs::exists(other));
  r = runCli({"results", "--to-csv", other.string(), (dir_ / "missing.csv").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  r = runCli({"results", "--to-csv", (dir_ / "no" / "such" / "x.csv").string(), results.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"results"}, {"results", "--to-csv"}, {"results", "--bogus"},
        {"results", "--to-csv", "x", "a", "b"}})
    EXPECT_EQ(runCli(bad).status, 2) << bad.back();
}

TEST_F(CliTest, BadUsage) {
  // x.csv need not exist: a file that can't be read gives status 1, so a 2 shows that the
  // arguments were refused before any file was opened. Gate is refused for channel 2, while other
  // tests use it on channel 4.
  const std::vector<std::vector<std::string>> cases = {
      {"analyse"},
      {"analyse", "--bogus", "x.csv"},
      {"analyse", "--type", "2=Gate", "x.csv"},
      {"analyse", "--type", "5=Period", "x.csv"},
      {"analyse", "--level"},
      {"analyse", "--encoder", "1,1", "x.csv"},
      {"analyse", "--encoder", "1", "x.csv"},
      {"analyse", "--encoder", "1,2,2", "x.csv"},
      {"analyse", "--encoder", "1,5", "x.csv"},
      {"analyse", "--ppr", "0", "x.csv"},
      {"analyse", "--ppr", "2.5", "x.csv"},
      {"analyse", "--phase-limits", "100,80", "x.csv"},
      {"analyse", "--state-limits", "20", "x.csv"},
      {"analyse", "--encoder-results", "", "x.csv"},
      {"frobnicate"},
      {},
  };
  // The last case has no arguments at all, and back() on an empty vector is undefined, hence the
  // check.
  for (const auto& c : cases) EXPECT_EQ(runCli(c).status, 2) << (c.empty() ? "" : c.back());
  // Names that would shift or cut the results file's columns.
  for (const auto& [option, text, message] :
       {std::tuple{"--sample", "Lot,7", "Sample Name: no commas or line breaks."},
        std::tuple{"--sample", "Lot\n7", "Sample Name: no commas or line breaks."},
        std::tuple{"--index", "7\r", "Index: no commas or line breaks."}}) {
    // The wave file is a real one here, so the name or index is the only reason left for the
    // refusal.
    const CliRun r = runCli({"analyse", option, text, wave()});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  CliRun help = runCli({"analyse", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--hysteresis"), std::string::npos);
  EXPECT_NE(help.out.find("schema"), std::string::npos);
  CliRun version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(pm::core::kProgramNameVersion) + "\n");
  // Ties the test to major version 3; it has to be changed together with that number.
  EXPECT_EQ(version.out.rfind("pulsemeter 3.", 0), 0u);
}

}  // namespace
