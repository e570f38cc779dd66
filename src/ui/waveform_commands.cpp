// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_commands.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include "display/channel_colours.h"
#include "display/plot_scale.h"
#include "display/wave_view.h"
#include "ui/waveform_all.h"
#include "ui/waveform_each.h"

namespace pm::ui {
namespace {

// A window whose left or top edge lies off the screen comes back to 0 on that side.
void showOnScreen(QWidget& w, const WaveformHooks& h) {
  // Placing is limited to a hidden window, so one that is already open stays where the operator
  // put it. The position is read afterwards, so the correction covers the hook's choice too: (-40,
  // 120) becomes (0, 120).
  if (w.isHidden() && h.placeWindow) h.placeWindow(w);
  const QPoint p = w.pos();
  if (p.x() < 0 || p.y() < 0) w.move(std::max(0, p.x()), std::max(0, p.y()));
  w.show();
}

// Cancel gives an invalid colour, passed on as nullopt so that ColorSet_Click can keep the current
// one.
std::optional<int32_t> colourFromDialog(QWidget* parent) {
  const QColor c = QColorDialog::getColor(Qt::white, parent);
  if (!c.isValid()) return std::nullopt;
  return display::fromRgb({static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                           static_cast<uint8_t>(c.blue())});
}

}  // namespace

// Both handlers capture this, so the object has to exist whenever one of the windows is closed.
WaveformCommands::WaveformCommands(core::Model& model, shell::MainState& state, WaveFormAll& all,
                                   WaveForm& each, WaveformHooks hooks)
    : model_(model), state_(state), all_(all), each_(each), hooks_(std::move(hooks)) {
  all_.setUnloadHandler([this] { setDisplayOff(); });
  each_.setUnloadHandler([this] { setDisplayOff(); });
}

void WaveformCommands::status(const QString& text) const {
  if (hooks_.status) hooks_.status(text);
}

// With the hook, the main window comes back through DispType_Click(0), which sets the type and the
// windows, so nothing more is done here. Otherwise hide() is used, which sends no close event and
// so does not call this again.
void WaveformCommands::setDisplayOff() {
  if (hooks_.selectDisplayOff) {
    hooks_.selectDisplayOff();
    return;
  }
  type_ = display::DisplayType::Off;
  all_.hide();
  each_.hide();
}

// The view is stored before the test for Off, so the setup follows it even with no window showing;
// WavesDrawn is left alone in that case.
void WaveformCommands::DrawWaves(const core::Settings& s, const display::ViewRange& v) {
  if (!state_.WavesLoaded) return;
  display::storeView(model_.setup, v);
  if (type_ == display::DisplayType::Off) return;
  // An InputKind that names no known source is drawn with the instrument's code range.
  const display::WaveSource source =
      display::waveSourceOf(state_.InputKind).value_or(display::WaveSource::Instrument);
  if (type_ == display::DisplayType::On) {
    showOnScreen(all_, hooks_);
    each_.hide();
    all_.drawWaves(model_, s, v, source);
  } else {
    showOnScreen(each_, hooks_);
    all_.hide();
    each_.drawWaves(model_, s, v, source);
  }
  state_.WavesDrawn = true;
}

void WaveformCommands::Expand_Click(const core::Settings& s, display::ZoomControls& texts) {
  if (const auto v =
          display::Expand_Click(model_.setup, texts, state_.WavesLoaded, state_.WavesDrawn))
    DrawWaves(s, *v);
}

void WaveformCommands::XReset_Click(const core::Settings& s) {
  if (const auto v = display::XReset_Click(model_.setup, state_.WavesLoaded)) DrawWaves(s, *v);
}

void WaveformCommands::DispType_Click(int index, const core::Settings& s,
                                      display::ZoomControls& texts) {
  const std::optional<display::DisplayType> t = display::displayTypeFromIndex(index);
  if (!t) return;
  // Set before DrawWaves below, which picks the window by type_.
  type_ = *t;
  const display::DisplayChange change =
      display::DispType_Click(*t, model_.setup, texts, state_.WavesLoaded, state_.WavesDrawn);
  // A window made visible here is no longer hidden when DrawWaves reaches showOnScreen, so the
  // placing hook does not run twice.
  for (auto [w, on] : {std::pair<QWidget*, bool>{&all_, change.windows.all}, {&each_, change.windows.each}}) {
    if (on && w->isHidden() && hooks_.placeWindow) hooks_.placeWindow(*w);
    w->setVisible(on);
  }
  if (change.view) DrawWaves(s, *change.view);
}

// On Cancel the hooks still run, with the unchanged colour.
int32_t WaveformCommands::ColorSet_Click(int index, int32_t currentBack, QWidget* parent) {
  if (index < 0 || index >= core::kChannels) return currentBack;
  const std::optional<int32_t> chosen =
      hooks_.pickColour ? hooks_.pickColour(parent) : colourFromDialog(parent);
  const int32_t colour = display::PickColor(chosen, currentBack);
  if (hooks_.setChannelBack) hooks_.setChannelBack(index, colour);
  if (hooks_.showResults) hooks_.showResults();
  return colour;
}

std::array<int32_t, core::kChannels> WaveformCommands::ColorInit_Click() {
  for (int i = 0; i < core::kChannels; ++i)
    if (hooks_.setChannelBack) hooks_.setChannelBack(i, core::kDefaultChannelBack[i]);
  if (hooks_.showResults) hooks_.showResults();
  return core::kDefaultChannelBack;
}

// Pending events are handled once even for a zero wait, and the negated test also turns away NaN.
// The cap of 60 s keeps the conversion to int in range: 0.2 gives 200 ms, 90 gives 60000 ms. The
// nested event loop handles input as well, so other commands can run before this returns.
void WaveformCommands::WaitSeconds(float seconds) {
  QCoreApplication::processEvents();
  if (!(seconds > 0)) return;
  const int ms = static_cast<int>(std::min(seconds, 60.0f) * 1000.0f);
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace pm::ui
