// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/text_codec.h"
#include "wave_test_support.h"

namespace pm::sources {
namespace {

using testing::readBytes;
using testing::Tables;
using testing::TempDir;
using testing::writeBytes;

// Checks the wave file reader and writer and the sample table writer through real files in a
// temporary folder. Texts are put together by header4, rows4 and lines, the fixture's read()
// writes them to disk and calls ReadWaveFile, and the tests compare status, reason, setup,
// warnings and tables. Unwritten table slots keep the fill -777, which is how a stray store is
// noticed. Several tests run the same text with one and four threads and small blocks, expecting
// equal results from both.
constexpr size_t kSmall = 4096;  // table size of most tests
const std::string kData = PM_TEST_DATA_DIR "/wave/";

// Limits the reader to the 4096 slots that the tests' tables really have; a larger capacity would
// let a long file be stored past their end. With threads 0 the reader chooses the number of parts
// from the cores it may use.
WaveReadOptions smallTables(int threads = 0) {
  WaveReadOptions o;
  o.capacity = static_cast<int32_t>(kSmall);
  o.threads = threads;
  return o;
}

// What the writer puts in the file for a value: read back to float32.
float afterText(float v) { return static_cast<float>(*core::readStrict(core::printText(v))); }

std::string lines(const std::vector<std::string>& ls, const char* eol = "\r\n") {
  std::string s;
  for (const auto& l : ls) s += l + eol;
  return s;
}

std::string header4(const std::string& pointsLine = "") {
  std::vector<std::string> h = {"ModelName,DS-5354", "CH1 Volt/div, 1 ", "CH2 Volt/div, 1 ",
                                "CH3 Volt/div, 1 ", "CH4 Volt/div, 1 "};
  if (!pointsLine.empty()) h.push_back(pointsLine);
  h.push_back("Ch1 V,Ch2 V,Ch3 V,Ch4 V");
  return lines(h);
}

// Row i holds the value i in each of its four channels, so a sample tells which row it came from.
// The argument first shifts the values, as in rows4(3, 2) for 2, 3 and 4.
std::string rows4(int n, int first = 0) {
  std::string s;
  for (int i = first; i < first + n; ++i) {
    const std::string v = core::printText(static_cast<float>(i));
    s += v + "," + v + "," + v + "," + v + "\r\n";
  }
  return s;
}

class WaveFileTest : public ::testing::Test {
 protected:
  struct Read {
    int status;
    std::string reason;
  };
  // Each call overwrites the same in.csv. The caller passes the setup in, because the tests also
  // check which fields a read leaves alone. With prev null, channels 3 and 4 of two-value rows
  // stay untouched.
  Read read(const std::string& text, core::WaveSetup& setup, Tables& t,
            const WaveReadOptions& o = smallTables(), const float* const* prev = nullptr) {
    const std::string path = dir.file("in.csv");
    writeBytes(path, text);
    Read r{0, ""};
    r.status = ReadWaveFile(path, setup, t.out(), prev, r.reason, o);
    return r;
  }
  TempDir dir;
};

// Displays, offsets, couplings and bandwidths have five entries, but volts per division has six.
// The entries past ChannelCount are filled as well, so a writer that put out too many channels
// would show.
core::WaveSetup sampleSetup(int16_t channels) {
  core::WaveSetup s;
  s.ModelName = channels == 2 ? "DS-5352" : "DS-5354";
  s.ChannelCount = channels;
  s.FileVersion = "1";
  s.AcqTime = "2024/05/06 07:08:09";
  s.TimePerDiv = 1e-4f;
  s.Delay = 0;
  s.Delta = 1e-6f;
  s.AcqMode = "SINGLE";
  s.ChDisplay = {"ON", "OFF", "ON", "ON", "OFF"};
  s.VoltPerDiv = {2, 0.5f, 0.005f, 10, 3, 4};
  s.ChOffset = {0, -0.25f, 1.5e-3f, 3, 4};
  s.Coupling = {"DC", "AC", "GND", "DC", "DC"};
  s.Bandwidth = {"FULL", "20MHz", "FULL", "FULL", "FULL"};
  return s;
}

TEST_F(WaveFileTest, WritesTheFileFormat) {
  core::WaveSetup s = sampleSetup(2);
  s.Points = 5;  // trigger address (0 / 1E-04 + 5) * 5 / 10 = 2.5 rounds to the even 2
  Tables t(8);
  // The values pick the text forms: .0123 without a leading zero, 1E-05 with an exponent, 12345678
  // rounded to seven digits as 1.234568E+07, and 100000 still written plainly. A number that is
  // not negative has a space where the minus would stand.
  const float c1[] = {0, 5, 0.0123f, -1, 2.5f};
  const float c2[] = {-0.5f, 1e-5f, 12345678, 100000, -3};
  std::copy(c1, c1 + 5, t.ch[0].begin());
  std::copy(c2, c2 + 5, t.ch[1].begin());
  const std::string path = dir.file("out.csv");
  ASSERT_EQ(WriteWaveFile(path, s, t.in()), 0);
  EXPECT_EQ(readBytes(path), lines({
      "ModelName,DS-5352", "FileVersion,1", "Acquisition Time, 2024/05/06 07:08:09",
      "Time/div(second), .0001 ", "Delay (second), 0 ", "Delta (second), 1E-06 ",
      "Acquisition Mode,SINGLE", "Trigger Address, 2 ",
      "CH1 Display,ON", "CH2 Display,OFF", "CH1 Volt/div, 2 ", "CH2 Volt/div, .5 ",
      "CH1 Offset, 0 ", "CH2 Offset,-.25 ", "CH1 Coupling,DC", "CH2 Coupling,AC",
      "CH1 Bandwidth,FULL", "CH2 Bandwidth,20MHz", "Points , 5 ", "Ch1 V,Ch2 V",
      " 0 ,-.5 ", " 5 , 1E-05 ", " .0123 , 1.234568E+07 ", "-1 , 100000 ", " 2.5 ,-3 "}));
  // Texts go out in Shift_JIS.
  s.AcqMode = "単発";
  ASSERT_EQ(WriteWaveFile(path, s, t.in()), 0);
  EXPECT_NE(readBytes(path).find("Acquisition Mode," + core::toShiftJis("単発") + "\r\n"),
            std::string::npos);
}

TEST_F(WaveFileTest, RoundTripRestoresSetupAndSamples) {
  for (int16_t channels : {int16_t{4}, int16_t{2}}) {
    SCOPED_TRACE(channels);
    core::WaveSetup s = sampleSetup(channels);
    s.Delay = -2.5e-5f;
    s.TimePerDiv = 5e-5f;
    s.Points = 3001;
    Tables t(kSmall);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> volts(-12, 12);
    std::uniform_int_distribution<int> scale(-30, 30);
    // Every seventh sample is scaled by 2 to a power from -30 to 30, which can take it far below
    // 1E-05 or above 1E+09, so both plain and exponent texts make the trip.
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < s.Points; ++i)
        t.ch[c][i] = i % 7 == 0 ? std::ldexp(volts(rng), scale(rng)) : volts(rng);
    t.ch[0][0] = 0;
    t.ch[1][1] = -0.0f;
    const std::string path = dir.file("trip.csv");
    ASSERT_EQ(WriteWaveFile(path, s, t.in()), 0);

    core::WaveSetup back;  // fresh, as after start-up
    back.Coupling[0] = "kept";
    Tables r(kSmall);
    const Tables previous(kSmall, 9.5f);
    std::string reason;
    ASSERT_EQ(ReadWaveFile(path, back, r.out(), previous.in(), reason, smallTables()), 0)
        << reason;
    EXPECT_EQ(back.ModelName, s.ModelName);
    EXPECT_EQ(back.ChannelCount, channels);
    EXPECT_EQ(back.FileVersion, s.FileVersion);
    EXPECT_EQ(back.AcqTime, " " + s.AcqTime);  // the space after the comma belongs to the value
    EXPECT_EQ(back.TimePerDiv, s.TimePerDiv);
    EXPECT_EQ(back.Delay, s.Delay);
    EXPECT_EQ(back.Delta, s.Delta);
    EXPECT_EQ(back.AcqMode, s.AcqMode);
    EXPECT_EQ(back.Points, s.Points);
    for (int c = 0; c < channels; ++c) {
      EXPECT_EQ(back.ChDisplay[c], s.ChDisplay[c]) << c;
      EXPECT_EQ(back.VoltPerDiv[c], s.VoltPerDiv[c]) << c;
      EXPECT_EQ(back.ChOffset[c], s.ChOffset[c]) << c;
    }
    EXPECT_EQ(back.Coupling[0], "kept");  // coupling and bandwidth are not read back
    EXPECT_EQ(back.Bandwidth[0], "");
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < s.Points; ++i) {
        // The text holds seven digits, so the sample is compared with its value after that
        // rounding, not with the original: 12345678 would come back as 12345680. In the
        // two-channel file, channels 3 and 4 take 9.5 from the previous tables.
        const float want = c < channels ? afterText(t.ch[c][i]) : 9.5f;
        ASSERT_EQ(r.ch[c][i], want) << "channel " << c << " sample " << i;
      }
      EXPECT_EQ(r.ch[c][s.Points], -777.0f) << "nothing written past Points";
    }
  }
}

