// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the cycle-detail window, DetailCycleGrid: per channel its signal type, its total
// cycle count, the count limits "LL" and "UL" and the Go/NG judgement of the count, which also
// colours the channel's "Total Counts" cells in the result grid. Editing of "LL" and "UL".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"

namespace pm::comparator {

inline constexpr int32_t kCycleGridRows = 5;
inline constexpr int32_t kCycleGridCols = 6;
inline constexpr int32_t kColTotal = 2;
inline constexpr int32_t kColLower = 3;  // "LL"
inline constexpr int32_t kColUpper = 4;  // "UL"
inline constexpr int32_t kColGoNg = 5;
inline constexpr int32_t kResultCountCol = 7;  // "Total Counts" of the result grid

// Colours 0x00BBGGRR.
inline constexpr int32_t kYellow = 0x00FFFF;
inline constexpr int32_t kGreen = 0x00FF00;
inline constexpr int32_t kRed = 0x0000FF;
inline constexpr int32_t kWhite = 0xFFFFFF;
inline constexpr int32_t kBlack = 0x000000;

// 5 rows (header, channels 1..4), 6 columns, 1 fixed row, 2 fixed columns.
std::unique_ptr<results::Grid> makeCycleGrid();

// Whether the table shows channel ch's count and judgement: once a wave set has been analysed,
// for every channel whose type is not "Gate" (a count of 0 included).
bool countShown(const core::Settings& s, int ch, bool analysed);

// Judges every shown channel's TotalCount against its count limits (JudgeCount; CountGo of
// ChResult(ch, 0) is true for Go only) and colours its "Total Counts" cells of the result grid
// that are not empty: Go green with black text, NG red with white text; a channel without count
// limits has no verdict and its cells lose their colours.
void JudgeCounts(core::Model& m, const core::Settings& s, bool analysed, results::Grid& resultGrid);

// Fills the table (with layout first the column widths and the table width from column 0's
// width); the judgement column shows CountGo as JudgeCounts left it: "Go", "NG", or an empty
// white cell for a channel without count limits. A channel without a cycle is never "Go".
void FillCycleGrid(results::Grid& g, const core::Model& m, const core::Settings& s, bool analysed,
                   bool layout);

// The edit box of the table.
struct CycleEditState {
  bool visible = false;
  int32_t EditRow = 0;
  int32_t EditCol = 0;
};

struct CycleEditOutcome {
  enum class Action { None, Opened, Cancelled, Committed };
  Action action = Action::None;
  std::string text;           // Opened: the text the edit box starts with
  bool runAnalysis = false;   // Enter: CommAnaProcess of the main window follows
};

// Opens the edit box on the table's current cell when it is an "LL" or "UL" cell of a channel.
CycleEditOutcome BeginCycleEdit(CycleEditState& ed, const results::Grid& g);

// Stores the text in the cell and, as its leading number rounded to an integer (0 when it has
// none), in CountLowerLimit or CountUpperLimit of the channel; judges the count again
// (JudgeCount) and colours the judgement cell and the result grid's count cells. Runs only while the box is open;
// closes it in every case.
CycleEditOutcome CommitCycleEdit(CycleEditState& ed, const std::string& text, results::Grid& g,
                                 results::Grid& resultGrid, core::Model& m);

// A key in the edit box: Enter commits and asks for the analysis; Esc puts the current cell
// back on the edited cell and closes the box without storing anything.
CycleEditOutcome CycleEditKey(CycleEditState& ed, int key, const std::string& text,
                              results::Grid& g, results::Grid& resultGrid, core::Model& m);

}  // namespace pm::comparator
