// SPDX-License-Identifier: GPL-3.0-or-later
// The per-cycle values of one channel's last analysis as the statistics use them — the
// quantity of the channel's signal type, in its unit and with the channel's voltage rate — with
// the middle edge of every cycle, the limits in force and the channel's statistics in the same
// unit; and the mean, minimum and maximum of every repetition of a series. The statistics
// window and the per-cycle CSV file read these, never the model itself, so that a stored
// acquisition can stand in for the model (CycleSource).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"

namespace pm::results {

// Lower and upper limit of the per-cycle value, in the series' unit.
struct CycleLimits {
  double lower = 0;
  double upper = 0;
  friend bool operator==(const CycleLimits&, const CycleLimits&) = default;
};

struct CycleSeries {
  int channel = 0;            // 0..3
  std::string signalName;     // SigName of the channel
  std::string type;           // signal type text
  std::string unit;           // "s", "%", "V", "Hz"; empty when the channel has no values
  std::string note;           // why there are no values (empty when there are)
  double delta = 0;           // seconds per sample: a middle edge e lies at e * delta
  // Spacing of the values a cycle can take (sample-count types: one sample), 0 when they are
  // continuous. The histogram keeps its bins whole multiples of it.
  double resolution = 0;
  bool singlePrecision = false;  // the values are float32 quantities (written with 7 digits)
  std::vector<double> values;    // cycle k at index k
  std::vector<float> plotValues; // the same as float32, for the min-max reduction of the trend
  std::vector<int32_t> edges;    // middle edge of cycle k (sample index)
  std::vector<uint8_t> outOfLimits;  // 1 when cycle k lies outside the limits in force
  std::optional<CycleLimits> limits;
  // The channel's statistics as the result grid shows them, in the series' unit.
  double mean = 0;
  double sigma = 0;
  double min = 0;
  double max = 0;

  int32_t count() const { return static_cast<int32_t>(values.size()); }
  double timeOf(int32_t k) const { return static_cast<double>(edges[static_cast<size_t>(k)]) * delta; }
};

// Texts of CycleSeries::note.
inline constexpr const char* kNoteNotShown = "The channel is not shown (OFF, or off on the DSO).";
inline constexpr const char* kNoteGate = "The channel is the gate: it has no values.";
inline constexpr const char* kNoteUnknownType = "The channel's type is not in the list.";
inline constexpr const char* kNoteNoCycle = "No cycle was found.";
inline constexpr const char* kNoteNotAnalysed = "Nothing has been analysed yet.";

// The unit of the per-cycle value of a signal type: "%" for "P.W.(%)" (pulse width in percent
// of the channel's mean pulse width) and "Duty", "s" for "Period" and "P.W.", "V" for the
// voltage types, "Hz" for "Freq."; empty for "Gate" and unknown types.
const char* cycleUnit(core::SignalType t);

// Fills s with channel ch (0..3) of the last analysis, which ran with the settings `s0` (the
// type, voltage rate and shown state of that analysis). A channel that the result grid leaves
// empty (not shown, the gate, an unknown type) or that has no cycle gets no values and a note.
// Per type, the value of cycle k:
//   "Period", "P.W."    PeriodLen or PulseWidth x Delta (seconds)
//   "P.W.(%)"           PulseWidth / mean PulseWidth x 100, the mean taken as the statistics do
//   "Duty"              Duty as float32
//   "Ample", "rms", "Max", "Min"  VRate x the cycle's volts, as float32
//   "Freq."             Freq as float32
// The limits in force: the amplitude row's (mV x VRate, shown in volts) for "Ample", the duty
// row's for "Duty", when either limit is not 0; a cycle is outside them exactly when the limit
// check counts it (its comparison in single precision). Other types have no limits.
void collectCycles(const core::Model& m, const core::Settings& s0, int ch, CycleSeries& s);

// Mean, minimum and maximum of one repetition, in the unit of the cycle values ("P.W.(%)":
// minimum and maximum in percent of the mean, the mean 100).
struct RepetitionPoint {
  int32_t repeat = 0;
  double mean = 0;
  double min = 0;
  double max = 0;
  friend bool operator==(const RepetitionPoint&, const RepetitionPoint&) = default;
};

struct RepetitionSeries {
  std::string unit;
  std::vector<RepetitionPoint> points;
};

// The repetitions of the current (or last) series, per channel.
class RepetitionLog {
 public:
  // Repetition `repeat` has been analysed: every channel with values adds its point. The first
  // repetition of a run (repeat 1) starts the log afresh.
  void add(int32_t repeat, const core::Model& m, const core::Settings& s0);
  void clear();
  const RepetitionSeries& channel(int ch) const { return ch_[static_cast<size_t>(ch)]; }

 private:
  std::array<RepetitionSeries, core::kChannels> ch_;
};

// Where the statistics window takes its data from.
class CycleSource {
 public:
  virtual ~CycleSource() = default;
  // Whether there is an analysis to show at all.
  virtual bool available() const = 0;
  virtual void cycles(int ch, CycleSeries& out) const = 0;
  virtual const RepetitionSeries& repetitions(int ch) const = 0;
  // Whether the cycles belong to the wave set now loaded (then a picked cycle can be shown in
  // the waveform windows); a stored acquisition says no.
  virtual bool currentWaves() const { return true; }
};

// The model after its last analysis, with the settings that analysis ran with.
class ModelCycleSource : public CycleSource {
 public:
  ModelCycleSource(const core::Model& m, const RepetitionLog& log) : m_(m), log_(log) {}
  // The settings of the analysis now in the model; until the first call nothing is available.
  void analysed(const core::Settings& s) { settings_ = s; }
  bool available() const override { return settings_.has_value(); }
  void cycles(int ch, CycleSeries& out) const override;
  const RepetitionSeries& repetitions(int ch) const override { return log_.channel(ch); }

 private:
  const core::Model& m_;
  const RepetitionLog& log_;
  std::optional<core::Settings> settings_;
};

}  // namespace pm::results
