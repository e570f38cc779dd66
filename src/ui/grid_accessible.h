// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers and automated checks see of a grid view: a table whose cells are known by
// their row and column alone.
//
// Qt's own accessible table keeps a persistent model index for every cell a client has read, and
// the model updates and removes those one by one; after a client has walked a large grid that
// made every change of the grid, and the closing of the window, take seconds. The cells here hold
// no index: they look their row and column up in the model when asked, so reading any number of
// them leaves the model as it was.
#pragma once

class QTableView;

namespace pm::ui {

// Gives view (a GridView or one of its frozen parts) the table described above, also when an
// assistive technology was running while the view was built and Qt has made its own interface
// for it already. Call at the end of the view's construction.
void useGridAccessibility(QTableView* view);

}  // namespace pm::ui
