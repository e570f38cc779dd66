// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces shared by the two waveform windows: places in twips converted at the screen's
// logical DPI, channel colours as Qt colours, control-array object names, and the short marker
// lines placed beside and inside the plots.
#pragma once

#include <QColor>
#include <QLineF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "display/marks.h"

class QLabel;

namespace pm::ui::wave {

// Twips -> pixels: px = twips x logical DPI / 1440.
struct TwipScale {
  double x = 1.0 / 15;
  double y = 1.0 / 15;
  static TwipScale of(const QWidget* w);
  int px(double t) const;
  int py(double t) const;
  QRect rect(double left, double top, double width, double height) const;
};

// "Name(i)": the object name of member i of a control array.
QString arrayName(const char* name, int index);

// A colour value 0x00BBGGRR, or a system colour (negative) taken from the application palette.
// A value that is neither draws as black.
QColor channelColour(int32_t value);

// Background of a widget (filled) and its text colour.
void setBack(QWidget* w, const QColor& c);
void setFore(QWidget* w, const QColor& c);

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place);

// A movable straight line element: a horizontal or vertical line drawn in its own colour on
// top of its container. Placed by its end points in the container's pixels; the line is
// `thickness` pixels wide.
class LineMark : public QWidget {
 public:
  LineMark(QWidget* parent, const QString& name, const QColor& colour, int thickness = 2);
  void setColour(const QColor& c);
  QColor colour() const { return colour_; }
  // End points in the container's pixels (any direction; only horizontal and vertical lines
  // are used). Points far outside the container are kept beside it, never wrapped.
  void place(double x1, double y1, double x2, double y2);
  // The end points last placed, in the container's pixels.
  QLineF line() const { return line_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor colour_;
  int thickness_;
  QLineF line_;
};

// A line of the container in twips placed through the twip scale.
void placeInTwips(LineMark* m, const display::MarkLine& l, const TwipScale& tw);

}  // namespace pm::ui::wave
