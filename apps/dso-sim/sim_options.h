// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line options of dso-sim: the instrument's settings, its signals and the faults it
// can be told to make.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace pm::sim {

// When a fault option fires: on eligible event k (counted from 1 per fault kind) when
// k > skip, (k - skip) is a multiple of every, and it has fired fewer than times (-1: no limit).
struct FaultRule {
  int every = 1;
  int skip = 0;
  int times = -1;
};

struct SimOptions {
  // Link.
  QString listen = QStringLiteral("127.0.0.1");
  quint16 port = 5198;
  QString logFile;
  bool verbose = false;

  // Instrument.
  int channels = 4;                             // 4: "DS-5354", 2: "DS-5352"
  QString model;                                // overrides the model text
  QString mode = QStringLiteral("NORMAL");      // "ACQ?" reply
  QString trigMode = QStringLiteral("SINGLE");  // "TRMD?" reply
  QString trigSource = QStringLiteral("CH1");
  double trigLevel = 2.5;
  double trigDelay = 0;
  double timePerDiv = 1e-3;
  int32_t points = 100000;
  int32_t dtinfPoints = -1;  // record length stated by "DTINF?" instead of points
  int acquireMs = 20;        // from "WSGL" until "TESR?" reports completion
  // Traces stacked on the screen: 0 V of channel n at offset / (V/div) divisions.
  std::array<double, 4> voltPerDiv{5, 5, 5, 5};
  std::array<double, 4> offset{12.5, 2.5, -7.5, -17.5};
  std::array<bool, 4> invert{};
  std::array<bool, 4> traceOn{true, true, true, true};
  double cursor1 = -3, cursor2 = 2;  // divisions from the screen centre
  QString cursorMode = QStringLiteral("DH");
  bool zoomSet = false;
  double zoomTimePerDiv = 0, zoomDelay = 0;

  // Signals.
  double frequency = 10e3;                // Hz, channels 1 and 2
  double duty = 50;                       // percent
  double jitter = 0.2;                    // edge jitter, percent of the period (rms)
  double noise = 0.05;                    // volts rms
  double riseTime = 200e-9;               // 10 % to 90 %, seconds
  double low = 0, high = 5;               // volts
  int indexEvery = 25;                    // cycles per index pulse on channel 3 (--ppr)
  double phaseDeg = 90;                   // B's lag behind A, degrees (negative: B leads)
  double gateStart = 0.2, gateEnd = 0.8;  // fractions of the record, channel 4
  uint64_t seed = 1;

  // Encoder faults: the A pulse of every Nth cycle missing; every Nth cycle B rising together
  // with A; the shaft turning back at a fraction of the record (0: never).
  int missingPulseEvery = 0;
  int glitchEvery = 0;
  double reverseAt = 0;

  // Faults.
  int delayMs = 0;
  QStringList ignore;
  int closeAfter = 0;
  bool shortBlock = false;
  QString lyingHeader;  // "", "over" or "short"
  bool garbage = false;
  FaultRule rule;

  QString modelName() const;
};

enum class ParseResult { Run, Help, Version, Error };

// Parses the arguments (argv[0] included); on Error, error says what is wrong.
ParseResult parseOptions(const QStringList& arguments, SimOptions& options, QString& error,
                         QString& helpText);

}  // namespace pm::sim
