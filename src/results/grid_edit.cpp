// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid_edit.h"

#include <limits>

#include "core/cycle_scan.h"
#include "core/number_text.h"
#include "results/grid_layout.h"
#include "results/limit_check.h"
#include "results/result_display.h"

namespace pm::results {
namespace {

// A typed limit as float32; magnitudes beyond its range become infinite.
float limitValue(const std::string& text) {
  const double v = core::readLenient(text);
  constexpr double kMax = std::numeric_limits<float>::max();
  // Converting a double beyond the float range is undefined behaviour in C++, so such values are
  // replaced first: 1e39 becomes infinity.
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

void appendStatus(std::string& status, const std::string& text) {
  if (text.empty()) return;
  if (!status.empty()) status += ' ';
  status += text;
}

// Every shown channel analysed again over the common window of the last analysis. The counts
// stay those of this analysis: the cycles its statistics were taken over.
std::string reanalyseShown(core::Model& m, const core::Settings& s) {
  // Parsed before the loop, so a bad period limit returns its message with no channel analysed and
  // the earlier results intact.
  const auto maxCycles = core::maxCyclesFromText(s.MaxCycles);
  if (!maxCycles) return core::notANumberMessage(core::kCaptionMaxPeriods);
  const int32_t s0 = m.window().AnaStart;
  const int32_t e = m.window().AnaEnd;
  // Both ends belong to the window: 100 to 199 gives 100 samples. An empty window skips the
  // analysis without a message.
  const int32_t n = e - s0 + 1;
  if (n <= 0) return {};
  const float hysteresis = static_cast<float>(core::readLenient(s.Histerisis));
  for (int ch = 0; ch < core::kChannels; ++ch) {
    // Hidden channels and gate channels are passed over and keep their earlier results.
    if (!channelShown(m, s, ch) || s.isGate(ch)) continue;
    core::ChannelParams p;
    p.type = s.type(ch);
    p.vrate = static_cast<float>(core::readLenient(s.ch[ch].VRate));
    p.maxCycles = *maxCycles;
    core::AnalyseChannel(m, ch, hysteresis, s0, n, s.OmitRangeEffect, p);
  }
  return {};
}

}  // namespace

bool limitCell(int32_t row, int32_t col) {
  return (col == kLowerLimitCol || col == kUpperLimitCol) && row >= resultRow(0) &&
         row < resultRow(core::kChannels);
}

BeginEditOutcome BeginGridEdit(GridEditState& ed, const Grid& g) {
  BeginEditOutcome out;
  // A refused cell leaves the edit state untouched and returns an outcome with `opened` not set
  // here.
  if (!limitCell(g.row(), g.col())) return out;
  ed.visible = true;
  ed.EditRow = g.row();
  ed.EditCol = g.col();
  out.opened = true;
  out.text = g.text(ed.EditRow, ed.EditCol);
  return out;
}

GridEditOutcome CommitGridEdit(GridEditState& ed, const std::string& text, Grid& g, core::Model& m,
                               const core::Settings& s, const GridEditContext& ctx) {
  GridEditOutcome out;
  if (!ed.visible) return out;
  // Cleared first, so a second commit for the same edit returns at the check above and does not
  // store or analyse again.
  ed.visible = false;
  out.action = GridEditOutcome::Action::Committed;
  out.hideEditBox = true;
  out.redisplay = true;
  // Checked again because the row and column index ChResult below. A position outside the limit
  // cells still closes the box and asks for a redisplay, but stores nothing.
  if (!limitCell(ed.EditRow, ed.EditCol)) return out;

  g.setCurrent(ed.EditRow, ed.EditCol);
  g.setText(ed.EditRow, ed.EditCol, text);
  // Each channel has two consecutive rows, and k picks one of them. Offset 5 from the first result
  // row gives channel 2 and k = 1, and the search bar number below comes back to 2 * 2 + 1 = 5.
  const int ch = (ed.EditRow - resultRow(0)) / 2;
  const int k = (ed.EditRow - resultRow(0)) % 2;
  core::ChannelResult& r = m.ChResult[ch][k];
  (ed.EditCol == kLowerLimitCol ? r.LowerLimit : r.UpperLimit) = limitValue(text);

  if (ctx.wavesLoaded) {
    // Runs after the new limit is stored and before CheckLimits, so the check sees both the limit
    // and the fresh results. A message from here does not stop the check; the two texts are joined
    // by a space.
    appendStatus(out.status, reanalyseShown(m, s));
    // The analysis rewrote the marks of every channel it ran on.
    out.resetSearchBars = true;
  }
  const LimitCheckOutcome check = CheckLimits(ch, k, m, s);
  appendStatus(out.status, check.status);
  out.searchBar = 2 * ch + k;
  return out;
}

GridEditOutcome GridEdit(GridEditState& ed, int key, const std::string& text, Grid& g,
                         core::Model& m, const core::Settings& s, const GridEditContext& ctx) {
  // Enter goes through even with no edit open; CommitGridEdit then returns an outcome without
  // changes.
  if (key == kKeyEnter) return CommitGridEdit(ed, text, g, m, s, ctx);
  GridEditOutcome out;
  if (key != kKeyEscape || !ed.visible) return out;
  ed.visible = false;
  // Escape puts the current cell back on the edited one. The typed text is dropped, and neither
  // the cell text nor the limit in the model is touched.
  g.setCurrent(ed.EditRow, ed.EditCol);
  out.action = GridEditOutcome::Action::Cancelled;
  out.hideEditBox = true;
  return out;
}

}  // namespace pm::results
