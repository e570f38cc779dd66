// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_acquisition.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>

#include "core/model.h"
#include "core/settings.h"
#include "link/acquisition.h"
#include "link/acquisition_view.h"
#include "link/dso_commands.h"
#include "link/dso_reject_read.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"

namespace pm::ui {
namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }
std::string str(const QString& s) { return s.toStdString(); }

// The switch has no default, so a compiler can warn when a new button set is not handled; the
// return after it serves values outside the enumeration.
Dialogs::Buttons buttonsOf(link::MessageButtons b) {
  switch (b) {
    case link::MessageButtons::OK: return Dialogs::Buttons::Ok;
    case link::MessageButtons::OKCancel: return Dialogs::Buttons::OkCancel;
    case link::MessageButtons::CancelRetryContinue: return Dialogs::Buttons::CancelRetryContinue;
  }
  return Dialogs::Buttons::Ok;
}

// Yes counts as OK and No as Cancel, since the sequence knows just OK, Retry, Continue and Cancel.
// A value outside the enumeration is taken as Cancel.
link::MessageAnswer answerOf(Dialogs::Answer a) {
  switch (a) {
    case Dialogs::Answer::Ok:
    case Dialogs::Answer::Yes: return link::MessageAnswer::OK;
    case Dialogs::Answer::Retry: return link::MessageAnswer::Retry;
    case Dialogs::Answer::Continue: return link::MessageAnswer::Continue;
    case Dialogs::Answer::Cancel:
    case Dialogs::Answer::No: return link::MessageAnswer::Cancel;
  }
  return link::MessageAnswer::Cancel;
}

// The operator side of the sequence, on the window's controls.
class WindowOperator : public link::AcquisitionView {
 public:
  // Keeps references to the settings owned by WindowAcquisition. bind() refills those same objects
  // for each command, so this view sees the new values without being rebuilt.
  WindowOperator(MainForm& w, const core::Settings& s, const link::AcquisitionSettings& a)
      : w_(w), s_(s), a_(a) {}

  void status(const std::string& text) override { w_.setStatus(1, qstr(text)); }
  void status2(const std::string& text) override { w_.setStatus(2, qstr(text)); }
  void gateMessage() override {
    w_.dialogs().message(&w_, QString::fromUtf8(core::kGateMessage),
                         QString::fromUtf8(core::kGateMessageTitle), Dialogs::Buttons::OkCancel);
  }
  void resetSearchBars() override {
    for (QScrollBar* b : w_.controls().SearchScroll) b->setValue(0);
    w_.analysisEnded();
  }
  void repaint() override {
    w_.Form_Paint();
    // update() only queues a repaint; it appears when events run next.
    w_.update();
  }
  link::MessageAnswer message(const std::string& text, link::MessageButtons buttons,
                                 const std::string& title) override {
    return answerOf(w_.dialogs().message(&w_, qstr(text), qstr(title), buttonsOf(buttons)));
  }
  void drawWaves(int32_t start, int32_t count, float timePerDiv) override {
    // The sequence gives a start and a count, the window takes a start and an end: 1000 and 500
    // become 1000 and 1500.
    w_.DrawWaves(start, start + count, timePerDiv);
  }
  // The window keeps the start button disabled for the whole command (see WindowAcquisition).
  void setStartEnabled(bool) override {}
  // Called from inside the running sequence, this is what lets a click on Stop or the closing of
  // the window be handled. Any handler can therefore run in the middle of a command, which is why
  // the commands check running_.
  void letEventsRun() override { QApplication::processEvents(QEventLoop::AllEvents); }
  void repetitionDone(int32_t repeat) override {
    w_.repetitionEnded(repeat);
    // Lets the window show the finished repetition before the sequence goes on.
    letEventsRun();
  }
  void acquisitionWaiting(int seconds) override {
    w_.setStatus(1, QStringLiteral("%1 %2 %3 s; Stop ends the wait.")
                        .arg(QString::fromUtf8(link::kAcquiring), QString::fromUtf8(link::kWaitingFor))
                        .arg(seconds));
  }
  // Only the texts the sequence rewrites; the boxes are disabled while it runs.
  void settingsRewritten() override {
    const MainFormControls& c = w_.controls();
    for (const auto& [box, text] : {std::pair{c.SmoothingNo, &s_.SmoothingNo},
                                    std::pair{c.SampleIndex, &s_.SampleIndex},
                                    std::pair{c.TotalRepeats, &a_.TotalRepeats}}) {
      const QString t = qstr(*text);
      // An unchanged box is left alone, which keeps its cursor position and avoids a needless
      // change signal.
      if (box->text() != t) box->setText(t);
    }
  }

