// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/caption_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace pm::ui {

// Paints the bezel through the style and the caption by hand, so the caption can break at spaces.
CaptionButton::CaptionButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void CaptionButton::setFaceColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Button, c);
  setPalette(p);
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter sp(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // With its text cleared, the style draws the bezel only; otherwise the caption would appear
  // twice, once unwrapped and once from drawText below.
  opt.text.clear();
  sp.drawControl(QStyle::CE_PushButton, opt);
  const QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(1, 0, -1, 0);
  sp.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  sp.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace pm::ui
