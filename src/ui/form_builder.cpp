// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_builder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "ui/caption_button.h"

namespace pm::ui {

// Converts places in twips to whole pixels and creates named, placed controls for the forms. Each
// factory makes its widget a child of the given parent, which then owns it, so callers must not
// delete what they get. Background colours go through the palette, except on buttons, which take a
// face colour of their own.
int Twips::px(double t) const { return static_cast<int>(std::lround(t * x)); }
int Twips::py(double t) const { return static_cast<int>(std::lround(t * y)); }

QRect Twips::rect(double left, double top, double width, double height) const {
  // dy comes off the top only, and a size never falls below 1 pixel. At 1/15 pixel per twip with
  // dy 20, rect(9480, 3960, 3810, 2200) is 254 × 147 at (632, 244).
  return QRect(px(left), py(top) - dy, std::max(1, px(width)), std::max(1, py(height)));
}

QString arrayName(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QString::fromUtf8(name)).arg(index);
}

void setBackColor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(w->backgroundRole(), c);  // buttons and check boxes fill with the button role
  w->setPalette(p);
  // Without this a plain child widget such as a label leaves its background unpainted and the
  // colour does not show.
  w->setAutoFillBackground(true);
}

// Sets both roles because labels draw their text with WindowText and push buttons with ButtonText.
void setForeColor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  w->setPalette(p);
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption, QRect place,
                     std::optional<QColor> back) {
  auto* f = new QGroupBox(caption, parent);
  f->setObjectName(name);
  f->setGeometry(place);
  if (back) setBackColor(f, *back);
  return f;
}

QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text, QRect place,
                       const QString& accessibleName) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setGeometry(place);
  e->setAccessibleName(accessibleName);
  return e;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(place);
  return l;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption, QRect place,
                        bool ticked, std::optional<QColor> back) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  c->setGeometry(place);
  c->setChecked(ticked);
  // Spaces that pad the caption on screen are kept out of the name a screen reader speaks.
  c->setAccessibleName(caption.trimmed());
  if (back) setBackColor(c, *back);
  return c;
}

QRadioButton* makeOption(QWidget* parent, const QString& name, const QString& caption, QRect place,
                         bool selected) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  r->setGeometry(place);
  // Radio buttons under one parent exclude each other by default, so the parent forms the group
  // and a later one made as selected unticks an earlier one.
  r->setChecked(selected);
  r->setAccessibleName(caption);
  return r;
}

CaptionButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect place,
                          std::optional<QColor> back) {
  auto* b = new CaptionButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(place);
  b->setAccessibleName(caption);
  if (back) b->setFaceColor(*back);
  return b;
}

}  // namespace pm::ui
