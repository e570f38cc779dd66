// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "core/number_text.h"

namespace pm::sim {
namespace {

// Paints the screen from back to front into an image in memory: the graticule, the traces, the
// cursors and the readouts to the right of the plot, then encodes it as PNG. Positions follow from
// the plot's corner and the size of a division, which is the same in both directions. The curves
// come from the record's codes, the scale texts from the ScreenState the caller has filled.
// Nothing is kept from one picture to the next.
constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kLeft = 50;
constexpr int kTop = 20;
constexpr int kDiv = 50;  // pixels per division: 10 x 8 divisions
// The plot covers x 50 to 550 and y 20 to 420; the readouts start at x 562, which leaves them 238
// pixels.
constexpr int kPlotW = 10 * kDiv;
constexpr int kPlotH = 8 * kDiv;

const std::array<QColor, 4> kTraceColours = {QColor(255, 230, 0), QColor(0, 220, 255),
                                             QColor(255, 80, 200), QColor(80, 255, 80)};

// The value is narrowed to float, about seven significant digits, before it becomes text.
QString num(double v) { return QString::fromStdString(core::generalText(static_cast<float>(v))); }

void drawGraticule(QPainter& p) {
  p.fillRect(kLeft, kTop, kPlotW, kPlotH, QColor(8, 8, 16));
  p.setPen(QPen(QColor(70, 70, 80), 1, Qt::DotLine));
  for (int i = 1; i < 10; ++i) p.drawLine(kLeft + i * kDiv, kTop, kLeft + i * kDiv, kTop + kPlotH);
  for (int j = 1; j < 8; ++j) p.drawLine(kLeft, kTop + j * kDiv, kLeft + kPlotW, kTop + j * kDiv);
  p.setPen(QPen(QColor(130, 130, 140), 1));
  p.drawRect(kLeft, kTop, kPlotW, kPlotH);
  // The two centre axes are drawn last, over the dotted lines at the same places.
  p.drawLine(kLeft + 5 * kDiv, kTop, kLeft + 5 * kDiv, kTop + kPlotH);
  p.drawLine(kLeft, kTop + 4 * kDiv, kLeft + kPlotW, kTop + 4 * kDiv);
}

// Min/max of the samples behind every pixel column, drawn as one vertical line each.
void drawTrace(QPainter& p, const Record& rec, int ch, bool invert, QColor colour) {
  const int32_t points = rec.points;
  if (points <= 0) return;
  p.setPen(QPen(colour, 1));
  // 100000 points give 200 samples per column; 10 points give 0.02, so 50 columns share one
  // sample.
  const double perColumn = static_cast<double>(points) / kPlotW;
  // Code 0 is the centre at y 220. Code 8192 is one division up, y 170, because y grows downwards.
  const auto y = [](int code) { return kTop + kPlotH / 2.0 - code / 8192.0 * kDiv; };
  QPolygonF line;
  for (int x = 0; x < kPlotW; ++x) {
    const auto from = static_cast<int32_t>(x * perColumn);
    // Takes at least one sample even where both limits round to the same index, so lo and hi are
    // set in each column.
    const auto to = std::max(from + 1, std::min(points, static_cast<int32_t>((x + 1) * perColumn)));
    int lo = 32767, hi = -32768;
    for (int32_t i = from; i < to; ++i) {
      // Negated as int, so -32768 becomes 32768 and does not wrap.
      const int code = invert ? -rec.code(ch, i) : rec.code(ch, i);
      lo = std::min(lo, code);
      hi = std::max(hi, code);
    }
    // The polyline also joins this column's low to the next column's high, so steep edges leave no
    // gap.
    line << QPointF(kLeft + x + 0.5, y(hi)) << QPointF(kLeft + x + 0.5, y(lo));
  }
  p.save();
  p.setClipRect(kLeft, kTop, kPlotW, kPlotH);
  p.drawPolyline(line);
  // Lifts the clip again; the readouts lie outside the plot and would be cut off.
  p.restore();
}

}  // namespace

QByteArray screenPng(const ScreenState& s, const Record& rec) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(24, 24, 32));
  {
    // The painter lives only in this block, so it has finished with the image before save() reads
    // it.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    drawGraticule(p);
    for (int c = 0; c < s.channels; ++c)
      if (s.traceOn[c]) drawTrace(p, rec, c, s.invert[c], kTraceColours[c]);
    if (s.cursorsOn) {
      p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
      for (double pos : {s.cursor1, s.cursor2}) {
        // Position -3 gives x = 50 + 2 * 50 = 150, and 0 gives the centre at 300.
        const double x = kLeft + (pos + 5.0) * kDiv;
        p.drawLine(QPointF(x, kTop), QPointF(x, kTop + kPlotH));
      }
    }
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(220, 220, 230));
    p.drawText(kLeft + kPlotW + 12, kTop + 14, s.model);
    p.drawText(kLeft + kPlotW + 12, kTop + 34, s.mode);
    p.drawText(kLeft + kPlotW + 12, kTop + 64,
               QStringLiteral("Time ") + num(s.timePerDiv) + QStringLiteral(" s/div"));
    p.drawText(kLeft + kPlotW + 12, kTop + 84,
               QStringLiteral("Delay ") + num(s.delay) + QStringLiteral(" s"));
    p.drawText(kLeft + kPlotW + 12, kTop + 104,
               QStringLiteral("Trig ") + s.trigSource + QStringLiteral(" ") + num(s.trigLevel) +
                   QStringLiteral(" V"));
    p.drawText(kLeft + kPlotW + 12, kTop + 124,
               QString::number(rec.points) + QStringLiteral(" points"));
    for (int c = 0; c < s.channels; ++c) {
      p.setPen(kTraceColours[c]);
      QString text = QStringLiteral("CH%1 ").arg(c + 1);
      text += s.traceOn[c] ? num(s.voltPerDiv[c]) + QStringLiteral(" V/div  ofs ") +
                                 num(s.offset[c]) + QStringLiteral(" V")
                           : QStringLiteral("OFF");
      // Four channels use rows kTop + 164 to kTop + 230, which stay above the cursor text at kTop
      // + 270.
      p.drawText(kLeft + kPlotW + 12, kTop + 164 + 22 * c, text);
    }
    if (s.cursorsOn) {
      p.setPen(QColor(255, 255, 255));
      p.drawText(kLeft + kPlotW + 12, kTop + 270,
                 QStringLiteral("Cursors ") + num(s.cursor1) + QStringLiteral(", ") +
                     num(s.cursor2) + QStringLiteral(" div"));
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return png;
}

}  // namespace pm::sim
