// SPDX-License-Identifier: GPL-3.0-or-later
// The resume parameter file reader (readResumeBytes, and LoadResumeParam on the same bytes).
//
// The input is read twice, into the design record and into a record in which every value
// differs from its design value. A setting that the file set is then the same in both results;
// a setting that it did not set kept its start value in each. So, per file line:
// - every line's settings are either all set or all kept (no line half applied);
// - the lines set are the first ones, up to the line that failed (nothing after a failed line
//   is applied), and all of them when the reading succeeded (the encoder lines and the window
//   size at the end may be absent, as in a file of an older build);
// - a failed reading names a line and a reason.
// Then the record is written and read back: that always succeeds, and writing the result again
// gives the same bytes.
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/resume_file.h"

namespace {

using pm::shell::ResumeChannel;
using pm::shell::ResumeRecord;
using pm::shell::ResumeResult;

// Every value unlike its design value (and unlike what the design record's file would hold).
ResumeRecord otherRecord() {
  ResumeRecord r;
  r.MaxCycles = "777";
  r.Histerisis = "h?";
  r.SampleNo = "sample?";
  r.SampleIndex = "index?";
  r.IPAdressText = "127.0.0.77";
  r.ZoomRate = "zoom?";
  r.SaveWavesCheck = 2;
  r.SaveScreenCheck = 2;
  r.SmoothingNo = "smooth?";
  r.RepeatCheck = 2;
  r.TotalRepeats = "repeats?";
  for (int c = 0; c < 4; ++c) {
    ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    rc.ChInputSignal = static_cast<int16_t>(5 + c);
    rc.BackColor = -1000 - c;
    rc.ForeColor = -2000 - c;
    rc.VRate = "vrate?";
    rc.SigName = "name?";
    rc.DispOffCheck = 2;
  }
  r.Comment = "comment?\nsecond?";
  r.LimitPoints = "margin?";
  r.OmitRangeEffect = 2;
  r.RejectStart = -77;
  r.RejectEnd = -78;
  r.RejectRangeSet = true;
  r.MainForm = {-1.5f, -2.5f};
  r.WaveForm = {-3.5f, -4.5f};
  r.WaveFormAll = {-5.5f, -6.5f};
  r.MainFormSize = {-7.5f, -8.5f};
  r.ComparatorFilePath = "comparator?";
  r.DDSaveCheck = 2;
  r.DetailDataFolder = "folder?";
  r.DetailDataFile = "file?";
  r.DetailDataName = "detail?";
  r.WaveDataName = "wave?";
  r.WDSaveCheck = 2;
  r.DaqCheck = 2;
  r.PLevel = "level?";
  r.EncoderA = 4;
  r.EncoderB = 4;
  r.EncoderZ = 4;
  r.EncoderPPR = "ppr?";
  r.EncoderPhaseLow = "phase?";
  r.EncoderPhaseHigh = "phase?";
  r.EncoderStateLow = "state?";
  r.EncoderStateHigh = "state?";
  return r;
}

// The settings of each file line, in file order: equal in two records.
using Same = std::function<bool(const ResumeRecord&, const ResumeRecord&)>;

std::vector<std::pair<std::string, Same>> fileLines() {
  std::vector<std::pair<std::string, Same>> g;
  g.emplace_back("MaxCycles", [](auto& a, auto& b) { return a.MaxCycles == b.MaxCycles; });
  g.emplace_back("Histerisis", [](auto& a, auto& b) { return a.Histerisis == b.Histerisis; });
  g.emplace_back("SampleNo", [](auto& a, auto& b) { return a.SampleNo == b.SampleNo; });
  g.emplace_back("SampleIndex", [](auto& a, auto& b) { return a.SampleIndex == b.SampleIndex; });
  g.emplace_back("IPAdressText",
                 [](auto& a, auto& b) { return a.IPAdressText == b.IPAdressText; });
  g.emplace_back("ZoomRate", [](auto& a, auto& b) { return a.ZoomRate == b.ZoomRate; });
  g.emplace_back("SaveWavesCheck", [](auto& a, auto& b) { return a.SaveWavesCheck == b.SaveWavesCheck; });
  g.emplace_back("SaveScreenCheck", [](auto& a, auto& b) { return a.SaveScreenCheck == b.SaveScreenCheck; });
  g.back().first = "SaveWavesCheck/SaveScreenCheck (same line)";
  g.emplace_back("SmoothingNo", [](auto& a, auto& b) { return a.SmoothingNo == b.SmoothingNo; });
  g.emplace_back("RepeatCheck", [](auto& a, auto& b) { return a.RepeatCheck == b.RepeatCheck; });
  g.emplace_back("TotalRepeats (same line)",
                 [](auto& a, auto& b) { return a.TotalRepeats == b.TotalRepeats; });
  for (size_t c = 0; c < 4; ++c) {
    const std::string n = std::to_string(c);
    g.emplace_back("ChInputSignal" + n,
                   [c](auto& a, auto& b) { return a.ch[c].ChInputSignal == b.ch[c].ChInputSignal; });
    g.emplace_back("BackColor" + n,
                   [c](auto& a, auto& b) { return a.ch[c].BackColor == b.ch[c].BackColor; });
    g.emplace_back("ForeColor" + n,
                   [c](auto& a, auto& b) { return a.ch[c].ForeColor == b.ch[c].ForeColor; });
    g.emplace_back("VRate" + n, [c](auto& a, auto& b) { return a.ch[c].VRate == b.ch[c].VRate; });
    g.emplace_back("SigName" + n,
                   [c](auto& a, auto& b) { return a.ch[c].SigName == b.ch[c].SigName; });
    g.emplace_back("DispOffCheck" + n,
                   [c](auto& a, auto& b) { return a.ch[c].DispOffCheck == b.ch[c].DispOffCheck; });
  }
  g.emplace_back("Comment", [](auto& a, auto& b) { return a.Comment == b.Comment; });
  g.emplace_back("LimitPoints", [](auto& a, auto& b) { return a.LimitPoints == b.LimitPoints; });
  g.emplace_back("reject range", [](auto& a, auto& b) {
    return a.OmitRangeEffect == b.OmitRangeEffect && a.RejectStart == b.RejectStart &&
           a.RejectEnd == b.RejectEnd && a.RejectRangeSet == b.RejectRangeSet;
  });
  g.emplace_back("window positions", [](auto& a, auto& b) {
    return a.MainForm == b.MainForm && a.WaveForm == b.WaveForm && a.WaveFormAll == b.WaveFormAll;
  });
  g.emplace_back("ComparatorFilePath",
                 [](auto& a, auto& b) { return a.ComparatorFilePath == b.ComparatorFilePath; });
  g.emplace_back("DDSaveCheck", [](auto& a, auto& b) { return a.DDSaveCheck == b.DDSaveCheck; });
  g.emplace_back("detail data names", [](auto& a, auto& b) {
    return a.DetailDataFolder == b.DetailDataFolder && a.DetailDataFile == b.DetailDataFile &&
           a.DetailDataName == b.DetailDataName;
  });
  g.emplace_back("wave data name", [](auto& a, auto& b) {
    return a.WaveDataName == b.WaveDataName && a.WDSaveCheck == b.WDSaveCheck;
  });
  g.emplace_back("DaqCheck", [](auto& a, auto& b) { return a.DaqCheck == b.DaqCheck; });
  g.emplace_back("PLevel", [](auto& a, auto& b) { return a.PLevel == b.PLevel; });
  // The encoder lines come after the design's; a file without them (an older build's) is whole.
  g.emplace_back("encoder channels (optional)", [](auto& a, auto& b) {
    return a.EncoderA == b.EncoderA && a.EncoderB == b.EncoderB && a.EncoderZ == b.EncoderZ;
  });
  g.emplace_back("EncoderPPR (optional)", [](auto& a, auto& b) { return a.EncoderPPR == b.EncoderPPR; });
  g.emplace_back("encoder phase limits (optional)", [](auto& a, auto& b) {
    return a.EncoderPhaseLow == b.EncoderPhaseLow && a.EncoderPhaseHigh == b.EncoderPhaseHigh;
  });
  g.emplace_back("encoder state limits (optional)", [](auto& a, auto& b) {
    return a.EncoderStateLow == b.EncoderStateLow && a.EncoderStateHigh == b.EncoderStateHigh;
  });
  // After the encoder lines; a file without it (an older build's) is whole.
  g.emplace_back("main window size (optional)",
                 [](auto& a, auto& b) { return a.MainFormSize == b.MainFormSize; });
  return g;
}

// Settings that share a file line are one step of the line order: merge the entries whose
// name says "(same line)" into the entry before.
std::vector<std::pair<std::string, std::vector<Same>>> lineGroups() {
  std::vector<std::pair<std::string, std::vector<Same>>> out;
  for (auto& [name, same] : fileLines()) {
    if (name.find("(same line)") != std::string::npos && !out.empty())
      out.back().second.push_back(same);
    else
      out.push_back({name, {same}});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto groups = lineGroups();
  static const ResumeRecord design;
  static const ResumeRecord other = otherRecord();
  static pm::fuzz::MemoryFile file;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  ResumeRecord a = design;
  const ResumeResult ra = pm::shell::readResumeBytes(bytes, a);
  ResumeRecord b = other;
  const ResumeResult rb = pm::shell::readResumeBytes(bytes, b);
  PM_CHECK(ra.ok == rb.ok && ra.line == rb.line && ra.status == rb.status);
  PM_CHECK(ra.code() == 0 || ra.code() == -1);
  PM_CHECK(!ra.status.empty());
  if (!ra.ok) PM_CHECK(ra.line > 0);

  bool failedBefore = false;  // a line before this one kept its settings
  for (const auto& [name, sames] : groups) {
    bool set = true, kept = true;
    for (const Same& same : sames) {
      set = set && same(a, b);
      kept = kept && same(a, design) && same(b, other);
    }
    PM_CHECK_MSG(set != kept, name + " is half applied");
    PM_CHECK_MSG(!(set && failedBefore), name + " is applied after a line that was not");
    const bool optional = name.find("(optional)") != std::string::npos;
    PM_CHECK_MSG(set || !ra.ok || optional, name + " is not applied, yet the file was read whole");
    if (!set) failedBefore = true;
  }
  PM_CHECK_MSG(ra.ok || failedBefore, "a failed file applied every line");

  // The same bytes through the file reader.
  file.set(data, size);
  ResumeRecord c = design;
  const ResumeResult rc = pm::shell::LoadResumeParam(file.path(), c);
  PM_CHECK(rc.ok == ra.ok && rc.line == ra.line);
  PM_CHECK(c == a);

  // Whatever was read is written whole and reads back whole.
  const std::string first = pm::shell::resumeFileBytes(a);
  ResumeRecord back = other;
  const ResumeResult rback = pm::shell::readResumeBytes(first, back);
  PM_CHECK_MSG(rback.ok, rback.status);
  const std::string second = pm::shell::resumeFileBytes(back);
  PM_CHECK_MSG(first == second, "first write:\n" + first + "\nsecond write:\n" + second);
  return 0;
}
