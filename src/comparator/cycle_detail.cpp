// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/cycle_detail.h"

#include <cmath>
#include <limits>

#include "comparator/go_ng.h"
#include "core/number_text.h"
#include "results/grid_layout.h"

namespace pm::comparator {
namespace {

// Fills and edits the cycle-detail table and keeps the result grid's count cells in step with it.
// JudgeCounts compares the stored counts with their limits, leaves the outcome in CountGo and
// colours the result grid; FillCycleGrid only reads that outcome, so it has to run after
// JudgeCounts to show a current verdict. An edit goes from BeginCycleEdit through CycleEditKey or
// CommitCycleEdit, with CycleEditState holding the cell between the calls. A commit stores the
// limit, judges that one channel again and recolours both grids.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

std::string intText(int64_t v) { return core::generalText(v); }

// The leading number of a typed count limit as a 32-bit integer, halves to even; 0 without one,
// the nearest end of the range beyond it.
int32_t countLimit(const std::string& text) {
  const double v = core::readLenient(text);
  if (const auto n = core::toInt32(v)) return *n;
  // Tested before the sign: NaN > 0 is false, so text without a number would otherwise give the
  // lowest int32_t instead of 0.
  if (std::isnan(v)) return 0;
  return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// The judgement cell: "Go" on green, "NG" on red with white text, empty on white without a
// verdict.
void colourJudgement(results::Grid& g, int32_t row, CountVerdict v) {
  const bool go = v == CountVerdict::Go;
  g.setText(row, kColGoNg, v == CountVerdict::None ? "" : go ? "Go" : "NG");
  g.setBackColor(row, kColGoNg, v == CountVerdict::None ? kWhite : go ? kGreen : kRed);
  g.setForeColor(row, kColGoNg, v == CountVerdict::NG ? kWhite : kBlack);
}

// The channel's "Total Counts" cells of the result grid that are not empty take the verdict's
// colours; without a verdict they lose any colour an earlier one gave them.
void colourResultCounts(results::Grid& resultGrid, int ch, CountVerdict v) {
  resultGrid.setVisible(false);
  // A channel's counts take two neighbouring rows of the result grid.
  for (int32_t row : {results::resultRow(ch), results::resultRow(ch) + 1}) {
    if (v == CountVerdict::None) {
      resultGrid.clearCellColors(row, kResultCountCol);
      continue;
    }
    if (resultGrid.text(row, kResultCountCol).empty()) continue;
    const bool go = v == CountVerdict::Go;
    resultGrid.setBackColor(row, kResultCountCol, go ? kGreen : kRed);
    resultGrid.setForeColor(row, kResultCountCol, go ? kBlack : kWhite);
  }
  resultGrid.setVisible(true);
}

CountVerdict judge(core::ChannelResult& r) {
  const CountVerdict v = JudgeCount(r.TotalCount, r.CountLowerLimit, r.CountUpperLimit);
  // CountGo is false for NG and for no verdict alike, which is why storedVerdict looks at the
  // limits again to tell them apart.
  r.CountGo = v == CountVerdict::Go;
  return v;
}

// The verdict as CountGo stored it: none without limits, never Go without a cycle.
CountVerdict storedVerdict(const core::ChannelResult& r) {
  if (!hasCountLimits(r.CountLowerLimit, r.CountUpperLimit)) return CountVerdict::None;
  // The count is not compared with the limits here, so a change to either shows only after judge
  // has run.
  return r.CountGo && r.TotalCount > 0 ? CountVerdict::Go : CountVerdict::NG;
}

}  // namespace

std::unique_ptr<results::Grid> makeCycleGrid() {
  return std::make_unique<results::Grid>(kCycleGridRows, kCycleGridCols, 1, 2);
}

bool countShown(const core::Settings& s, int ch, bool analysed) {
  return analysed && s.ch[ch].InputSignal != "Gate";
}

void JudgeCounts(core::Model& m, const core::Settings& s, bool analysed, results::Grid& resultGrid) {
  for (int ch = 0; ch < core::kChannels; ++ch) {
    // A channel skipped here keeps its CountGo and its cell colours as they were.
    if (!countShown(s, ch, analysed)) continue;
    colourResultCounts(resultGrid, ch, judge(m.ChResult[ch][0]));
  }
}

void FillCycleGrid(results::Grid& g, const core::Model& m, const core::Settings& s, bool analysed,
                   bool layout) {
  g.setVisible(false);
  if (layout) {
    // Read before the loop, because the first pass sets this very column to 0.3 of it. A width of
    // 1000 gives columns of 300, 1300, 800, 800, 800 and 700, together 4700, and a table width of
    // 4935. A later layout call starts from whatever width column 0 has then.
    const double b = g.colWidth(0);
    const double factors[kCycleGridCols] = {0.3, 1.3, 0.8, 0.8, 0.8, 0.7};
    double sum = 0;
    for (int32_t c = 0; c < kCycleGridCols; ++c) {
      const int32_t w = core::toInt32(factors[c] * b).value_or(0);
      g.setColWidth(c, w);
      sum += w;
    }
    g.setWidth(static_cast<float>(1.05 * sum));
  }
  const char* headers[kCycleGridCols] = {"Ch", "Signal", "Total", "LL", "UL", "Go/NG"};
  for (int32_t c = 0; c < kCycleGridCols; ++c) g.setText(0, c, headers[c]);
  for (int32_t c : {kColLower, kColUpper}) {
    g.setBackColor(0, c, kYellow);
    g.setForeColor(0, c, kBlack);
  }
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const int32_t row = ch + 1;
    const core::ChannelSettings& cs = s.ch[ch];
    const core::ChannelResult& r = m.ChResult[ch][0];
    std::string texts[kCycleGridCols] = {intText(ch + 1), cs.InputSignal, "", "", "", ""};
    // A "No" channel leaves its limit cells blank but still shows a total once analysed, since
    // countShown excludes only "Gate".
    if (cs.InputSignal != "Gate" && cs.InputSignal != "No") {
      texts[kColLower] = intText(r.CountLowerLimit);
      texts[kColUpper] = intText(r.CountUpperLimit);
    }
    g.setBackColor(row, 1, cs.BackColor);
    g.setForeColor(row, 1, cs.ForeColor);
    if (countShown(s, ch, analysed)) {
      texts[kColTotal] = intText(r.TotalCount);
      colourJudgement(g, row, storedVerdict(r));
      // colourJudgement has already written the cell; without this copy the loop below would
      // overwrite it with the empty text.
      texts[kColGoNg] = g.text(row, kColGoNg);
    } else {
      // Clears the green or red that an earlier fill may have left.
      g.setBackColor(row, kColGoNg, kWhite);
      g.setForeColor(row, kColGoNg, kBlack);
    }
    for (int32_t c = 0; c < kCycleGridCols; ++c) g.setText(row, c, texts[c]);
  }
  g.setVisible(true);
}

CycleEditOutcome BeginCycleEdit(CycleEditState& ed, const results::Grid& g) {
  CycleEditOutcome out;
  const int32_t row = g.row(), col = g.col();
  // Row 0 holds the headers, so channel rows start at 1.
  if ((col != kColLower && col != kColUpper) || row < 1 || row > core::kChannels) return out;
  ed.visible = true;
  ed.EditRow = row;
  ed.EditCol = col;
  out.action = CycleEditOutcome::Action::Opened;
  out.text = g.text(row, col);
  return out;
}

CycleEditOutcome CommitCycleEdit(CycleEditState& ed, const std::string& text, results::Grid& g,
                                 results::Grid& resultGrid, core::Model& m) {
  CycleEditOutcome out;
  if (!ed.visible) return out;
  // Cleared before anything is stored, so a second commit of the same edit stops at the check
  // above.
  ed.visible = false;
  out.action = CycleEditOutcome::Action::Committed;
  // An unusable position stores nothing but still counts as Committed, so Enter asks for the
  // analysis all the same.
  if (ed.EditRow < 1 || ed.EditRow > core::kChannels ||
      (ed.EditCol != kColLower && ed.EditCol != kColUpper))
    return out;
  g.setCurrent(ed.EditRow, ed.EditCol);
  // The cell keeps the text as typed while the limit takes its number: "12abc" stays visible until
  // FillCycleGrid writes 12.
  g.setText(ed.EditRow, ed.EditCol, text);
  const int ch = ed.EditRow - 1;
  core::ChannelResult& r = m.ChResult[ch][0];
  (ed.EditCol == kColLower ? r.CountLowerLimit : r.CountUpperLimit) = countLimit(text);
  // Judges the total already stored. With a total of 12, a new LL of 10 and UL still 0 the verdict
  // is NG, because one non-zero limit puts both into force.
  const CountVerdict v = judge(r);
  g.setVisible(false);
  colourJudgement(g, ed.EditRow, v);
  colourResultCounts(resultGrid, ch, v);
  g.setVisible(true);
  return out;
}

CycleEditOutcome CycleEditKey(CycleEditState& ed, int key, const std::string& text,
                              results::Grid& g, results::Grid& resultGrid, core::Model& m) {
  if (key == kKeyEnter) {
    CycleEditOutcome out = CommitCycleEdit(ed, text, g, resultGrid, m);
    // With the box closed the commit returns None, so Enter then asks for no analysis.
    out.runAnalysis = out.action == CycleEditOutcome::Action::Committed;
    return out;
  }
  CycleEditOutcome out;
  if (key != kKeyEscape || !ed.visible) return out;
  ed.visible = false;
  g.setCurrent(ed.EditRow, ed.EditCol);
  out.action = CycleEditOutcome::Action::Cancelled;
  return out;
}

}  // namespace pm::comparator