 private:
  MainForm& w_;
  const core::Settings& s_;
  const link::AcquisitionSettings& a_;
};

// Runs the window's instrument commands one at a time over a single link. Each command creates a
// Run, which reads the controls through bind() and marks the window busy, and then calls the link
// code. Link and context outlive the command, so the next one can go on using an open connection.
class WindowAcquisition : public AcquisitionPort {
 public:
  explicit WindowAcquisition(link::LinkTimeouts t) : link_(t) {}

  void start(MainForm& w) override {
    // The sequence lets events run, so this can be entered again while an earlier call is still on
    // the stack; that second call must do nothing.
    if (running_) return;
    // Must come before acquisition(): its constructor calls bind(), which creates the object on
    // first use. It lives to the end of the method, so the final status text is set before the
    // window is released.
    Run run(*this, w);
    acquisition().WFStartCommand_Click();
    // The sequence goes on after a file it could not write, and later progress texts would
    // cover the failure: panel 1 ends with it.
    const link::RunOutcome& r = acquisition().lastRun();
    if (!r.fileErrors.empty()) {
      QStringList texts;
      for (const std::string& e : r.fileErrors) texts << qstr(e);
      w.setStatus(1, texts.join(QStringLiteral(" ")));
    } else if (r.analysed > 0 && r.failure.empty() && !r.stopped) {
      w.noteUnmeasuredChannels();
    }
  }

  void stop(MainForm&) override {
    // Normally reached from an event handled while start() is still running, so it only passes on
    // the request and the sequence ends by itself. Before the first command there is nothing to
    // stop.
    if (acquisition_) acquisition_->Stop_Click();
  }

  void readRejectRange(MainForm& w) override {
    if (running_) return;
    Run run(*this, w);
    acquisition().ReadRejectRange_Click();
  }

  // Fetches the instrument's screen through a temporary file, because CaptureDsoScreen writes to a
  // path. png is set only on success and error only on failure.
  bool captureScreen(MainForm& w, QByteArray& png, QString& error) override {
    if (running_) {
      error = QStringLiteral("An acquisition is running.");
      return false;
    }
    // Deletes the folder and the picture in it when the method returns, so the bytes must be read
    // before then.
    QTemporaryDir dir;
    if (!dir.isValid()) {
      error = QStringLiteral("No temporary folder for the picture: %1.").arg(dir.errorString());
      return false;
    }
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    int64_t n = 0;
    {
      // The inner block ends the Run as soon as the transfer is over, which releases the window
      // before the file is read back. ctx_ outlives the Run, so its failure text can still be read
      // below.
      Run run(*this, w);
      n = link::CaptureDsoScreen(*ctx_, path.toStdString());
    }
    if (n < 0) {
      // A negative result may come without a text of its own; the general message then stands in
      // for it.
      error = ctx_->failure.empty() ? QString::fromUtf8(link::kScreenFailed) : qstr(ctx_->failure);
      return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("The picture cannot be read back: %1.").arg(f.errorString());
      return false;
    }
    png = f.readAll();
    return true;
  }

  void abort(MainForm&) override {
    if (!running_) return;
    if (acquisition_) acquisition_->Abort();
    // Unlike stop(), this also breaks off a wait on the link. The link is unusable afterwards
    // until the destructor of the Run resumes and closes it.
    link_.interrupt();
  }

  void closeLink(MainForm&) override {
    // A run still waiting on the instrument ends at its next step: the link is gone.
    if (acquisition_) acquisition_->Stop_Click();
    link_.close();
  }

  Instrument instrument() const override {
    // Empty until a command has created the context and an instrument address is known.
    if (!ctx_ || ctx_->identity.address.empty()) return {};
    // Connected needs both: the state recorded by the program and the link's own check, since the
    // other side can drop the connection without LinkOpen changing.
    return {qstr(ctx_->identity.address), qstr(ctx_->identity.reply),
            ctx_->state.LinkOpen && ctx_->linkAlive()};
  }

