// SPDX-License-Identifier: GPL-3.0-or-later
// The trace rasterizer against a geometric oracle: a pixel is set exactly when its centre lies
// within `reach` pixels (1, and 2 or 3 for pictures at a higher device pixel ratio)
// horizontally and vertically of the polyline.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ui/waveform_raster.h"

namespace pm::ui::wave {
namespace {

constexpr QRgb kInk = 0xFFFFFF00u;
constexpr QRgb kPaper = 0xFF000000u;

// Whether the segment a-b meets the square of half-width d around (cx, cy) (Liang-Barsky).
bool meetsSquare(QPointF a, QPointF b, double cx, double cy, double d) {
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  return clip(-dx, a.x() - (cx - d)) && clip(dx, (cx + d) - a.x()) && clip(-dy, a.y() - (cy - d)) &&
         clip(dy, (cy + d) - a.y());
}

bool nearLine(const std::vector<QPointF>& pts, double cx, double cy, double d) {
  if (pts.size() == 1) return meetsSquare(pts[0], pts[0], cx, cy, d);
  for (size_t i = 1; i < pts.size(); ++i)
    if (meetsSquare(pts[i - 1], pts[i], cx, cy, d)) return true;
  return false;
}

// Checks every pixel of a w x h image; pixels within 0.02 of the reach boundary are not
// judged.
void expectMatchesOracle(const std::vector<QPointF>& pts, int w, int h) {
  for (int reach : {1, 2, 3}) {
    SCOPED_TRACE(reach);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kPaper);
    PolylineRaster raster;
    ASSERT_TRUE(raster.draw(img, pts, kInk, reach));
    int wrong = 0;
    for (int y = 0; y < h && wrong <= 5; ++y)
      for (int x = 0; x < w && wrong <= 5; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const bool set = img.pixel(x, y) == kInk;
        if (nearLine(pts, cx, cy, reach - 0.02) && !set) {
          ADD_FAILURE() << "pixel " << x << "," << y << " near the line is not set";
          ++wrong;
        } else if (!nearLine(pts, cx, cy, reach + 0.02) && set) {
          ADD_FAILURE() << "pixel " << x << "," << y << " away from the line is set";
          ++wrong;
        }
      }
  }
}

TEST(PolylineRaster, MatchesTheOracleOnRandomTraces) {
  std::mt19937 rng(20240506);
  std::uniform_real_distribution<double> y(-10, 50), step(0, 3);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    std::vector<QPointF> pts;
    double x = run % 4 == 0 ? -5 : std::uniform_real_distribution<double>(0, 10)(rng);
    const int n = 2 + run % 30;
    for (int i = 0; i < n; ++i) {
      pts.emplace_back(x, y(rng));
      if (run % 3 != 0 || i % 2) x += step(rng);  // some traces go straight up and down
    }
    expectMatchesOracle(pts, 60, 40);
  }
}

TEST(PolylineRaster, Shapes) {
  struct Case {
    const char* what;
    std::vector<QPointF> pts;
  };
  const Case cases[] = {
      {"a single point: a 2 x 2 dot", {{10.3, 7.6}}},
      {"horizontal", {{2, 10.2}, {50, 10.2}}},
      {"vertical", {{20.4, 2}, {20.4, 35}}},
      {"shallow", {{0, 5}, {59.9, 12}}},
      {"steep then flat", {{5, 39}, {6, 1}, {40, 1}}},
      {"off the image on every side", {{-100, -50}, {30, 20}, {30, 500}, {200, -300}}},
      {"spikes in one column", {{12.1, 30}, {12.2, 2}, {12.3, 38}, {12.4, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectMatchesOracle(c.pts, 60, 40);
  }
}

TEST(PolylineRaster, RefusesWhatItCannotDraw) {
  QImage indexed(8, 8, QImage::Format_Indexed8);
  PolylineRaster raster;
  const std::vector<QPointF> pts = {{1, 1}, {6, 6}};
  EXPECT_FALSE(raster.draw(indexed, pts, kInk));

  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(kPaper);
  const double nan = std::nan("");
  const std::vector<QPointF> bad = {{nan, 3}, {4, nan}, {1e300, 1e300}, {-1e300, 2}};
  EXPECT_TRUE(raster.draw(img, bad, kInk));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.pixel(x, y), kPaper) << x << "," << y;
}

}  // namespace
}  // namespace pm::ui::wave
