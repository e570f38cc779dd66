// SPDX-License-Identifier: GPL-3.0-or-later
// Limit editing in the result grid: columns 8 (lower) and 9 (upper) of rows 2..9 take a
// per-cycle limit; row 2+2ch holds the amplitude limits of channel ch (mV x VRate), row 3+2ch its
// duty limits (%). A commit stores the limit, analyses every shown channel again, checks the
// edited row against its limits and marks the cycles outside them for the search bars.
#pragma once

#include <cstdint>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"
#include "results/grid_layout.h"

namespace pm::results {

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;

// The edit box GridEdit of the result grid: whether it is open and the cell it belongs to.
struct GridEditState {
  bool visible = false;
  int32_t EditRow = 0;
  int32_t EditCol = 0;
};

// Whether a cell takes a typed limit.
bool limitCell(int32_t row, int32_t col);

struct BeginEditOutcome {
  bool opened = false;  // the edit box is to be shown over (EditRow, EditCol)
  std::string text;     // the text it starts with: the cell's text
};

// Opens the edit box on the grid's current cell when it is a limit cell; otherwise nothing.
BeginEditOutcome BeginGridEdit(GridEditState& ed, const Grid& g);

// What the window has to do after a key in the edit box or a commit.
struct GridEditOutcome {
  enum class Action { None, Cancelled, Committed };
  Action action = Action::None;
  bool hideEditBox = false;    // hide the edit box and give the grid the focus
  bool redisplay = false;      // show the results again (Disp_Result, search-bar ranges)
  bool resetSearchBars = false;  // the marks were rewritten: every bar back to position 0
  int searchBar = -1;          // the bar of the checked row (2ch + k), -1 when none was checked
  std::string status;          // for status panel 1; empty when there is nothing to say
};

// Where the commit finds the wave set.
struct GridEditContext {
  bool wavesLoaded = false;  // without a wave set nothing is analysed again
};

// Stores the edit box's text in the cell and the limit, analyses every shown channel again over
// the last common window (AnalyseChannel; TotalCount stays its cycle count), checks the edited
// row (CheckLimits). Runs only while the edit box is open; it is closed in every case. A step that
// cannot run (no wave set, Max Periods not a number) is skipped, the later steps still run and
// the status says what was skipped.
GridEditOutcome CommitGridEdit(GridEditState& ed, const std::string& text, Grid& g, core::Model& m,
                               const core::Settings& s, const GridEditContext& ctx);

// A key typed into the edit box: Enter commits, Esc puts the grid's current cell back on the
// edited cell and closes the box without storing anything; other keys do nothing.
GridEditOutcome GridEdit(GridEditState& ed, int key, const std::string& text, Grid& g,
                         core::Model& m, const core::Settings& s, const GridEditContext& ctx);

}  // namespace pm::results
