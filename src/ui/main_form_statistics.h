// What the main window keeps for the window "Cycle Statistics": the repetitions of the current
// series, the model as its data source, and the window once it has been opened.
#pragma once

#include <memory>

#include "results/cycle_values.h"
#include "ui/main_form.h"
#include "ui/statistics_form.h"

namespace pm::ui {

struct MainForm::StatisticsPart {
  explicit StatisticsPart(const core::Model& m) : source(m, log) {}
  results::RepetitionLog log;
  results::ModelCycleSource source;
  std::unique_ptr<StatisticsForm> form;
  bool placed = false;
  bool pending = false;  // a refresh has been asked for and not yet run
  bool stale = false;    // the data changed while the window was hidden
};

}  // namespace pm::ui
