// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/encoder_grid.h"

#include <cmath>
#include <string>

#include "core/number_text.h"
#include "results/value_format.h"

namespace pm::results {
namespace {

// Degrees and percent with two decimals.
std::string hundredths(double v) {
  // Scales, rounds half away from zero and scales back: 0.125 becomes 12.5, then 13, then 0.13.
  return core::generalText(std::round(v * 100.0) / 100.0);
}

std::string count(int64_t n) { return core::generalText(n); }

std::string seconds(double v) { return FormatPrefixed(static_cast<float>(v)) + " s"; }

using Cells = std::array<std::string, kEncoderGridCols - 1>;  // columns 1..8

// Index i of the cells is grid column i + 1, so c[4] is Count. A statistic without values shows a
// count of 0 and leaves the other cells empty.
Cells statCells(const core::EncoderStat& st, std::string (*fmt)(double), const char* unit) {
  Cells c{};
  if (!st.measured()) {
    c[4] = count(0);
    return c;
  }
  c[0] = fmt(st.min) + unit;
  c[1] = fmt(st.max) + unit;
  c[2] = fmt(st.mean) + unit;
  c[3] = fmt(st.sigma) + unit;
  c[4] = count(st.count);
  return c;
}

// The verdict is written even when no limits are set; only the LL and UL cells depend on `set`.
void limits(Cells& c, bool set, double lo, double hi, core::EncoderVerdict v) {
  if (set) {
    c[5] = hundredths(lo);
    c[6] = hundredths(hi);
  }
  c[7] = core::verdictText(v);
}

}  // namespace

const core::EncoderStat* encoderRowStat(const core::EncoderMeasures& e, int row) {
  if (row == kEncPhase) return &e.phaseDeg;
  if (row == kEncSeparation) return &e.edgeSeparationS;
  // The range test comes before the subtraction, so the index stays within the state array: row 4
  // gives index 2, the state 11.
  if (row >= kEncState00 && row < kEncState00 + core::kEncoderStates)
    return &e.stateWidthPct[static_cast<size_t>(row - kEncState00)];
  if (row == kEncIndexWidth) return &e.indexWidthS;
  if (row == kEncPulsesPerIndex) return &e.pulsesPerIndex;
  return nullptr;
}

std::unique_ptr<Grid> makeEncoderGrid(int32_t colWidth) {
  return std::make_unique<Grid>(kEncoderGridRows, kEncoderGridCols, 1, 1, colWidth);
}

void LayoutEncoderGrid(Grid& g) {
  // Hidden while it is filled, so the listener gets no call per cell and can refresh once when the
  // grid is shown again.
  g.setVisible(false);
  // Read before column 0 is widened, because all the widths scale from it. With 1000 the factors
  // give 1600 for column 0, 1100 for columns 1 to 5 and 800 for 6 to 8. A second call would start
  // from 1600.
  const int32_t b = g.colWidth(0);
  g.setColWidth(0, core::toInt32(1.6 * b).value_or(b));
  for (int32_t col = 1; col < kEncoderGridCols; ++col) {
    g.setColWidth(col, core::toInt32((col >= 6 ? 0.8 : 1.1) * b).value_or(b));
    SetCell(g, 0, col, kEncoderColNames[static_cast<size_t>(col)]);
  }
  for (int r = 0; r < kEncoderMeasureRows; ++r)
    SetCell(g, encoderGridRow(r), 0, kEncoderRowNames[static_cast<size_t>(r)]);
  g.setVisible(true);
}

void DispEncoder(Grid& g, const core::EncoderMeasures& e) {
  g.setVisible(false);
  for (int r = 0; r < kEncoderMeasureRows; ++r) {
    // Fresh empty cells for each row: they are written below even when nothing was measured, which
    // wipes the texts of an earlier analysis.
    Cells c{};
    if (e.measured) {
      switch (r) {
        case kEncPhase:
          c = statCells(e.phaseDeg, hundredths, "");
          limits(c, e.phaseLimitsSet, e.phaseLow, e.phaseHigh, e.phaseVerdict);
          break;
        case kEncSeparation: c = statCells(e.edgeSeparationS, seconds, ""); break;
        case kEncIndexWidth:
          if (e.indexMeasured) c = statCells(e.indexWidthS, seconds, "");
          break;
        case kEncPulsesPerIndex:
          if (e.indexMeasured) {
            c = statCells(e.pulsesPerIndex, hundredths, "");
            // The expected pulse count serves as both lower and upper limit; without one, the
            // limits and the verdict stay empty.
            if (e.ppr > 0) {
              c[5] = c[6] = count(e.ppr);
              c[7] = core::verdictText(e.pprVerdict);
            }
          }
          break;
        case kEncDirection:
          c[0] = core::directionText(e);
          c[4] = count(e.reversals);
          break;
        case kEncIllegal: c[4] = count(e.illegalTransitions); break;
        case kEncPprErrors:
          // A negative value means there is no error count to show, so the cell stays empty
          // instead of reading 0.
          if (e.pprErrors >= 0) c[4] = count(e.pprErrors);
          break;
        default: {  // the four states
          // Rows 2 to 5 become 0 to 3. This branch takes every row without a case of its own, so a
          // new EncoderRow needs a case, or k would run past the state arrays.
          const size_t k = static_cast<size_t>(r - kEncState00);
          c = statCells(e.stateWidthPct[k], hundredths, " %");
          limits(c, e.stateLimitsSet, e.stateLow, e.stateHigh, e.stateVerdicts[k]);
        }
      }
    }
    SetRowRange(g, encoderGridRow(r), 1, kEncoderGridCols - 1, c);
  }
  g.setVisible(true);
}

}  // namespace pm::results
