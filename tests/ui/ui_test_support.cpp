// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ui_test_support.h"

#include <vector>

#include "core/model.h"
#include "sources/wave_file.h"

namespace pm::ui::testing {

// Writes a fixed four-channel wave file for tests to load, and reads output files back either as
// raw bytes or as lines. The line splitter works on the raw text from the byte reader, so CR LF
// pairs reach it unchanged.
void writeEncoderWave(const std::string& path) {
  const int32_t n = 10000;
  std::vector<float> ch[4];
  for (int c = 0; c < 4; ++c) {
    ch[c].resize(n);
    for (int32_t i = 0; i < n; ++i) {
      if (c < 3) {
        const int p = 100 << c;
        // Each period starts low: with c = 1, p is 200, so samples 0-99 are 0 V and 100-199 are 5
        // V.
        ch[c][static_cast<size_t>(i)] = (i % p) < p / 2 ? 0.0f : 5.0f;
      } else {
        ch[c][static_cast<size_t>(i)] = (i >= 2000 && i < 6000) ? 5.0f : 0.0f;
      }
    }
  }
  core::WaveSetup su;
  su.ModelName = "DS-5354";
  su.ChannelCount = 4;
  su.FileVersion = "1.0";
  su.AcqTime = " 2026/12/18 10:00:00";
  su.TimePerDiv = 1e-3f;
  su.Delta = 1e-6f;
  su.Points = n;
  su.AcqMode = "AUTO";
  for (int c = 0; c < 4; ++c) {
    su.ChDisplay[static_cast<size_t>(c)] = "ON";
    su.VoltPerDiv[static_cast<size_t>(c)] = 2.0f;
  }
  const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  if (sources::WriteWaveFile(path, su, tables) != 0) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::filesystem::path& p) {
  // Binary mode keeps CR LF as stored; a file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> fileLines(const std::filesystem::path& p) {
  const std::string s = readFile(p);
  std::vector<std::string> out;
  size_t start = 0;
  // A closing CR LF adds no empty last line: "a\r\nb\r\n" gives two entries, and an empty file
  // gives none.
  while (start < s.size()) {
    const size_t end = s.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

}  // namespace pm::ui::testing