TEST_F(WaveFileTest, ReadsTheFixtures) {
  core::WaveSetup s;
  s.ChannelCount = 4;
  s.VoltPerDiv[2] = 7;
  Tables t(kSmall);
  const Tables previous(kSmall, 1.25f);
  std::string reason;
  ASSERT_EQ(ReadWaveFile(kData + "two_channel.csv", s, t.out(), previous.in(), reason,
                         smallTables()), 0) << reason;
  EXPECT_EQ(s.ChannelCount, 2);
  EXPECT_EQ(s.Points, 5);
  EXPECT_EQ(s.ChDisplay[1], "OFF");
  EXPECT_EQ(s.ChOffset[1], -0.25f);
  EXPECT_EQ(s.VoltPerDiv[2], 7);  // no line for it: keeps its value
  const float c1[] = {0, 5, 4.96f, -0.04f, 12345680};
  const float c2[] = {0, -0.5f, 0.0123f, 1e-5f, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.ch[0][i], c1[i]) << i;
    EXPECT_EQ(t.ch[1][i], c2[i]) << i;
    EXPECT_EQ(t.ch[2][i], 1.25f) << "two-value rows keep channel 3";
    EXPECT_EQ(t.ch[3][i], 1.25f) << "two-value rows keep channel 4";
  }

  core::WaveSetup j;
  Tables u(kSmall);
  ASSERT_EQ(ReadWaveFile(kData + "shift_jis_text.csv", j, u.out(), nullptr, reason,
                         smallTables()), 0) << reason;
  EXPECT_EQ(j.AcqTime, " 2024年5月6日 07:08");
  EXPECT_EQ(j.AcqMode, "単発");
  EXPECT_EQ(j.FileVersion, "版2");  // not Shift_JIS: taken as UTF-8
  EXPECT_EQ(u.ch[3][1], -4);

  // Channel numbers in keys count from 1, so 0 has no entry to go to and the read fails.
  EXPECT_EQ(ReadWaveFile(kData + "offset_channel0.csv", j, u.out(), nullptr, reason,
                         smallTables()), -1);
  EXPECT_EQ(reason, "bad channel number in key CH0 Offset");
}

