// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm grown beyond its design size: the design's places stay the smallest layout; the
// result frame and its grid take the extra width and height; the search bars, the wave-length
// box and the controls right of the frame move with its right edge. The log and detail tabs
// fill their pages already. The size is kept in the resume file.
#include <QEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>

#include "display/place_beside.h"
#include "ui/caption_button.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_parts.h"

namespace pm::ui {
namespace {

// Runs a function whenever the watched widget is resized.
class ResizeWatcher : public QObject {
 public:
  ResizeWatcher(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) f_();
    return false;
  }

 private:
  std::function<void()> f_;
};

}  // namespace

void MainForm::startGrowth() {
  growth_ = std::make_unique<Growth>();
  Growth& g = *growth_;
  const Twips tw{pxX_, pxY_, 0};
  g.design = QSize(tw.px(13425), tw.py(6705));
  setMinimumSize(g.design);
  const auto add = [&](QWidget* w, bool growW, bool growH, bool moveX, bool moveY) {
    if (w) g.items.push_back({w, w->geometry(), growW, growH, moveX, moveY});
  };
  add(c_->Result, true, true, false, false);
  add(c_->ResultGrid1, true, true, false, false);
  add(c_->Label2, false, false, true, false);
  for (QScrollBar* b : c_->SearchScroll) add(b, false, false, true, false);
  add(c_->TotalWaveDatas, false, false, true, false);
  add(c_->CyclesDetail, false, false, true, true);
  // Every control of the main panel right of the result frame and level with it ("Input from
  // File", "Statistics", the encoder frame) moves with the frame's right edge.
  const QRect result = c_->Result->geometry();
  for (QObject* o : c_->page[0]->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == c_->Result) continue;
    const QRect r = w->geometry();
    if (r.left() >= result.right() && r.top() < result.bottom() && r.bottom() > result.top())
      add(w, false, false, true, false);
  }
  c_->page[0]->installEventFilter(new ResizeWatcher(this, [this] { layoutGrowth(); }));
  layoutGrowth();
}

void MainForm::layoutGrowth() {
  if (!growth_) return;
  const Growth& g = *growth_;
  const int dx = std::max(0, width() - g.design.width());
  const int dy = std::max(0, height() - g.design.height());
  for (const Growth::Item& i : g.items) {
    const QRect r(i.design.x() + (i.moveX ? dx : 0), i.design.y() + (i.moveY ? dy : 0),
                  i.design.width() + (i.growW ? dx : 0), i.design.height() + (i.growH ? dy : 0));
    if (i.w->geometry() != r) i.w->setGeometry(r);
  }
}

void MainForm::restoreSize(float widthTwips, float heightTwips) {
  if (!std::isfinite(widthTwips) || !std::isfinite(heightTwips)) return;
  const Twips tw{pxX_, pxY_, 0};
  QSize s(tw.px(std::clamp(widthTwips, 0.0f, 1e7f)), tw.py(std::clamp(heightTwips, 0.0f, 1e7f)));
  // Never below the design size, never beyond the screen.
  s = s.expandedTo(QSize(tw.px(13425), tw.py(6705)));
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    s = s.boundedTo(screen->availableSize()).expandedTo(QSize(tw.px(13425), tw.py(6705)));
  if (s != size()) resize(s);
}

void MainForm::placeBesideOnce(QWidget& w) {
  if (std::find(placedWindows_.begin(), placedWindows_.end(), &w) != placedWindows_.end()) return;
  placedWindows_.push_back(&w);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  const QRect main = frameGeometry();
  // The frame of a window not yet shown is not known: its client area stands for it.
  const QRect own(w.pos(), w.frameGeometry().size().expandedTo(w.size()));
  if (!own.intersects(main) && a.contains(own)) return;
  const display::ScreenRect r =
      display::placeBeside({main.x(), main.y(), main.width(), main.height()}, own.width(),
                           own.height(), {a.x(), a.y(), a.width(), a.height()});
  w.move(r.x, r.y);
}

}  // namespace pm::ui
