// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's screen as a PNG picture: graticule, the traces of the current record, the
// horizontal cursors and the scale readouts.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "encoder_signal.h"

namespace pm::sim {

struct ScreenState {
  QString model;
  QString mode;
  double timePerDiv = 0;
  double delay = 0;
  double trigLevel = 0;
  QString trigSource;
  int channels = 4;
  std::array<double, 4> voltPerDiv{};
  std::array<double, 4> offset{};
  std::array<bool, 4> traceOn{};
  std::array<bool, 4> invert{};  // shown upside down; the transferred codes are not inverted
  bool cursorsOn = false;
  double cursor1 = 0, cursor2 = 0;  // divisions from the centre
};

// PNG bytes of an 800 x 480 picture of the screen; empty when encoding fails.
QByteArray screenPng(const ScreenState& state, const Record& record);

}  // namespace pm::sim
