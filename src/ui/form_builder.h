// SPDX-License-Identifier: GPL-3.0-or-later
// Small factories for the controls of the main window: each control gets its name as
// objectName, its caption or initial text, its place in twips (converted at the screen's logical
// DPI) and, where it has one, its colour.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace pm::ui {

class CaptionButton;

// Twips → pixels: px = twips × logical DPI / 1440. dy shifts every place up by the height of
// the tab strip, for controls whose place counts from the top of the tab control.
struct Twips {
  double x = 1.0 / 15;
  double y = 1.0 / 15;
  int dy = 0;
  int px(double t) const;
  int py(double t) const;
  QRect rect(double left, double top, double width, double height) const;
};

QString arrayName(const char* name, int index);  // "Name(i)"

void setBackColor(QWidget* w, const QColor& c);
void setForeColor(QWidget* w, const QColor& c);

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption, QRect place,
                     std::optional<QColor> back = std::nullopt);
QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text, QRect place,
                       const QString& accessibleName);
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place);
QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption, QRect place,
                        bool ticked, std::optional<QColor> back = std::nullopt);
QRadioButton* makeOption(QWidget* parent, const QString& name, const QString& caption, QRect place,
                         bool selected);
CaptionButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect place,
                          std::optional<QColor> back = std::nullopt);

}  // namespace pm::ui
