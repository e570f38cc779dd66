// SPDX-License-Identifier: GPL-3.0-or-later
// One recorded analysis as plain values: what the record store writes, what the export reads
// back. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "shell/recorder.h"

namespace pm::records {

struct ChannelRecord {
  int channel = 0;            // 1..4
  std::string type;           // signal type text
  std::string signalName;
  std::string vrate;          // V Rate text
  bool off = false;           // OFF ticked
  bool analysed = false;      // statistics were measured on this channel
  // Levels found, in the unit the analysis used: converter codes ("code") for instrument
  // data, volts ("V") for file data.
  std::string levelUnit;
  double topLevel = 0, baseLevel = 0, threshold = 0, bandLow = 0, bandHigh = 0;
  // Statistics of the type's kind row, as the result grid shows them.
  int kind = -1;
  std::string unit;           // unit of min and max
  std::string meanUnit;       // unit of mean and sigma
  double min = 0, max = 0, mean = 0, sigma = 0;
  int32_t cycleCount = 0, totalCount = 0;
  // Both limit rows: 0 amplitude (mV × V Rate), 1 duty (%).
  std::array<int32_t, 2> ngCount{};
  std::array<double, 2> lowerLimit{}, upperLimit{};
  // Kept per-cycle values (empty unless cycles are kept), as the statistics window and the
  // per-cycle CSV file have them: each cycle's value (in cycleUnit, V Rate applied), its middle
  // edge (sample index) and whether it lies outside the limits in force (1) or not (0), with
  // the limits in force, the spacing of the values and their statistics in the same unit.
  std::vector<float> values;
  std::vector<float> midEdges;
  std::vector<float> outOfLimits;
  std::string cycleUnit;
  double cycleResolution = 0;
  bool cycleLimitsSet = false;
  double cycleLower = 0, cycleUpper = 0;
  double cycleMean = 0, cycleSigma = 0, cycleMin = 0, cycleMax = 0;
};

struct MeasurementRecord {
  std::string uuid;
  std::string station;
  std::string recordedAt;     // UTC, ISO 8601 with milliseconds and "Z"
  std::string reason;         // acquisition, file, margin, limit
  std::string seriesId;
  int32_t repeat = 0;
  int32_t seriesTotal = 0;
  std::string sourcePath;
  std::string sample;
  int32_t sampleIndex = 0;
  std::string instrumentId;
  std::string instrumentAddress;
  std::string setupJson;      // WaveSetup as read
  std::string settingsJson;   // the analysis settings
  std::string encoderJson;    // encoder measures; empty when none
  std::string resultsPath, detailPath, wavePath, screenPath;
  std::array<ChannelRecord, core::kChannels> channels;
};

// A moment as the record keeps it: UTC, ISO 8601 with milliseconds and "Z"
// ("2027-01-04T06:30:00.123Z"), the text QDateTime gives with Qt::ISODateWithMs, for the
// years 0001 to 9999.
std::string utcTimeText(int64_t msSinceEpoch);

// Builds the record of the analysis the model now holds. uuid and recordedAt are made here,
// from the same moment: the uuid is of version 7, and the records of a process sort by it in
// the order they were built.
MeasurementRecord BuildRecord(const core::Model& m, const core::Settings& s,
                              const shell::RecordContext& ctx, const std::string& station,
                              bool keepCycles);

}  // namespace pm::records