TEST_F(WaveFileTest, PointsLineAndRowCount) {
  struct Case {
    const char* name;
    std::string text;
    int32_t pointsBefore;
    int32_t points;
  };
  const Case cases[] = {
      // Without a Points line the file is read to its end, whatever the wave set before held.
      {"no Points line, 1015 rows", header4() + rows4(1015), 0, 1015},
      {"no Points line, shorter wave set before", header4() + rows4(1005), 10, 1005},
      {"no Points line, longer wave set before", header4() + rows4(1005), 3000, 1005},
      {"Points 1000 with 1500 rows", header4("Points , 1000 ") + rows4(1500), 0, 1000},
      {"Points line after the data heading", header4() + "Points , 7 \r\n" + rows4(20), 0, 7},
      {"Points reached exactly by the last row", header4("Points , 20 ") + rows4(20), 50, 20},
      {"rows after a Points stop are not read", header4("Points , 3 ") + rows4(3) + "junk\r\n",
       0, 3},
      {"LF line ends", header4("Points , 30 ") + rows4(30), 0, 30},
      {"blank and space-only lines skipped",
       header4() + rows4(2) + "\r\n   \r\n\t\r\n\r\n" + rows4(3, 2), 0, 5},
      {"second data heading starts over", header4() + rows4(40) + "Ch1 V,Ch2 V\r\n" +
       rows4(10, 100), 0, 10},
      {"data line before the heading ignored",
       "ModelName,DS-5354\r\n 99 , 99 , 99 , 99 \r\n" + header4() + rows4(4), 0, 4},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? " (one thread)" : " (threads)"));
      std::string text = c.text;
      // This case is built with CRLF like the others; the CRs are taken out here, which leaves
      // lines ended by LF alone.
      if (std::string(c.name) == "LF line ends") {
        std::string lf;
        for (char ch : text)
          if (ch != '\r') lf.push_back(ch);
        text = lf;
      }
      core::WaveSetup s;
      s.Points = c.pointsBefore;
      Tables t(kSmall);
      WaveReadOptions o = smallTables(threads);
      // A row such as " 5 , 5 , 5 , 5 " takes 17 bytes with its CRLF, so a block of 512 bytes
      // holds about 30 of them and the files of a thousand rows run over many blocks.
      o.minChunkBytes = 64;
      o.blockBytes = 512;
      const Read r = read(text, s, t, o);
      ASSERT_EQ(r.status, 0) << r.reason;
      EXPECT_EQ(s.Points, c.points);
      // After the second heading, row 0 holds 100 rather than 0. Slot 10 can still hold a row of
      // the first section, so the check for an untouched slot is skipped for this case.
      const bool restarted = std::string(c.name) == "second data heading starts over";
      for (int32_t i = 0; i < c.points; ++i)
        ASSERT_EQ(t.ch[3][i], restarted ? 100 + i : i) << "row " << i;
      if (!restarted) {
        EXPECT_EQ(t.ch[0][c.points], -777.0f) << "a row past Points was stored";
      }
    }
  }
}

