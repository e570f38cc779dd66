// Printing one analysed wave set: the JSON line and the human-readable table.
#pragma once

#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"

namespace pm::cli {

struct Report {
  const std::string& file;
  const core::Model& model;
  const core::Settings& settings;
  const results::Grid& resultGrid;
  bool fileAnalysis;  // which driver's channel rule decides "analysed"
};

std::string reportJson(const Report& r);
std::string reportTable(const Report& r);

}  // namespace pm::cli
