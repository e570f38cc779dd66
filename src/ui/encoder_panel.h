// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder part of the main window: the frame "Encoder" on the main panel (channels of A, B
// and Z, PPR, phase and state-width limits) and the tab "エンコーダ" with the encoder grid, its
// copy button and fixed-row box. It reads its controls into the settings snapshot and shows the
// encoder measures of the last analysis; the work is done by the core and results layers.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "core/encoder_measures.h"
#include "core/encoder_settings.h"
#include "results/grid.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace pm::ui {

class CaptionButton;
class GridView;

class EncoderPanel : public QObject {
 public:
  // Builds the frame on `mainPage` (places count from the top of `tabs`, whose tab strip is
  // `stripPx` high) and appends the tab to `tabs`. pxX/pxY: pixels per twip. `copy` copies a
  // grid view's selection to the clipboard the way the other tabs' copy buttons do.
  EncoderPanel(QWidget* mainPage, QTabWidget* tabs, int stripPx, double pxX, double pxY,
               std::function<void(GridView&)> copy);
  ~EncoderPanel() override;

  core::EncoderSettings settings() const;
  // Sets the controls (a channel outside 0..3 shows "—").
  void setSettings(const core::EncoderSettings& s);
  // The controls settings() reads (the channel lists, PPR and the four limits).
  std::vector<QWidget*> settingControls() const;
  // The grid and the note line from the measures.
  void show(const core::EncoderMeasures& e);

  results::Grid& grid() { return *grid_; }
  GridView& view() { return *view_; }
  QWidget* page() const { return page_; }
  QLabel* note() const { return note_; }

  // "固定行なし": unticked, one fixed row and column; ticked (or grey), none.
  void FixGridOff_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildFrame(QWidget* mainPage, int stripPx);
  void buildPage(QTabWidget* tabs);
  void placeGrid();

  double pxX_, pxY_;
  std::function<void(GridView&)> copy_;
  std::unique_ptr<results::Grid> grid_;
  QGroupBox* frame_ = nullptr;
  QComboBox* a_ = nullptr;
  QComboBox* b_ = nullptr;
  QComboBox* z_ = nullptr;
  QLineEdit* ppr_ = nullptr;
  QLineEdit* phaseLow_ = nullptr;
  QLineEdit* phaseHigh_ = nullptr;
  QLineEdit* stateLow_ = nullptr;
  QLineEdit* stateHigh_ = nullptr;
  QWidget* page_ = nullptr;
  GridView* view_ = nullptr;
  CaptionButton* copyButton_ = nullptr;
  QCheckBox* fixGridOff_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace pm::ui