TEST_F(WaveFileTest, HeaderKeysInTheirOrder) {
  core::WaveSetup s;
  s.TimePerDiv = 3;  // no Time/div line below: keeps its value
  s.AcqMode = "kept";
  s.ChDisplay[4] = "x";
  // The order in which keys are tried decides: a key ending in "Time" is an acquisition time even
  // if it begins with Time/div(second). The later line wins, so AcqTime ends as " 9 " with its
  // spaces, and TimePerDiv keeps 3.
  const std::string text = lines({
      "Acquisition Time, now",  // last four characters "Time" win over everything after
      "Delay (second), 1.5 ", "Delta (second), 2E-6 ",
      "Trigger Address, 123 ", "CH1 Coupling,DC", "CH5 Display,ON", "CH6 Volt/div, 4 ",
      "Time/div(second)xTime, 9 ",  // ends in "Time": an acquisition time
      "ModelName,ABC", "Ch1 V", " 1 , 2 "});
  Tables t(kSmall);
  const Read r = read(text, s, t);
  ASSERT_EQ(r.status, 0) << r.reason;
  EXPECT_EQ(s.AcqTime, " 9 ");
  EXPECT_EQ(s.Delay, 1.5f);
  EXPECT_EQ(s.Delta, 2e-6f);
  EXPECT_EQ(s.TimePerDiv, 3);
  EXPECT_EQ(s.AcqMode, "kept");
  // Display goes up to channel 5 and Volt/div up to channel 6; DamagedInputFailsWithAReason has
  // the next number of each refused.
  EXPECT_EQ(s.ChDisplay[4], "ON");
  EXPECT_EQ(s.VoltPerDiv[5], 4);
  EXPECT_EQ(s.ModelName, "ABC");
  EXPECT_EQ(s.ChannelCount, 0);  // the last character is not a digit
  EXPECT_EQ(s.Coupling[0], "");
}

