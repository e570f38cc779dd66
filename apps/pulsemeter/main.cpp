// pulsemeter: the desktop program. Options:
//   --data-folder DIR     (or the environment variable PULSEMETER_DATA) runs on another data
//                         folder, e.g. a demo folder that leaves the operator's own settings
//                         untouched
//   --resume-address IP   when the data folder has no resume file yet, starts it with IP as
//                         the instrument's address (the other settings at their design values)
//   --demo-acquire        presses "Input from DSO" once the window is shown
//   --screenshot DIR      after that acquisition, stores the main window and the all-channel
//                         waveform window as DIR/main_window.png and DIR/waveform_all.png and
//                         ends the program (exit status 1 when a picture was not written)
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/data_folder.h"
#include "shell/helpers.h"
#include "shell/resume_file.h"
#include "shell/resume_record.h"
#include "ui/main_form.h"
#include "ui/waveform_all.h"
#include "ui/window_acquisition.h"

namespace {

const char* const kUsage =
    "usage: pulsemeter [--data-folder DIR] [--resume-address IP] [--demo-acquire]\n"
    "                  [--screenshot DIR]\n";

// A first resume file for a new data folder; an existing one is left as it is.
bool seedResumeFile(const std::string& folder, const std::string& address) {
  const std::string dir = folder.empty() ? pm::shell::PrepareDataFolder()
                                         : pm::shell::PrepareDataFolder(folder);
  const std::string path = pm::shell::resumeFilePath(dir);
  if (pm::shell::FileExists(path)) return true;
  pm::shell::ResumeRecord r;
  r.IPAdressText = address;
  return pm::shell::SaveResumeParam(path, r).ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(pm::ui::defaultWindowFont());

  pm::ui::MainFormOptions options;
  std::string resumeAddress, screenshotDir;
  bool demoAcquire = false;
  if (const char* env = std::getenv("PULSEMETER_DATA"); env && *env) options.dataFolder = env;
  for (int i = 1; i < argc; ++i) {
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "pulsemeter: %s needs a value\n%s", argv[i], kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (std::strcmp(argv[i], "--data-folder") == 0) {
      options.dataFolder = value();
    } else if (std::strcmp(argv[i], "--resume-address") == 0) {
      resumeAddress = value();
    } else if (std::strcmp(argv[i], "--demo-acquire") == 0) {
      demoAcquire = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0) {
      // Taken from the folder the program starts in: the data folder becomes the current one.
      screenshotDir = QDir(QString::fromLocal8Bit(value())).absolutePath().toStdString();
      demoAcquire = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "pulsemeter: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (!resumeAddress.empty() && !seedResumeFile(options.dataFolder, resumeAddress)) {
    std::fprintf(stderr, "pulsemeter: the resume file of the data folder cannot be written\n");
    return 1;
  }
  pm::ui::MainForm window(options);
  window.setAcquisition(pm::ui::makeWindowAcquisition());
  window.show();
  int status = 0;
  if (demoAcquire) {
    QTimer::singleShot(500, &window, [&] {
      window.WFStartCommand_Click();
      if (screenshotDir.empty()) return;
      QApplication::processEvents();
      const QDir dir(QString::fromStdString(screenshotDir));
      const bool main = window.grab().save(dir.filePath(QStringLiteral("main_window.png")));
      const bool wave =
          window.waveFormAll().grab().save(dir.filePath(QStringLiteral("waveform_all.png")));
      if (!main || !wave) {
        std::fprintf(stderr, "pulsemeter: the screenshots cannot be written to %s\n",
                     screenshotDir.c_str());
        status = 1;
      }
      window.close();
    });
  }
  const int rc = QApplication::exec();
  return status ? status : rc;
}
