// SPDX-License-Identifier: GPL-3.0-or-later
// Measures across the channels of an incremental encoder — A and B in quadrature, Z the index
// pulse — from the edge lists of their cycle scans: phase of B relative to A, edge separation,
// the widths of the four AB states, direction, index width, pulses per index, and the faults.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "core/edge_list.h"
#include "core/encoder_settings.h"

namespace pm::core {

class Model;
struct Settings;

// Min, max, mean, σ (population) and count of one measure; count 0: not measured, the other
// fields are then 0.
struct EncoderStat {
  double min = 0;
  double max = 0;
  double mean = 0;
  double sigma = 0;
  int32_t count = 0;
  bool measured() const { return count > 0; }
};

enum class EncoderVerdict : int8_t { None, Go, NG };  // None: not judged
enum class EncoderDirection : int8_t { None, ALeads, BLeads, Reverses };

// The AB states (A first) in the order the grid, the file and the JSON list them.
inline constexpr int kEncoderStates = 4;
inline constexpr std::array<const char*, kEncoderStates> kEncoderStateNames = {"00", "01", "11",
                                                                               "10"};
inline constexpr int kIndexStateNone = -1;
inline constexpr int kIndexStateMixed = kEncoderStates;

// Everything one analysis measured, in plain fields.
struct EncoderMeasures {
  bool measured = false;  // A and B were set and both analysed
  int a = -1;             // channel indexes 0..3 as set; -1: not set
  int b = -1;
  int z = -1;
  EncoderStat phaseDeg;         // per A cycle, degrees in (-180, 180]; positive: A leads
  EncoderStat edgeSeparationS;  // per A or B edge: time to the nearest edge of the other
  double edgeSeparationMinPct = std::numeric_limits<double>::quiet_NaN();  // of the mean A period
  EncoderStat aPeriodS;                                  // every A cycle the measures covered
  std::array<EncoderStat, kEncoderStates> stateWidthPct;  // % of the local A period
  EncoderDirection direction = EncoderDirection::None;
  int32_t reversals = 0;  // sign changes of the phase
  bool indexMeasured = false;  // Z was set and analysed
  int32_t indexCount = 0;      // complete index pulses
  EncoderStat indexWidthS;
  EncoderStat indexWidthDeg;    // of the local A period
  EncoderStat pulsesPerIndex;   // A rising edges from one Z rising edge to the next
  int indexState = kIndexStateNone;  // state index at every pulse's centre, or Mixed
  int32_t illegalTransitions = 0;    // A and B edges less than one sample apart
  int32_t pprErrors = -1;            // pulses-per-index counts other than PPR; -1: not checked
  // The limits judged against and the verdicts.
  bool phaseLimitsSet = false;
  double phaseLow = 0, phaseHigh = 0;
  bool stateLimitsSet = false;
  double stateLow = 0, stateHigh = 0;
  int32_t ppr = 0;  // 0: not checked
  EncoderVerdict phaseVerdict = EncoderVerdict::None;
  std::array<EncoderVerdict, kEncoderStates> stateVerdicts{};
  EncoderVerdict stateVerdict = EncoderVerdict::None;  // all four states
  EncoderVerdict pprVerdict = EncoderVerdict::None;
  std::string note;  // why something was not measured or judged; empty when all was
};

const char* verdictText(EncoderVerdict v);  // "Go", "NG", or "" for None
// "A leads", "B leads", "reverses N times" (also for N = 1), or "" for None.
std::string directionText(const EncoderMeasures& e);

// The measures of A and B (and Z, when not null) from their edge lists; delta in seconds per
// sample. Channel numbers and the note are left to the caller.
EncoderMeasures MeasureEncoder(const EdgeList& a, const EdgeList& b, const EdgeList* z,
                               double delta, const EncoderLimits& limits);

// After an analysis: Model::Encoder from the edge lists of the channels that were analysed
// (analysed[ch]), as the settings' encoder frame asks.
void UpdateEncoderMeasures(Model& m, const Settings& s, const std::array<bool, 4>& analysed);

}  // namespace pm::core
