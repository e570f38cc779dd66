// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the instrument indicator in the status bar — the address and the identification
// reply of the last connection, and whether the link is open now. Refreshed every second and
// whenever a run starts or ends.
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "ui/acquisition_port.h"
#include "ui/form_builder.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"

namespace pm::ui {
namespace {

// An instrument's reply as one line of plain text: control characters become spaces.
QString printable(QString s) {
  for (QChar& c : s)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
  return s.simplified();
}

}  // namespace

void MainForm::buildInstrumentIndicator() {
  const Twips tw{pxX_, pxY_, 0};
  auto* l = new QLabel(c_->StatusBar1);
  l->setObjectName(QStringLiteral("InstrumentIndicator"));
  l->setAccessibleName(QStringLiteral("Instrument"));
  l->setTextFormat(Qt::PlainText);  // the reply comes from the instrument
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setMaximumWidth(tw.px(4200));
  c_->StatusBar1->insertPermanentWidget(1, l);  // after panel 1, before panel 2
  c_->InstrumentIndicator = l;
  auto* timer = new QTimer(this);
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, [this] { refreshInstrumentIndicator(); });
  timer->start();
  refreshInstrumentIndicator();
}

void MainForm::refreshInstrumentIndicator() {
  QLabel* l = c_->InstrumentIndicator;
  if (!l) return;
  const AcquisitionPort::Instrument i = acquisition_ ? acquisition_->instrument() : AcquisitionPort::Instrument{};
  QString text;
  if (i.address.isEmpty()) {
    text = QStringLiteral("DSO: not connected yet");
  } else {
    text = QStringLiteral("DSO %1: %2 — link %3")
               .arg(printable(i.address), printable(i.identity),
                    i.open ? QStringLiteral("open") : QStringLiteral("closed"));
  }
  if (l->toolTip() != text) l->setToolTip(text);
  const QString shown = l->fontMetrics().elidedText(text, Qt::ElideMiddle, l->maximumWidth() - 8);
  if (l->text() != shown) l->setText(shown);
}

}  // namespace pm::ui
