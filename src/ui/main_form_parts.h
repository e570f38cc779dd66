// SPDX-License-Identifier: GPL-3.0-or-later
// Parts the main window keeps apart from its controls: for the window "Cycle Statistics" the
// repetitions of the current series, the model as its data source, and the window once opened;
// for a window grown beyond its design size the controls that grow or move with it.
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

#include "results/cycle_values.h"
#include "ui/main_form.h"
#include "ui/statistics_form.h"

namespace pm::ui {

struct MainForm::StatisticsPart {
  explicit StatisticsPart(const core::Model& m) : source(m, log) {}
  results::RepetitionLog log;
  results::ModelCycleSource source;
  std::unique_ptr<StatisticsForm> form;
  // A recorded acquisition the window shows instead of the last analysis, and the records its
  // list offers (those that kept their cycles), newest first.
  std::unique_ptr<results::CycleSource> stored;
  std::string storedId;
  std::vector<std::string> recordIds;
  bool pending = false;  // a refresh has been asked for and not yet run
  QElapsedTimer sinceRefresh;  // since the last refresh after an analysis
  bool stale = false;    // the data changed while the window was hidden
};

struct MainForm::Growth {
  // A control with its place at the design size; it takes the extra width or height, or moves
  // by it.
  struct Item {
    QWidget* w;
    QRect design;
    bool growW, growH, moveX, moveY;
  };
  std::vector<Item> items;
  QSize design;  // the client area as designed
};

}  // namespace pm::ui