TEST_F(WaveFileTest, DamagedInputFailsWithAReason) {
  std::mt19937 rng(7);
  std::string garbage(1 << 16, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // empty: any reason
  };
  const Case cases[] = {
      {"empty file", "", "no Ch1 V data section"},
      {"header only", lines({"ModelName,DS-5354", "Points , 10 "}), "no Ch1 V data section"},
      {"heading without rows", header4() + "\r\n\r\n", "no data rows"},
      {"binary garbage", garbage, ""},
      {"huge line", header4() + std::string(kMaxWaveLineBytes + 10, '1'),
       "line 7 is longer than 1048576 bytes"},
      {"huge header line", std::string(3 << 20, 'x'), "line 1 is longer than 1048576 bytes"},
      {"Volt/div not a number", header4() + rows4(1) + "CH1 Volt/div, abc \r\n",
       "bad Volt/div value on line 8"},
      {"Time/div empty", "Time/div(second),\r\n" + header4() + rows4(1),
       "bad Time/div value on line 1"},
      {"Offset out of float range", "CH2 Offset, 1E+39 \r\n" + header4() + rows4(1),
       "bad Offset value on line 1"},
      {"Delta with trailing text", "Delta (second), 1E-06 s\r\n" + header4() + rows4(1),
       "bad Delta value on line 1"},
      {"Delta zero", "Delta (second), 0\r\n" + header4() + rows4(1), "bad Delta value on line 1"},
      {"Delta negative", "Delta (second), -1E-06\r\n" + header4() + rows4(1),
       "bad Delta value on line 1"},
      {"Delta below float32", "Delta (second), 1E-60\r\n" + header4() + rows4(1),
       "bad Delta value on line 1"},
      {"Points not a number", header4("Points , many ") + rows4(1), "bad Points value on line 6"},
      {"Points above capacity", header4("Points , 4097 ") + rows4(1),
       "Points value 4097 on line 6 is above the 4096 samples a table holds"},
      {"Points below the rows before it", header4() + rows4(5) + "Points , 3 \r\n" + rows4(1),
       "Points value 3 on line 12 is below the 5 data rows before it"},
      {"too many rows", header4() + rows4(4097), "more than 4096 data rows"},
      {"Display of channel 6", "CH6 Display,ON\r\n" + header4() + rows4(1),
       "bad channel number in key CH6 Display"},
      {"Volt/div of channel 7", "CH7 Volt/div, 1 \r\n" + header4() + rows4(1),
       "bad channel number in key CH7 Volt/div"},
      {"Offset without a number", "CHx Offset, 1 \r\n" + header4() + rows4(1),
       "bad channel number in key CHx Offset"},
      {"data value beyond float32", header4() + rows4(3) + " 1 , 1E+39 \r\n",
       "data value beyond the float32 range on line 10"},
      {"data value beyond float32 after text", header4() + rows4(3) + " 1x ,-1E+39V \r\n",
       "data value beyond the float32 range on line 10"},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? " (one thread)" : " (threads)"));
      core::WaveSetup s;
      s.Points = 77;
      Tables t(kSmall);
      WaveReadOptions o = smallTables(threads);
      o.minChunkBytes = 64;
      // The overlong line of more than 1048576 characters runs over some 256 of these blocks, so
      // its length has to be counted across them.
      o.blockBytes = 4096;
      const Read r = read(c.text, s, t, o);
      EXPECT_EQ(r.status, -1);
      EXPECT_FALSE(r.reason.empty());
      if (!c.reason.empty()) {
        EXPECT_EQ(r.reason, c.reason);
      }
      EXPECT_EQ(s.Points, 77) << "Points is only set by a successful read";
    }
  }

  core::WaveSetup s;
  Tables t(kSmall);
  std::string reason;
  EXPECT_EQ(ReadWaveFile(dir.file("missing.csv"), s, t.out(), nullptr, reason), -1);
  EXPECT_EQ(reason, "cannot open the file");
  EXPECT_EQ(ReadWaveFile(dir.path().string(), s, t.out(), nullptr, reason), -1);
  EXPECT_EQ(reason, "cannot read the file");
}

