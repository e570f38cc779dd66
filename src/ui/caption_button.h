// SPDX-License-Identifier: GPL-3.0-or-later
// A command button whose caption wraps onto several lines when it does not fit on one, and
// whose face takes a background colour.
#pragma once

#include <QPushButton>

namespace pm::ui {

class CaptionButton : public QPushButton {
 public:
  explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);
  void setFaceColor(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace pm::ui
