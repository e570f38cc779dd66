// SPDX-License-Identifier: GPL-3.0-or-later
// The cycle-detail window DetailCyclesForm, "Cycle's Detail Data / Select Comparator": the
// comparator file ("Refer" picks and reads one) and the table DetailCycleGrid with each
// channel's count, its count limits "LL" and "UL" (editable) and the Go/NG judgement.
#pragma once

#include <QDialog>

#include <memory>

#include "comparator/cycle_detail.h"
#include "results/grid.h"

class QLineEdit;
class QPushButton;

namespace pm::ui {

class GridView;
class MainForm;

class DetailCyclesForm : public QDialog {
 public:
  explicit DetailCyclesForm(MainForm& main);
  ~DetailCyclesForm() override;

  // The window's load: the table filled with its layout, the comparator path shown.
  void Form_Load();
  void FillCycleGrid(bool layout);
  void SelectComparator_Click();
  void BeginCycleEdit();
  void CommitCycleEdit();
  void GridEdit_KeyPress(int key);

  results::Grid& cycleGrid() { return *grid_; }
  GridView& DetailCycleGrid() { return *view_; }
  QLineEdit& GridEdit() { return *edit_; }
  QLineEdit& ComparatorFile() { return *file_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  MainForm& main_;
  std::unique_ptr<results::Grid> grid_;
  comparator::CycleEditState edit_state_;
  GridView* view_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QLineEdit* file_ = nullptr;
  QPushButton* refer_ = nullptr;
};

}  // namespace pm::ui