// Inputs that may never end, or never start, are refused before a byte is read; opening a FIFO
// that no process writes to does not wait for one.
TEST_F(WaveFileTest, EndlessInputsAreNotRegularFiles) {
  const std::string fifo = dir.file("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir.file("socket.csv");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size; strictly less leaves room for the terminating NUL that the copy
  // below includes.
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock, 1), 0);
  const std::string link = dir.file("link.csv");  // a symbolic link to a FIFO is one too
  std::filesystem::create_symlink(fifo, link);

  // /dev/null would end at once, yet it is refused too: the kind of file decides, not whether its
  // data would run out. The link shows that the kind of its target counts.
  for (const std::string& path : {fifo, link, std::string("/dev/urandom"),
                                  std::string("/dev/zero"), std::string("/dev/null"), socketPath}) {
    SCOPED_TRACE(path);
    core::WaveSetup s;
    s.Points = 77;
    Tables t(kSmall);
    std::string reason;
    EXPECT_EQ(ReadWaveFile(path, s, t.out(), nullptr, reason, smallTables()), -1);
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_EQ(s.Points, 77);
    EXPECT_EQ(t.ch[0][0], -777.0f);
  }
  ::close(sock);

  // The FIFO with a writer that holds it open and has written a wave file into it: still refused.
  const int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const std::string text = header4() + rows4(3);
  // The text is 167 bytes, which fits the pipe's buffer, so the write returns although nothing has
  // been read yet.
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  core::WaveSetup s;
  Tables t(kSmall);
  std::string reason;
  EXPECT_EQ(ReadWaveFile(fifo, s, t.out(), nullptr, reason, smallTables()), -1);
  EXPECT_EQ(reason, "not a regular file");
  ::close(writer);
}

