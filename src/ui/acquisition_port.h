// Where the acquisition sequence plugs into the main window. The window owns one port; its
// buttons "Input from DSO", "Stop" and "Read Range" call it, and the port tells the window when
// a run starts and ends (MainForm::setAcquisitionRunning), so that the commands that would
// replace the wave set under a running transfer are disabled meanwhile. Without a port the
// buttons say in status panel 1 that no acquisition sequence is installed.
#pragma once

namespace pm::ui {

class MainForm;

class AcquisitionPort {
 public:
  virtual ~AcquisitionPort() = default;
  virtual void start(MainForm& window) = 0;            // WFStartCommand_Click
  virtual void stop(MainForm& window) = 0;             // Stop_Click: only asks the run to end
  virtual void readRejectRange(MainForm& window) = 0;  // ReadRejectRange_Click
  virtual void closeLink(MainForm& window) = 0;        // at shutdown
};

}  // namespace pm::ui