  void addressChanged(MainForm& w) override {
    // The next command connects to the address now in the box.
    if (running_ || !ctx_) return;
    // Compared with the address the open link was made to, so typing a different address and then
    // the old one again before this is called keeps the connection.
    if (ctx_->state.LinkOpen && str(w.controls().IPAdressText->text()) != connectedTo_) {
      link_.close();
      ctx_->state.LinkOpen = false;
    }
  }

 private:
  // One command: the controls read in, the window told that a run is in progress, and told
  // again when it ends, however it ends.
  struct Run {
    WindowAcquisition& a;
    MainForm& w;
    Run(WindowAcquisition& acq, MainForm& window) : a(acq), w(window) {
      // Set before anything else, so that a command triggered while the controls are being read is
      // already turned away.
      a.running_ = true;
      a.bind(w);
      w.setAcquisitionRunning(true);
    }
    ~Run() {
      // A command the window's closing interrupted leaves the link out of step.
      if (a.link_.interrupted()) {
        // The interruption is cleared first, then the connection is dropped, because a late reply
        // to the broken-off command could be taken for the answer to the next one. With LinkOpen
        // false, the next bind() records the address anew.
        a.link_.resume();
        a.link_.close();
        w.state().LinkOpen = false;
      }
      // Cleared before the window is told, so whatever that call sets off already finds the port
      // free.
      a.running_ = false;
      w.setAcquisitionRunning(false);
    }
  };

  void bind(MainForm& w) {
    // Assigned into the existing object and not replaced by a new one, because view_ holds a
    // reference to it. The same goes for acq_.
    settings_ = w.readSettings();
    const MainFormControls& c = w.controls();
    acq_.IPAdressText = str(c.IPAdressText->text());
    // A closed link connects to this address in the command now starting.
    if (!w.state().LinkOpen) connectedTo_ = acq_.IPAdressText;
    acq_.TotalRepeats = str(c.TotalRepeats->text());
    acq_.RepeatCheck = c.RepeatCheck->checkState() == Qt::Checked;
    acq_.DaqCheck = c.DaqCheck->checkState() == Qt::Checked;
    acq_.DDSaveCheck = c.DDSaveCheck->checkState() == Qt::Checked;
    acq_.WDSaveCheck = c.WDSaveCheck->checkState() == Qt::Checked;
    // True on the first command and when another window takes over. Otherwise the existing objects
    // are used again and only the settings above are refreshed.
    if (!ctx_ || &w != window_) {
      // The context keeps the instrument's identity between runs; it is made once per window.
      acquisition_.reset();
      // Built in the order of dependence: the context uses the view, and the acquisition uses the
      // context. The old acquisition is dropped first so that it never refers to a replaced
      // context.
      view_ = std::make_unique<WindowOperator>(w, settings_, acq_);
      ctx_ = std::make_unique<link::DsoContext>(link_, w.model(), settings_, acq_, w.state(), *view_);
      acquisition_ = std::make_unique<link::Acquisition>(
          *ctx_, link::AcquisitionGrids{w.resultGrid(), w.logGrid(), w.detailGrid(), w.gridBases()});
      window_ = &w;
    }
  }

  // Valid only after bind() has run, that is, while a Run exists or after one.
  link::Acquisition& acquisition() { return *acquisition_; }

  // The order of these members matters: they are destroyed from the bottom up, so the acquisition
  // goes before its context, the context before the view, and the link and settings they refer to
  // go last.
  link::DsoLink link_;
  core::Settings settings_;
  link::AcquisitionSettings acq_;
  std::unique_ptr<WindowOperator> view_;
  std::unique_ptr<link::DsoContext> ctx_;
  std::unique_ptr<link::Acquisition> acquisition_;
  // Not owned and never used to reach the window; it only tells bind() whether the objects were
  // made for the same one.
  const MainForm* window_ = nullptr;
  std::string connectedTo_;
  bool running_ = false;
};

}  // namespace

// The caller owns the port. Each call makes one with its own link, so two ports share neither
// connection nor running state.
std::unique_ptr<AcquisitionPort> makeWindowAcquisition(link::LinkTimeouts timeouts) {
  return std::make_unique<WindowAcquisition>(timeouts);
}

}  // namespace pm::ui
