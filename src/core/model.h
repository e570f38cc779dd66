// SPDX-License-Identifier: GPL-3.0-or-later
// The shared model: the wave set (setup record and the sample tables of four channels), the
// per-channel result table and the per-cycle tables. One instance lives from start-up to
// shutdown; every table is allocated once at full capacity and overwritten in place.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/edge_list.h"
#include "core/encoder_measures.h"
#include "core/zeroed_array.h"

namespace pm::core {

inline constexpr int kChannels = 4;
inline constexpr int32_t kSampleSlots = 5'000'011;  // samples per channel table
inline constexpr int32_t kCycleSlots = 500'001;     // cycle records per channel
inline constexpr int32_t kMaxPeriods = 500'000;     // largest accepted MaxCycles
inline constexpr int32_t kSearchUnset = -9999;      // search fields of a fresh wave set

// Acquisition setup of the current wave set.
struct WaveSetup {
  std::string ModelName;
  int16_t ChannelCount = 0;
  std::string FileVersion;
  std::string AcqTime;
  std::string SamplingMode;
  float TimePerDiv = 0;
  float Delay = 0;
  float Delta = 0;
  int32_t Points = 0;
  float TrigLevel = 0;
  std::string TrigSource;
  std::string AcqMode;
  std::array<float, 6> VoltPerDiv{};
  std::array<float, 5> ChOffset{};
  std::array<bool, 5> ChInvert{};
  std::array<std::string, 5> Coupling;
  std::array<std::string, 5> Bandwidth;
  std::array<std::string, 5> ChDisplay;
  float CursorPos1 = 0;
  float CursorPos2 = 0;
  bool RejectRangeSet = false;
  int32_t ViewStart = 0;
  int32_t ViewEnd = 0;
  float ViewTimeDiv = 0;
  bool ExpandedView = false;
  float ZoomTimePerDiv = 0;
  float ZoomDelay = 0;
  int32_t ZoomStart = 0;
  int32_t ZoomEnd = 0;
  int32_t RejectStart = 0;
  int32_t RejectEnd = 0;
  int32_t SmoothCount = 0;
  int32_t SearchPoint = 0;
};

// Measurement kinds of the result table.
enum Kind : int { kAmplitude = 0, kDuty = 1, kTime = 2, kFrequency = 3, kRms = 4, kMaximum = 5,
                  kMinimum = 6 };
inline constexpr int kKinds = 7;

// One record of the result table: statistics of one kind of one channel, plus (kinds 0/1) limits
// and search state and (kind 0) the channel's levels and windows.
struct ChannelResult {
  bool NoCycle = false;
  double MinValue = 0;
  double MaxValue = 0;
  double MeanValue = 0;
  double SigmaValue = 0;
  int32_t CycleCount = 0;
  int32_t TotalCount = 0;
  int32_t CountUpperLimit = 0;
  int32_t CountLowerLimit = 0;
  bool CountGo = false;
  float UpperLimit = 0;
  float LowerLimit = 0;
  int16_t NgCount = 0;
  int16_t NgCompanion = 0;  // cleared together with NgCount
  int16_t SearchPos = 0;    // search-bar position picked last
  int32_t SearchMark = 0;   // middle-edge sample index of the cycle picked last
  float SearchValue = 0;    // second value of the picked mark entry
  float TopLevel = 0;
  float BaseLevel = 0;
  float CenterLevel = 0;
  int32_t AnaStart = 0;  // channel 4 only: common analysis window after the margin
  int32_t AnaEnd = 0;
  int32_t WinStart = 0;  // channel 4: gate window or whole record
  int32_t WinEnd = 0;
};

// Per-cycle measurements of one cycle.
struct CycleRecord {
  double Ample;
  double Duty;
  int32_t MidEdge;
  // Pulse-width types: the falling edge of the pulse whose PulseWidth this record holds
  // (written with it; the other fields of the record belong to the cycle before).
  int32_t PulseEdge;
  double PulseWidth;
  double PeriodLen;
  double Freq;
  double Rms;
  double MaxV;
  double MinV;
};

// A cycle found by a scan and not yet measured: its record and its three edges.
struct CycleSpan {
  int32_t record;
  int32_t e0, e1, e2;
};

// Per-cycle search marks: per limit row k (0 amplitude, 1 duty) the middle edge of an
// out-of-limit cycle and its value (fields 2k and 2k+1).
struct CycleMarkEntry {
  int32_t Mark0;
  float Value0;
  int32_t Mark1;
  float Value1;
};

class Model {
 public:
  Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  WaveSetup setup;
  int32_t WavePoints = 0;
  // ChResult[ch][kind], channel slots 0..5.
  std::array<std::array<ChannelResult, kKinds>, 6> ChResult{};

  // The volts of a channel. The writable table is taken to be written: codes still owed from
  // the volts as they are now (deferCodes) are made first.
  float* ChWave(int ch) {
    settleCodes();
    return wave_[ch].data();
  }
  const float* ChWave(int ch) const { return wave_[ch].data(); }
  // The converter codes of a channel, with any codes still owed made first.
  int16_t* ChRaw(int ch) {
    settleCodes();
    return raw_[ch].data();
  }
  const int16_t* ChRaw(int ch) const {
    settleCodes();
    return raw_[ch].data();
  }

