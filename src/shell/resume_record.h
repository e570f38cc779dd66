// SPDX-License-Identifier: GPL-3.0-or-later
// Every value the resume parameter file holds, as plain data: control texts and ticks as the
// main window's controls hold them, with the controls' design values as defaults. The window
// maps this record to its controls; the analysis snapshot and the main-window state take the
// parts they share with it through the copy functions at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "shell/main_state.h"

namespace pm::shell {

// Design text of IPAdressText: an address on the instrument's private network.
inline constexpr const char* kDesignIpAddress = "192.168.1.10";

// Client area of the main window (twips); the all-channel waveform window is placed at 0.7 of
// its width and 0.5 of its height from the main window's top-left corner.
inline constexpr float kMainFormWidth = 13425.0f;
inline constexpr float kMainFormHeight = 6705.0f;

// Check-box values.
inline constexpr int16_t kTickClear = 0;
inline constexpr int16_t kTickTicked = 1;
inline constexpr int16_t kTickGrey = 2;

// One channel's frame EachChTypeFrame(i) and the controls in it.
struct ResumeChannel {
  // List position of ChInputSignal(i); -1 when its text is not a list entry. "Period" by default.
  int16_t ChInputSignal = static_cast<int16_t>(core::SignalType::Period);
  int32_t BackColor = 0;  // 0x00BBGGRR; negative = system colour, kept unchanged
  int32_t ForeColor = 0;
  std::string VRate = "1";
  std::string SigName = "Signal Name";
  int16_t DispOffCheck = kTickClear;

