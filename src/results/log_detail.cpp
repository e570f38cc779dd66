// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/log_detail.h"

#include <algorithm>

#include "core/atomic_file.h"
#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "results/result_display.h"
#include "results/value_format.h"

namespace pm::results {

// Fills the log and detail grids and saves the detail grid. CopyResultToLog reads the texts of the
// result grid, not the model, so Disp_Result has to have shown acquisition n first, and the log
// needs a row n + 4. DispDetailData works from the model's cycle records, choosing value and unit
// by signal type through detailValue and detailUnit; SaveDetailData then writes whatever that grid
// holds.
void CopyResultToLog(int32_t n, Grid& result, Grid& log, const core::Settings& s) {
  log.setVisible(false);
  // Acquisition 1 lands in row 5, the first below the header rows 0 to 4.
  SetCell(log, n + 4, 0, core::generalText(static_cast<int64_t>(n)));
  for (int ch = 0; ch < core::kChannels; ++ch) {
    for (int j = 0; j < 5; ++j) {
      auto [value, unit] = GetValUnit(result, resultRow(ch), 3 + j);
      if (n == 1) {
        SetCell(log, 4, logCol(ch, j), unit);
        SetCell(log, 1, logCol(ch, 0), s.ch[ch].SigName);
        SetCell(log, 2, logCol(ch, 0), s.ch[ch].InputSignal);
      }
      SetCell(log, n + 4, logCol(ch, j), value);
    }
  }
  log.setVisible(true);
}

const char* detailUnit(core::SignalType t) {
  using core::SignalType;
  switch (t) {
    case SignalType::PulseWidthPercent:  // pulse widths in seconds, as for "P.W."
    case SignalType::Period:
    case SignalType::PulseWidth: return "s";
    case SignalType::Duty: return "%";
    case SignalType::Ample:
    case SignalType::Rms:
    case SignalType::Max:
    case SignalType::Min: return "V";
    case SignalType::Freq: return "Hz";
    default: return "";
  }
}

// Pulse width and period are stored in steps of delta and become seconds here: 250 steps of 1e-6
// give 2.5e-4. The other quantities are returned as stored. The cases have to agree with
// detailUnit, which names the unit of the same value.
double detailValue(const core::CycleRecord& c, core::SignalType t, float delta) {
  using core::SignalType;
  const double d = delta;
  switch (t) {
    case SignalType::PulseWidthPercent:
    case SignalType::PulseWidth: return c.PulseWidth * d;
    case SignalType::Period: return c.PeriodLen * d;
    case SignalType::Duty: return c.Duty;
    case SignalType::Ample: return c.Ample;
    case SignalType::Freq: return c.Freq;
    case SignalType::Rms: return c.Rms;
    case SignalType::Max: return c.MaxV;
    case SignalType::Min: return c.MinV;
    default: return 0;
  }
}

void DispDetailData(Grid& detail, GridBases& bases, int32_t n, const core::Model& m,
                    const core::Settings& s) {
  const int32_t rows = std::clamp(n, int32_t{0}, kDetailMaxCycles);
  detail.setVisible(false);
  detail.setRows(rows + kHeaderRows);
  // Cleared before the layout, which writes the header texts again; the other way round they would
  // be lost.
  detail.clearTexts();
  LayoutDetailGrid(detail, bases, rows, false);
  detail.setVisible(false);
  for (int32_t c = 0; c < rows; ++c)
    detail.setText(kHeaderRows + c, 0, core::generalText(static_cast<int64_t>(c + 1)));
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const int32_t col = ch + 1;
    detail.setText(0, col, core::generalText(static_cast<int64_t>(ch + 1)));
    if (!channelShown(m, s, ch)) continue;
    detail.setText(1, col, s.ch[ch].SigName);
    detail.setText(2, col, s.ch[ch].InputSignal);
    // A gate, or a type without a result kind, keeps its name and type but gets no count, unit or
    // cycles.
    if (s.isGate(ch)) continue;
    const core::SignalType t = s.type(ch);
    const int kind = core::resultKind(t);
    if (kind < 0) continue;
    const int32_t total = std::min(m.ChResult[ch][kind].TotalCount, kDetailMaxCycles);
    detail.setText(3, col, core::generalText(static_cast<int64_t>(total)));
    detail.setText(4, col, detailUnit(t));
    // Keeps the writes inside the grid when n is smaller than the channel's count: 120 cycles with
    // 100 rows fill 100.
    const int32_t own = std::min(total, rows);
    for (int32_t c = 0; c < own; ++c)
      detail.setText(kHeaderRows + c, col,
                     FormatPrefixed(static_cast<float>(detailValue(m.CycleData(ch, c), t, m.setup.Delta))));
  }
  detail.setVisible(true);
}

bool SaveDetailData(const std::string& path, const Grid& detail, std::string* reason) {
  std::string bytes;
  for (int32_t r = 0; r < detail.rows(); ++r) {
    std::string line;
    for (int32_t c = 0; c < detail.cols(); ++c) {
      if (c > 0) line += ',';
      line += detail.text(r, c);
    }
    bytes += core::toShiftJis(line);
    bytes += "\r\n";
  }
  std::string why;
  const bool ok = core::WriteFileAtomically(path, bytes, why);
  // Logged on success as well as on failure; reason is left untouched on success.
  core::logFileWrite("the detail data", path, ok, why);
  if (!ok && reason) *reason = why;
  return ok;
}

}  // namespace pm::results