  // Codes made from volts: make(volts, codes, n, offset, voltPerDiv) writes codes[0 .. n-1].
  using CodesFromVolts = void (*)(const float* volts, int16_t* codes, int32_t n, float offset,
                                  float voltPerDiv);
  // Owes channel ch the codes of its first n volts, made by `make` only when the codes (or the
  // writable volts) of any channel are first asked for: a source whose codes nobody reads (an
  // analysis of volts) never writes them. The result is that of calling make now. A debt
  // replaces the channel's earlier one.
  void deferCodes(int ch, CodesFromVolts make, int32_t n, float offset, float voltPerDiv);
  // Samples whose codes channel ch is owed (0: none).
  int32_t codesOwed(int ch) const;
  // Forgets what channel ch is owed: for a caller that is about to overwrite those codes (and
  // their volts) whole.
  void forgiveCodes(int ch);
  // Makes every code still owed (several channels side by side).
  void settleCodes() const {
    if (owedMask_.load(std::memory_order_acquire) != 0) settleOwedCodes();
  }

  CycleRecord& CycleData(int ch, int32_t k) { return cycles_[index(ch, k)]; }
  const CycleRecord& CycleData(int ch, int32_t k) const { return cycles_[index(ch, k)]; }
  CycleMarkEntry& CycleMark(int ch, int32_t k) { return marks_[index(ch, k)]; }
  const CycleMarkEntry& CycleMark(int ch, int32_t k) const { return marks_[index(ch, k)]; }

  // Scratch of a cycle scan of channel ch: the cycles it found, measured once the scan ends.
  CycleSpan* CycleSpans(int ch) { return spans_.data() + index(ch, 0); }

  // The edges the last cycle scan of channel ch found, at their threshold crossings.
  EdgeList& ChEdges(int ch) { return edges_[static_cast<size_t>(ch)]; }
  const EdgeList& ChEdges(int ch) const { return edges_[static_cast<size_t>(ch)]; }
  // The encoder measures of the last analysis.
  EncoderMeasures Encoder;

  // Scratch tables of one instrument transfer.
  int16_t* RawScratch() { return rawScratch_.data(); }
  float* VoltScratch() { return voltScratch_.data(); }

  // Staging tables for a wave source that must leave the current wave set intact until it has
  // succeeded: fill StageWave(ch), then commitStagedWaves() swaps them in. The tables swapped
  // out are released: between two wave sets only one set of sample tables stays resident, and
  // the staging tables read 0 until filled again.
  float* StageWave(int ch) { return stage_[ch].data(); }
  void commitStagedWaves();
  // Staged codes beside the staged volts, for a source that delivers both (the instrument):
  // fill StageRaw(ch) and StageWave(ch), then commitStagedChannel(ch) makes them the channel's
  // ChRaw and ChWave tables and releases the previous ones. swapStagedChannel(ch) exchanges
  // them and keeps both (a search on the staged samples swaps them in and back out).
  int16_t* StageRaw(int ch) { return stageRaw_[ch].data(); }
  // Asks for huge pages for the first n staged samples of channel ch (both tables), before a
  // long record is written there whole.
  void adviseHugeStage(int ch, size_t n) {
    stage_[ch].adviseHugePages(n);
    stageRaw_[ch].adviseHugePages(n);
  }
  void swapStagedChannel(int ch);
  void commitStagedChannel(int ch);

  // The kind-0 record of channel 4 carries the common windows.
  ChannelResult& window() { return ChResult[3][0]; }
  const ChannelResult& window() const { return ChResult[3][0]; }

  // True when channel ch (0..3) belongs to the wave set: channels 3 and 4 of a 2-channel set do
  // not, whatever the tables still hold.
  bool channelPresent(int ch) const { return ch < 2 || setup.ChannelCount != 2; }

  // Reads stored sample i of a channel, clamped to the valid samples 0 .. WavePoints-1.
  float sampleAt(int ch, int32_t i) const;

  // Kinds 0 and 1 of channel ch: statistics, counts, NgCount and its companion to 0, NoCycle false.
  void ClearChannelResults(int ch);
  // Every statistic and count of all seven kinds of channel ch to 0 and NoCycle false; limits
  // and levels stay.
  void ZeroChannelStatistics(int ch);
  // Search fields of kinds 0 and 1 of channels 0..3 to -9999: done for every new wave set.
  void ResetSearchFields();

 private:
  static size_t index(int ch, int32_t k) { return static_cast<size_t>(ch) * kCycleSlots + k; }
  void settleOwedCodes() const;

  struct OwedCodes {
    CodesFromVolts make = nullptr;
    int32_t n = 0;
    float offset = 0;
    float voltPerDiv = 0;
  };

  std::array<ZeroedArray<float>, kChannels> wave_;
  std::array<ZeroedArray<int16_t>, kChannels> raw_;
  std::array<ZeroedArray<float>, kChannels> stage_;
  std::array<ZeroedArray<int16_t>, kChannels> stageRaw_;
  ZeroedArray<CycleRecord> cycles_;
  ZeroedArray<CycleMarkEntry> marks_;
  ZeroedArray<CycleSpan> spans_;
  std::array<EdgeList, kChannels> edges_;
  ZeroedArray<int16_t> rawScratch_;
  ZeroedArray<float> voltScratch_;
  // Codes owed per channel (a bit each in owedMask_); made under owedMutex_, which makes them
  // only once when several threads ask at the same time.
  mutable std::mutex owedMutex_;
  mutable std::atomic<unsigned> owedMask_{0};
  mutable std::array<OwedCodes, kChannels> owed_{};
};

}  // namespace pm::core