  bool operator==(const ResumeChannel&) const = default;
};

// Left and top edge of a window, in twips.
struct WindowPlace {
  float Left = 0;
  float Top = 0;
  bool operator==(const WindowPlace&) const = default;
};

// Width and height of a window's client area, in twips.
struct WindowSize {
  float Width = 0;
  float Height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct ResumeRecord {
  std::string MaxCycles = "1000";
  std::string Histerisis = "10";
  std::string SampleNo = "Sample";
  std::string SampleIndex = "1";
  std::string IPAdressText = kDesignIpAddress;
  std::string ZoomRate = "10";
  int16_t SaveWavesCheck = kTickClear;
  int16_t SaveScreenCheck = kTickTicked;
  std::string SmoothingNo = "3";
  int16_t RepeatCheck = kTickClear;
  std::string TotalRepeats = "1000";
  std::array<ResumeChannel, core::kChannels> ch = designChannels();
  // Multi-line text; lines are separated by "\n" (a "\r\n" or a lone "\r" is written the same
  // way). The text the window starts with ends in a line break.
  std::string Comment = "Periods/Encoder Pulses Analyzing\n";
  std::string LimitPoints = "0";
  int16_t OmitRangeEffect = kTickClear;
  int32_t RejectStart = 0;
  int32_t RejectEnd = 0;
  bool RejectRangeSet = false;
  // Start-up places the main window at the screen's corner and the all-channel waveform window
  // relative to it; the per-channel window has no placement of its own and starts at the corner.
  WindowPlace MainForm{};
  WindowPlace WaveForm{};
  WindowPlace WaveFormAll{0.7f * kMainFormWidth, 0.5f * kMainFormHeight};
  std::string ComparatorFilePath;
  int16_t DDSaveCheck = kTickClear;
  // Empty until the file sets them; start-up then fills the defaults (SetDetailDataDefaults)
  // when DetailDataFolder is still empty.
  std::string DetailDataFolder;
  std::string DetailDataFile;
  std::string DetailDataName;
  std::string WaveDataName;
  int16_t WDSaveCheck = kTickClear;
  int16_t DaqCheck = kTickTicked;
  std::string PLevel = "50";
  // The "Encoder" frame, kept in lines after the design's: channel numbers 1..4 of A, B and the
  // index Z (0: "—"), the expected pulses per index (empty: not checked), the phase limits in
  // degrees and the state-width limits in percent.
  int16_t EncoderA = 1;
  int16_t EncoderB = 2;
  int16_t EncoderZ = 3;
  std::string EncoderPPR;
  std::string EncoderPhaseLow = "80";
  std::string EncoderPhaseHigh = "100";
  std::string EncoderStateLow = "20";
  std::string EncoderStateHigh = "30";
  // After the encoder lines: the size the main window had (it can be made larger than designed).
  WindowSize MainFormSize{kMainFormWidth, kMainFormHeight};
  // After the size: the record of every analysis — the station's name (empty: the host name),
  // the shared database it also goes to (postgresql://user@host:port/db, never with a
  // password; empty: none) and whether the per-cycle values are kept.
  std::string RecordStation;
  std::string RecordDatabase;
  int16_t KeepCycles = kTickClear;

  bool operator==(const ResumeRecord&) const = default;

  static std::array<ResumeChannel, core::kChannels> designChannels() {
    std::array<ResumeChannel, core::kChannels> c{};
    for (size_t i = 0; i < c.size(); ++i) {
      c[i].BackColor = core::kDefaultChannelBack[i];
      c[i].ForeColor = core::kDefaultChannelFore[i];
    }
    return c;
  }
};

namespace detail {
// A flag becomes a tick; a grey tick stays grey while the flag is false.
inline int16_t tickFromFlag(bool on, int16_t previous) {
  if (on) return kTickTicked;
  return previous == kTickTicked ? kTickClear : previous;
}
}  // namespace detail

// The encoder frame: channel numbers 1..4 (0: "—") in the record, indexes 0..3 (-1) in the
// settings.
inline core::EncoderSettings encoderFromRecord(const ResumeRecord& r) {
  const auto channel = [](int16_t n) { return n >= 1 && n <= core::kChannels ? n - 1 : -1; };
  core::EncoderSettings e;
  e.A = channel(r.EncoderA);
  e.B = channel(r.EncoderB);
  e.Z = channel(r.EncoderZ);
  e.PPR = r.EncoderPPR;
  e.PhaseLow = r.EncoderPhaseLow;
  e.PhaseHigh = r.EncoderPhaseHigh;
  e.StateLow = r.EncoderStateLow;
  e.StateHigh = r.EncoderStateHigh;
  return e;
}

inline void copyEncoderToRecord(const core::EncoderSettings& e, ResumeRecord& r) {
  const auto number = [](int ch) {
    return static_cast<int16_t>(ch >= 0 && ch < core::kChannels ? ch + 1 : 0);
  };
  r.EncoderA = number(e.A);
  r.EncoderB = number(e.B);
  r.EncoderZ = number(e.Z);
  r.EncoderPPR = e.PPR;
  r.EncoderPhaseLow = e.PhaseLow;
  r.EncoderPhaseHigh = e.PhaseHigh;
  r.EncoderStateLow = e.StateLow;
  r.EncoderStateHigh = e.StateHigh;
}

// The analysis snapshot's share of the record: control texts, the reject tick (value 1 =
// checked), per channel the type text, volt rate, display tick, name and colours, and the
// encoder frame. A list position that names no entry of the channel's list leaves the
// snapshot's type text as it is.
inline void copyRecordToSettings(const ResumeRecord& r, core::Settings& s) {
  s.PLevel = r.PLevel;
  s.Histerisis = r.Histerisis;
  s.SmoothingNo = r.SmoothingNo;
  s.MaxCycles = r.MaxCycles;
  s.LimitPoints = r.LimitPoints;
  s.OmitRangeEffect = r.OmitRangeEffect == kTickTicked;
  s.SampleNo = r.SampleNo;
  s.SampleIndex = r.SampleIndex;
  for (int c = 0; c < core::kChannels; ++c) {
    const ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    core::ChannelSettings& sc = s.ch[static_cast<size_t>(c)];
    const int listSize = c == 3 ? 10 : 9;
    if (rc.ChInputSignal >= 0 && rc.ChInputSignal < listSize)
      sc.InputSignal = core::kSignalTypeTexts[static_cast<size_t>(rc.ChInputSignal)];
    sc.VRate = rc.VRate;
    sc.DispOff = rc.DispOffCheck == kTickTicked;
    sc.SigName = rc.SigName;
    sc.BackColor = rc.BackColor;
    sc.ForeColor = rc.ForeColor;
  }
  s.Encoder = encoderFromRecord(r);
}

// The reverse: a type text that is no entry of the channel's list becomes position -1; a flag
// that agrees with the record's tick leaves the tick (also a grey one) unchanged.
inline void copySettingsToRecord(const core::Settings& s, ResumeRecord& r) {
  r.PLevel = s.PLevel;
  r.Histerisis = s.Histerisis;
  r.SmoothingNo = s.SmoothingNo;
  r.MaxCycles = s.MaxCycles;
  r.LimitPoints = s.LimitPoints;
  r.OmitRangeEffect = detail::tickFromFlag(s.OmitRangeEffect, r.OmitRangeEffect);
  r.SampleNo = s.SampleNo;
  r.SampleIndex = s.SampleIndex;
  for (int c = 0; c < core::kChannels; ++c) {
    const core::ChannelSettings& sc = s.ch[static_cast<size_t>(c)];
    ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    rc.ChInputSignal = static_cast<int16_t>(core::signalTypeFromText(c, sc.InputSignal));
    rc.VRate = sc.VRate;
    rc.DispOffCheck = detail::tickFromFlag(sc.DispOff, rc.DispOffCheck);
    rc.SigName = sc.SigName;
    rc.BackColor = sc.BackColor;
    rc.ForeColor = sc.ForeColor;
  }
  copyEncoderToRecord(s.Encoder, r);
}

// The detail-data names kept in the main-window state.
inline void copyRecordToState(const ResumeRecord& r, MainState& st) {
  st.DetailDataFolder = r.DetailDataFolder;
  st.DetailDataFile = r.DetailDataFile;
  st.DetailDataName = r.DetailDataName;
  st.WaveDataName = r.WaveDataName;
}

inline void copyStateToRecord(const MainState& st, ResumeRecord& r) {
  r.DetailDataFolder = st.DetailDataFolder;
  r.DetailDataFile = st.DetailDataFile;
  r.DetailDataName = st.DetailDataName;
  r.WaveDataName = st.WaveDataName;
}

}  // namespace pm::shell
