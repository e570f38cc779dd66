// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_support.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "display/channel_colours.h"

namespace pm::ui::wave {
namespace {

// Pixel coordinates are kept within this distance of the container, so that a mark far off
// the plot (a level of 30000 on the 0 .. 256 scale) stays beside it instead of overflowing.
constexpr double kFarPixels = 100000;

// NaN needs its own case: std::clamp would hand it back unchanged, and rounding it to an integer
// has no defined result. Infinities end up at the limits.
double keepNear(double v) {
  if (std::isnan(v)) return -kFarPixels;
  return std::clamp(v, -kFarPixels, kFarPixels);
}

display::Rgb rgbOf(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
          static_cast<uint8_t>(c.blue())};
}

// The system colours of the program's defaults from the application palette; the others from
// the light fallback palette.
display::SystemPalette applicationPalette() {
  // Built anew on each call, so a changed application palette shows at the next colour lookup.
  display::SystemPalette p = display::fallbackSystemPalette();
  const QPalette q = QApplication::palette();
  using display::SystemColour;
  const auto set = [&](SystemColour c, QPalette::ColorRole role) {
    p[static_cast<size_t>(c)] = rgbOf(q.color(role));
  };
  set(SystemColour::WindowBackground, QPalette::Base);
  set(SystemColour::WindowText, QPalette::WindowText);
  set(SystemColour::Highlight, QPalette::Highlight);
  set(SystemColour::HighlightText, QPalette::HighlightedText);
  set(SystemColour::ButtonFace, QPalette::Button);
  set(SystemColour::ButtonText, QPalette::ButtonText);
  return p;
}

}  // namespace

// There are 1440 twips to the inch. At 96 DPI the factor is 96 / 1440 = 1/15 pixel per twip, the
// default of the struct.
TwipScale TwipScale::of(const QWidget* w) {
  return {w->logicalDpiX() / 1440.0, w->logicalDpiY() / 1440.0};
}

// Rounds to the nearest pixel: at 1/15, 1000 twips are 66.67 and become 67.
int TwipScale::px(double t) const { return static_cast<int>(std::lround(keepNear(t * x))); }
int TwipScale::py(double t) const { return static_cast<int>(std::lround(keepNear(t * y))); }

// Sizes are at least one pixel, so a very thin element does not vanish: 5 twips at 1/15 round to 0
// and become 1.
QRect TwipScale::rect(double left, double top, double width, double height) const {
  return QRect(px(left), py(top), std::max(1, px(width)), std::max(1, py(height)));
}

QString arrayName(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QString::fromUtf8(name)).arg(index);
}

QColor channelColour(int32_t value) {
  const std::optional<display::Rgb> c = display::resolveColour(value, applicationPalette());
  if (!c) return QColor(0, 0, 0);
  return QColor(c->r, c->g, c->b);
}

// Starts from the widget's own palette and changes one role, so setBack and setFore can be called
// in either order without undoing each other. The fill flag is needed because a plain child widget
// otherwise lets its parent's background show through.
void setBack(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void setFore(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

// The parent owns the label and deletes it; callers keep a plain pointer.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(place);
  return l;
}

LineMark::LineMark(QWidget* parent, const QString& name, const QColor& colour, int thickness)
    : QWidget(parent), colour_(colour), thickness_(std::max(1, thickness)) {
  setObjectName(name);
  // Mouse events go to the widget beneath, so a mark lying over a plot does not block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  place(0, 0, 0, 0);
}

void LineMark::setColour(const QColor& c) {
  if (c == colour_) return;
  colour_ = c;
  update();
}

void LineMark::place(double x1, double y1, double x2, double y2) {
  x1 = keepNear(x1);
  y1 = keepNear(y1);
  x2 = keepNear(x2);
  y2 = keepNear(y2);
  // Keeps the unrounded end points, so line() returns what was placed (within the limits) and not
  // the pixel rectangle.
  line_ = QLineF(x1, y1, x2, y2);
  // The line covers its end pixels; its width grows to the right of and below the line.
  const int left = static_cast<int>(std::lround(std::min(x1, x2)));
  const int top = static_cast<int>(std::lround(std::min(y1, y2)));
  const int right = static_cast<int>(std::lround(std::max(x1, x2)));
  const int bottom = static_cast<int>(std::lround(std::max(y1, y2)));
  // The longer extent decides the direction; a single point counts as horizontal. With thickness
  // 2, a line from (10, 5) to (10, 50) is vertical and becomes x 9, y 5, width 2, height 46.
  const bool vertical = right - left < bottom - top;
  const int w = vertical ? thickness_ : right - left + 1;
  const int h = vertical ? bottom - top + 1 : thickness_;
  const int x = vertical ? left - thickness_ / 2 : left;
  const int y = vertical ? top : top - thickness_ / 2;
  setGeometry(x, y, w, h);
}

void LineMark::paintEvent(QPaintEvent*) {
  // The widget's geometry is the line itself, so painting is just filling it.
  QPainter p(this);
  p.fillRect(rect(), colour_);
}

void placeInTwips(LineMark* m, const display::MarkLine& l, const TwipScale& tw) {
  // Passes fractional pixels on, so that rounding happens once, in place().
  m->place(l.x1 * tw.x, l.y1 * tw.y, l.x2 * tw.x, l.y2 * tw.y);
}

}  // namespace pm::ui::wave