// Values as spreadsheets and hand edits leave them, and files cut short: read as far as they go
// and named in the warnings, the same by the one-thread and the threaded reader.
TEST_F(WaveFileTest, LenientRowsAndShortFilesAreReadAndNamed) {
  std::mt19937 rng(7);
  std::string garbage(1 << 16, '\0');
  // The bytes run from 40 to 239, so the garbage is one line of 65536 bytes, well under the line
  // limit.
  for (char& c : garbage) c = static_cast<char>(rng() % 200 + 40);  // no CR, LF or NUL
  const std::string full = header4("Points , 1000 ") + rows4(1000);
  struct Case {
    const char* name;
    std::string text;
    // 0 where the count is not fixed in advance; the test then asks for more than 5 points and
    // compares, if anything, just the start of the last warning.
    int32_t points;
    std::vector<std::array<float, 4>> last;  // the last rows read (-777: untouched)
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"unit after the numbers", header4() + rows4(3) + "0.0769V,-1.5 V , 2e-3V,+4D1mV\r\n", 4,
       {{0.0769f, -1.5f, 2e-3f, 40}},
       {"4 values on line 10 have text after their number (the number is read)"}},
      {"empty and text fields", header4() + rows4(3) + ",2,3,4\r\n1,,3,\r\nEND\r\n", 6,
       {{0, 2, 3, 4}, {1, 0, 3, 0}, {0, 0, -777, -777}},
       {"5 values on lines 10\u2013" "12 are not numbers (read as 0 V)"}},
      {"one and three values", header4() + rows4(3) + " 1 \r\n 1 , 2 , 3 \r\n", 5,
       {{1, 0, -777, -777}, {1, 2, 3, 0}},
       {"2 values on lines 10\u2013" "11 are not numbers (read as 0 V)"}},
      {"one value not a number", header4() + rows4(3) + " 1 , 2 , x , 4 \r\n", 4,
       {{1, 2, 0, 4}}, {"1 value on line 10 is not a number (read as 0 V)"}},
      {"both kinds", header4() + rows4(2) + "2V,2,2,2\r\n" + rows4(1, 3) + "4,nan,4,4V\r\n", 5,
       {{4, 0, 4, 4}},
       {"1 value on line 11 is not a number (read as 0 V)",
        "2 values on lines 9\u2013" "11 have text after their number (the number is read)"}},
      {"ends at a line end", header4("Points , 1000 ") + rows4(500), 500, {{499, 499, 499, 499}},
       {"the file ends after 500 of 1000 data rows"}},
      {"ends inside a line", full.substr(0, full.size() / 2 - 3), 0, {},
       {"the file ends after"}},
      {"short and lenient", header4("Points , 10 ") + rows4(2) + "1,2,3,4 V", 3,
       {{1, 2, 3, 4}},
       {"1 value on line 10 has text after its number (the number is read)",
        "the file ends after 3 of 10 data rows"}},
      {"text lines in the data section", header4() + rows4(5) + garbage, 0, {}, {}},
  };
  for (const Case& c : cases) {
    // Filled in the first pass, so 1 must stay ahead of 4 in the list of thread counts.
    std::vector<std::string> oneThread;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? " (one thread)" : " (threads)"));
      core::WaveSetup s;
      s.Points = 77;
      Tables t(kSmall);
      WaveReadOptions o = smallTables(threads);
      o.minChunkBytes = 64;
      o.blockBytes = 4096;
      // An entry already in the list must be gone afterwards: the reader has to start the list
      // anew.
      std::vector<std::string> warnings = {"left over"};
      o.warnings = &warnings;
      const Read r = read(c.text, s, t, o);
      ASSERT_EQ(r.status, 0) << r.reason;
      if (threads == 1) {
        oneThread = warnings;
      } else {
        EXPECT_EQ(warnings, oneThread) << "both readers name the same values";
      }
      if (c.points > 0) {
        ASSERT_EQ(s.Points, c.points);
        EXPECT_EQ(warnings, c.warnings);
        // Rows before the listed ones hold their own index. In "both kinds" the row "2V,2,2,2" is
        // row 2, so it fits this pattern and just row 4 is listed.
        const int32_t first = c.points - static_cast<int32_t>(c.last.size());
        for (size_t i = 0; i < c.last.size(); ++i)
          for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(t.ch[ch][first + i], c.last[i][ch]) << "row " << first + i << " ch " << ch;
        for (int32_t i = 0; i < first; ++i) ASSERT_EQ(t.ch[0][i], i) << "row " << i;
      } else {
        EXPECT_GT(s.Points, 5);
        ASSERT_FALSE(warnings.empty());
        if (!c.warnings.empty()) {
          // rfind from position 0 can match at the start alone, so this tests a prefix; the row
          // count that follows in the warning depends on where the cut fell.
          EXPECT_EQ(warnings.back().rfind(c.warnings[0], 0), 0u) << warnings.back();
        }
      }
    }
  }
  // Plain rows, also in the forms other writers use, give no warning.
  core::WaveSetup s;
  Tables t(kSmall);
  WaveReadOptions o = smallTables();
  std::vector<std::string> warnings = {"left over"};
  o.warnings = &warnings;
  // The second and third rows have a blank or empty third field, which makes them two-value rows;
  // the x behind it is not looked at and gives no warning. Three rows meet Points 3, so no warning
  // about a short file comes either.
  ASSERT_EQ(read(header4("Points , 3 ") + lines({"+1.5 , 2D3 ,-.5,1e-3", "1,2, ", "1,2,,x"}),
                 s, t, o).status, 0);
  EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST_F(WaveFileTest, LongestLine) {
  // A line of kMaxWaveLineBytes (its CR counted, its LF not) is read; one byte more is refused.
  for (int threads : {1, 4}) {
    for (size_t extra : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(extra) + " over");
      std::string row = " 1 , 2 , 3 , 4 ,";
      // One byte is kept back for the CR added below, which brings the line to 1048576 bytes plus
      // extra.
      row.resize(kMaxWaveLineBytes - 1 + extra, 'x');  // ignored fields after the fourth
      core::WaveSetup s;
      Tables t(kSmall);
      WaveReadOptions o = smallTables(threads);
      o.minChunkBytes = 64;
      const Read r = read(header4() + rows4(2) + row + "\r\n" + rows4(2), s, t, o);
      if (extra == 0) {
        ASSERT_EQ(r.status, 0) << r.reason;
        EXPECT_EQ(s.Points, 5);
        EXPECT_EQ(t.ch[3][2], 4);
      } else {
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.reason, "line 9 is longer than 1048576 bytes");
      }
    }
  }
}

