// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed files of the fuzz corpus that the program's own writers make: resume files
// by SaveResumeParam and wave files by WriteWaveFile, a few rows each.
//   make_seeds CORPUS_DIR
// writes CORPUS_DIR/resume/*.txt and CORPUS_DIR/wave_file/*.csv (the wave files are also the
// seeds of wave_trans).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model.h"
#include "shell/resume_file.h"
#include "sources/wave_file.h"

namespace {

using pm::shell::ResumeRecord;

// Runs the program's own writers on values built in code, so the seeds have the form those writers
// give. main makes both folders, then passes save a default and a filled resume record and has
// wave build a four-channel and a two-channel file. Both helpers report success as a bool, which
// main folds into the exit code: 0 when every file was written, 1 when one failed, 2 for a wrong
// argument count.
bool save(const std::string& path, const ResumeRecord& r) {
  const pm::shell::ResumeResult res = pm::shell::SaveResumeParam(path, r);
  if (!res.ok) std::fprintf(stderr, "%s\n", res.status.c_str());
  return res.ok;
}

ResumeRecord richRecord() {
  ResumeRecord r;
  r.MaxCycles = "750000";
  r.Histerisis = "12.5";
  r.SampleNo = "ロット7 A";
  r.SampleIndex = "42";
  r.IPAdressText = "127.0.0.5";
  r.ZoomRate = "250";
  r.SaveWavesCheck = pm::shell::kTickTicked;
  r.SaveScreenCheck = pm::shell::kTickGrey;
  r.RepeatCheck = pm::shell::kTickTicked;
  r.TotalRepeats = "16000";
  const int16_t types[4] = {0, 8, 4, 9};
  for (size_t c = 0; c < 4; ++c) {
    r.ch[c].ChInputSignal = types[c];
    // Channel 2 gets a colour with the top bit set, a negative int32_t, beside the plain positive
    // value of the others.
    r.ch[c].BackColor = c == 1 ? static_cast<int32_t>(0x8000000Fu) : 0x00123456;
    r.ch[c].SigName = "エンコーダ相" + std::to_string(c + 1);
    // Gives 0, 1, 2, 0 over the four channels.
    r.ch[c].DispOffCheck = static_cast<int16_t>(c % 3);
  }
  r.Comment = "第1行: 周期測定\n//\n\n  indented line four";
  r.LimitPoints = "0.25";
  r.OmitRangeEffect = pm::shell::kTickTicked;
  r.RejectStart = 4700;
  r.RejectEnd = 5200;
  r.RejectRangeSet = true;
  r.MainForm = {120.5f, -30};
  r.WaveForm = {9397.5f, 3352.5f};
  r.ComparatorFilePath = "/home/op/limits,v2.csv";
  r.DDSaveCheck = pm::shell::kTickTicked;
  r.DetailDataFolder = "/tmp/out";
  r.DetailDataFile = "detail.csv";
  r.DetailDataName = "Detail";
  r.WaveDataName = "Wave";
  r.WDSaveCheck = pm::shell::kTickTicked;
  r.DaqCheck = pm::shell::kTickClear;
  r.PLevel = "45";
  return r;
}

bool wave(const std::string& path, int16_t channels, int32_t rows) {
  pm::core::WaveSetup s;
  s.ModelName = channels == 2 ? "DS-5352" : "DS-5354";
  s.ChannelCount = channels;
  s.FileVersion = "1";
  s.AcqTime = "2024/05/06 07:08:09";
  s.TimePerDiv = 1e-4f;
  s.Delay = -2.5e-5f;
  // The rows share ten time divisions: 12 rows at 1e-4 per division are 1e-3 / 12, about 8.33e-5
  // apart.
  s.Delta = s.TimePerDiv * 10 / static_cast<float>(rows);
  s.AcqMode = "SINGLE";
  s.Points = rows;
  for (int c = 0; c < 4; ++c) {
    s.ChDisplay[c] = c == 1 ? "OFF" : "ON";
    s.VoltPerDiv[c] = c == 2 ? 0.5f : 2.0f;
    s.ChOffset[c] = c == 3 ? -0.25f : 0.0f;
    s.Coupling[c] = "DC";
    s.Bandwidth[c] = "FULL";
  }
  std::vector<float> t[4];
  const float* ch[4];
  for (int c = 0; c < 4; ++c) {
    t[c].resize(static_cast<size_t>(rows));
    // A square wave that changes level every 4 + c rows, with a three-step ripple and a small
    // shift per channel. For c = 1 and i = 5 the value is 5.0 + 0.0246 - 0.01 = 5.0146.
    for (int32_t i = 0; i < rows; ++i)
      t[c][static_cast<size_t>(i)] = ((i / (4 + c)) % 2 ? 5.0f : 0.0f) + 0.0123f * static_cast<float>(i % 3) - 0.01f * static_cast<float>(c);
    // The pointer holds through the write below because t[c] is not resized again.
    ch[c] = t[c].data();
  }
  return pm::sources::WriteWaveFile(path, s, ch) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  fs::create_directories(dir / "resume");
  fs::create_directories(dir / "wave_file");
  bool ok = save((dir / "resume" / "design.txt").string(), ResumeRecord{});
  // The call stands left of && so that it runs even after an earlier failure, and one bad file
  // does not suppress the rest.
  ok = save((dir / "resume" / "rich.txt").string(), richRecord()) && ok;
  ok = wave((dir / "wave_file" / "written_4ch.csv").string(), 4, 12) && ok;
  ok = wave((dir / "wave_file" / "written_2ch.csv").string(), 2, 7) && ok;
  return ok ? 0 : 1;
}
