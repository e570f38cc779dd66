// SPDX-License-Identifier: GPL-3.0-or-later
// Where the acquisition sequence plugs into the main window. The window owns one port; its
// buttons "Input from DSO", "Stop" and "Read Range" call it, and the port tells the window when
// a run starts and ends (MainForm::setAcquisitionRunning), so that the commands that would
// replace the wave set under a running transfer are disabled meanwhile. Without a port the
// buttons say in status panel 1 that no acquisition sequence is installed.
#pragma once

#include <QByteArray>
#include <QString>

namespace pm::ui {

class MainForm;

class AcquisitionPort {
 public:
  virtual ~AcquisitionPort() = default;
  virtual void start(MainForm& window) = 0;            // WFStartCommand_Click
  virtual void stop(MainForm& window) = 0;             // Stop_Click: only asks the run to end
  virtual void readRejectRange(MainForm& window) = 0;  // ReadRejectRange_Click
  virtual void closeLink(MainForm& window) = 0;        // at shutdown
  // The window is closing while a run is in progress: the run ends at its next step, at once
  // where it waits on the instrument, and "GTL" is still sent when the link is alive. The
  // window closes when it is told that the run has ended.
  virtual void abort(MainForm& /*window*/) {}
  // "Set" of the address frame: the address text may have changed.
  virtual void addressChanged(MainForm& /*window*/) {}
  // The instrument of the last connection: its address and "*IDN?" reply (both empty before
  // the first one), and whether the link is open now.
  struct Instrument {
    QString address;
    QString identity;
    bool open = false;
  };
  virtual Instrument instrument() const { return {}; }
  // The instrument's screen as PNG bytes for "Do"; false with the reason when there is none.
  virtual bool captureScreen(MainForm& /*window*/, QByteArray& /*png*/, QString& error) {
    error = QStringLiteral("No acquisition sequence is installed.");
    return false;
  }
};

}  // namespace pm::ui