TEST_F(WaveFileTest, AcceptsLenientForms) {
  // Numbers in the forms other writers use; a stray CR inside a line is dropped.
  const std::string text = header4() + lines({
      "1,2,3,4", "+1.5 ,\t-2. , .5 , 2D3 ", " 1e-3,1E+02,-0,7 ", "1,2, ", "1,2,,9",
      "1,2,3,4,5,6", " 1\r.5 , 2 , 3 , 4 "});
  core::WaveSetup s;
  Tables t(kSmall);
  const Tables previous(kSmall, 8);
  const Read r = read(text, s, t, smallTables(), previous.in());
  ASSERT_EQ(r.status, 0) << r.reason;
  ASSERT_EQ(s.Points, 7);
  // 2D3 gives 2000, the D serving as exponent letter, and -0 compares equal to the 0 given here.
  // The rows "1,2, " and "1,2,,9" lack a third value, so channels 3 and 4 take 8 from the previous
  // tables and the 9 is passed over.
  const std::vector<std::array<float, 4>> want = {
      {1, 2, 3, 4}, {1.5f, -2, 0.5f, 2000}, {1e-3f, 100, 0, 7}, {1, 2, 8, 8}, {1, 2, 8, 8},
      {1, 2, 3, 4}, {1.5f, 2, 3, 4}};
  for (size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.ch[c][i], want[i][c]) << "row " << i << " ch " << c;
}

TEST_F(WaveFileTest, WriteFailuresAreReportedAndKeepTheOldFile) {
  core::WaveSetup s = sampleSetup(4);
  s.Points = 2000;
  Tables t(kSmall, 1.0f);
  const std::string path = dir.file("old.csv");
  writeBytes(path, "old contents");

  // A write that fails part way (the file size limit stops it).
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
  // writer can report.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 2000 rows of " 1 , 1 , 1 , 1 " at 17 bytes make 34000, so the limit is met part way through
  // the rows. Just the soft limit is lowered, since an unprivileged process could not raise the
  // hard one again.
  small.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = WriteWaveFile(path, s, t.in());
  // Limit and handler go back before the checks, so that neither the checks nor later tests run
  // under the small limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(readBytes(path), "old contents");

  EXPECT_EQ(WriteWaveFile(dir.file("no/such/folder.csv"), s, t.in()), -1);
  // A folder in the target's place cannot be replaced by a file, so the write has to fail and
  // leave it there.
  std::filesystem::create_directory(dir.file("a_folder"));
  EXPECT_EQ(WriteWaveFile(dir.file("a_folder"), s, t.in()), -1);
  // One past the limit. The count has to be refused up front, as the tables behind t hold just
  // 4096 samples each.
  s.Points = core::kSampleSlots + 1;
  EXPECT_EQ(WriteWaveFile(path, s, t.in()), -1);
  EXPECT_EQ(readBytes(path), "old contents");
  // Nothing but the two entries made above is left in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST_F(WaveFileTest, AppendWaveCsvTable) {
  Tables t(kSmall);
  const float values[4][2] = {{0.0123f, 1}, {-0.5f, 2}, {1e-5f, 3}, {12345678, 4}};
  for (int c = 0; c < 4; ++c) std::copy(values[c], values[c] + 2, t.ch[c].begin());
  const std::string path = dir.file("table.csv");
  // The title is in Shift_JIS and comes again with each appended block.
  const std::string title = core::toShiftJis("//波形のcsv形式ファイル") + "\r\n";

  // A true flag leaves its channel out. Without channel 4 the heading still ends in a comma while
  // the rows do not. Numbers have a leading zero here, 0.0123 against .0123 in the wave file.
  ASSERT_EQ(AppendWaveCsv(path, t.in(), 2, {false, false, false, true}), 0);
  EXPECT_EQ(readBytes(path), title + lines({"Address,Ch1(V),Ch2(V),Ch3(V),",
                                            "0,0.0123,-0.5,1E-05", "1,1,2,3"}));
  // A second call appends a whole new block; channel 2 off leaves its field empty.
  ASSERT_EQ(AppendWaveCsv(path, t.in(), 1, {false, true, false, false}), 0);
  EXPECT_EQ(readBytes(path), title + lines({"Address,Ch1(V),Ch2(V),Ch3(V),",
                                            "0,0.0123,-0.5,1E-05", "1,1,2,3"}) +
                                 title + lines({"Address,Ch1(V),,Ch3(V),Ch4(V)",
                                                "0,0.0123,,1E-05,1.234568E+07"}));
  // Appending creates a missing file but not a missing folder.
  EXPECT_EQ(AppendWaveCsv(dir.file("no/such/folder.csv"), t.in(), 1, {}), -1);
}

}  // namespace
}  // namespace pm::sources
