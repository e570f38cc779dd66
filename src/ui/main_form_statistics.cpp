// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the "Statistics" button beside the result grid (and Ctrl+H), the window "Cycle
// Statistics" it opens, its data (the model after each analysis, the repetitions of a series)
// and the way back from a picked cycle to the waveform windows: the search path.
#include <QGroupBox>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

#include "records/stored_cycles.h"
#include "results/cycle_values.h"
#include "shell/data_folder.h"
#include "ui/caption_button.h"
#include "ui/form_builder.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_parts.h"
#include "ui/statistics_form.h"
#include "ui/waveform_support.h"

namespace pm::ui {
namespace {

constexpr qint64 kRefreshMs = 200;  // the shortest time between two pictures of the window
constexpr int kRecordChoices = 200;  // recorded acquisitions offered in the window's list

}  // namespace

void MainForm::buildStatistics(QWidget* page) {
  stats_ = std::make_unique<StatisticsPart>(*model_);
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(330)};
  // Beside the result frame's top, right of where the hidden "Input from File" stands.
  c_->Statistics = makeButton(page, QStringLiteral("Statistics"), QStringLiteral("Statistics"),
                              tp.rect(11200, 3480, 1600, 420), QColor(192, 192, 255));
  c_->Statistics->setToolTip(QStringLiteral("Cycle Statistics (Ctrl+H)"));
  connect(c_->Statistics, &QPushButton::clicked, this, [this] { Statistics_Click(); });
  auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
  key->setObjectName(QStringLiteral("StatisticsShortcut"));
  connect(key, &QShortcut::activated, this, [this] { Statistics_Click(); });
}

StatisticsForm* MainForm::statisticsForm() { return stats_ ? stats_->form.get() : nullptr; }

void MainForm::Statistics_Click() {
  StatisticsPart& s = *stats_;
  if (!s.form) {
    s.form = std::make_unique<StatisticsForm>();
    s.form->outputFolder = [this] { return state_.DataFolder + "/OutputData"; };
    s.form->sampleName = [this] { return readSettings().SampleNo + readSettings().SampleIndex; };
    s.form->pickCycle = [this](int32_t sample) { showCycle(sample); };
    s.form->recordChosen = [this](int choice) { showRecordChoice(choice); };
    s.form->setSource(&s.source);
  }
  refreshRecordChoices();
  std::array<QColor, 4> colours;
  for (int ch = 0; ch < core::kChannels; ++ch) colours[static_cast<size_t>(ch)] = wave::channelColour(chBack_[static_cast<size_t>(ch)]);
  s.form->setChannelColours(colours);
  if (s.form->isHidden()) placeBesideOnce(*s.form);
  s.stale = false;
  s.form->refresh();
  s.form->show();
  s.form->raise();
  s.form->activateWindow();
}

void MainForm::scheduleStatistics() {
  StatisticsPart& s = *stats_;
  if (!s.form || !s.form->isVisible()) {
    s.stale = true;
    return;
  }
  if (s.pending) return;
  // Once per burst of analyses, when the events run (between the repetitions of a series), and
  // at most every kRefreshMs: a fast series gets a new picture a few times a second, not one per
  // repetition, and keeps its pace.
  s.pending = true;
  const qint64 since = s.sinceRefresh.isValid() ? s.sinceRefresh.elapsed() : kRefreshMs;
  QTimer::singleShot(static_cast<int>(std::max<qint64>(0, kRefreshMs - since)), this, [this] {
    StatisticsPart& p = *stats_;
    p.pending = false;
    if (!p.form || !p.form->isVisible()) return;
    refreshRecordChoices();
    p.form->refresh();
    p.sinceRefresh.start();
  });
}

void MainForm::analysisEnded() {
  stats_->source.analysed(readSettings());
  scheduleStatistics();
}

void MainForm::repetitionEnded(int32_t repeat) {
  stats_->log.add(repeat, *model_, readSettings());
  scheduleStatistics();
}

void MainForm::showCycle(int32_t sample) {
  model_->setup.SearchPoint = sample;
  Disp_Result();
  if (searchRedraw_) searchRedraw_();
}

// The recorded acquisitions that kept their cycles, for the window's list.
void MainForm::refreshRecordChoices() {
  StatisticsPart& s = *stats_;
  if (!s.form) return;
  std::vector<records::StoredRecordInfo> list;
  if (!records_->localPath().empty()) {
    std::string error;
    list = records::recentRecords(records_->localPath(), kRecordChoices, &error);
  }
  QStringList items;
  s.recordIds.clear();
  int current = 0;
  for (const records::StoredRecordInfo& r : list) {
    if (!r.keptCycles) continue;
    s.recordIds.push_back(r.uuid);
    items << QString::fromStdString(records::describe(r));
    if (r.uuid == s.storedId) current = static_cast<int>(items.size());
  }
  // A record shown that has left the list stays shown, as the last entry.
  if (!s.storedId.empty() && current == 0 && s.stored) {
    s.recordIds.push_back(s.storedId);
    items << QStringLiteral("(shown) ") + QString::fromStdString(s.storedId);
    current = static_cast<int>(items.size());
  }
  s.form->setRecordChoices(items, current);
}

void MainForm::showRecordChoice(int choice) {
  StatisticsPart& s = *stats_;
  if (!s.form) return;
  if (choice <= 0 || choice > static_cast<int>(s.recordIds.size())) {
    s.storedId.clear();
    s.form->setSource(&s.source);
    s.stored.reset();
    refreshRecordChoices();
    return;
  }
  const std::string& id = s.recordIds[static_cast<size_t>(choice - 1)];
  std::string error;
  std::unique_ptr<records::StoredCycleSource> stored =
      records::StoredCycleSource::load(records_->localPath(), id, &error);
  if (!stored) {
    setStatus(1, QString::fromStdString(error));
    refreshRecordChoices();
    return;
  }
  s.form->setSource(stored.get());
  s.stored = std::move(stored);
  s.storedId = id;
  refreshRecordChoices();
}

void MainForm::closeStatistics() {
  if (stats_ && stats_->form) stats_->form->hide();
}

}  // namespace pm::ui
