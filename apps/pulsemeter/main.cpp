// SPDX-License-Identifier: GPL-3.0-or-later
// pulsemeter: the desktop program. `pulsemeter --help` lists the options; it, `--version` and a
// bad option are answered before any window is made, so they work without a display.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/version.h"
#include "shell/data_folder.h"
#include "shell/helpers.h"
#include "shell/host_address.h"
#include "shell/resume_file.h"
#include "shell/resume_record.h"
#include "link/logging.h"
#include "ui/main_form.h"
#include "ui/statistics_form.h"
#include "ui/waveform_all.h"
#include "ui/window_acquisition.h"

namespace {

// Starts the desktop window from a command line that is checked first. parseArguments turns argv
// into an Arguments or ends the process, so the code after it deals with accepted options only.
// main then sets up logging and QApplication, writes a first resume file if asked, and builds the
// main form. Loading a wave file, starting an acquisition and taking screenshots are queued as
// timers, which fire only once exec() runs the event loop; a failed screenshot travels back to the
// exit status through a local variable of main.
struct Arguments {
  pm::ui::MainFormOptions options;
  std::string resumeAddress, screenshotDir;
  std::string waveFile;  // absolute; empty when none was named
  bool demoAcquire = false;
  bool verbose = false;
};

// Options of Qt itself (QGuiApplication and QApplication), passed on to it untouched; with a
// value where Qt takes one.
const std::pair<const char*, bool> kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},    {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true}, {"reverse", false},        {"session", true},
    {"display", true},   {"geometry", true},           {"style", true},
    {"stylesheet", true}, {"widgetcount", false},      {"nograb", false},
    {"dograb", false},   {"sync", false},
};

// Does not return, so parseArguments goes on past a call to it only when the check before it held.
void fail(const QString& message) {
  std::fprintf(stderr, "pulsemeter: %s\nRun 'pulsemeter --help' for the options.\n",
               message.toLocal8Bit().constData());
  std::exit(2);
}

// Reads the command line; answers --help and --version, and ends with status 2 on bad usage.
Arguments parseArguments(int argc, char** argv) {
  QStringList words;
  // The parser works on its own copy of the words, so argv reaches QApplication unchanged.
  for (int i = 0; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Measures repeated digital signals (rotary-encoder pulse trains) on up to four channels "
      "of a networked oscilloscope or of wave files."));
  // Qt's own options are commonly written with one dash. In this mode -platform is one long option
  // and not the short options p, l, a and so on.
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, QStringLiteral("Shows this help and ends."));
  const QCommandLineOption version({"v", "version"}, QStringLiteral("Shows the version and ends."));
  const QCommandLineOption dataFolder(
      "data-folder",
      QStringLiteral("Runs on the data folder DIR instead of the usual one (also the environment "
                     "variable PULSEMETER_DATA), e.g. a demo folder that leaves the operator's "
                     "own settings untouched."),
      QStringLiteral("DIR"));
  const QCommandLineOption resumeAddress(
      "resume-address",
      QStringLiteral("When the data folder has no resume file yet, starts it with ADDR (an IPv4 "
                     "address or a host name) as the instrument's address, the other settings "
                     "at their design values."),
      QStringLiteral("ADDR"));
  const QCommandLineOption demoAcquire(
      "demo-acquire", QStringLiteral("Presses \"Input from DSO\" once the window is shown."));
  const QCommandLineOption screenshot(
      "screenshot",
      QStringLiteral("After that acquisition (or the wave file FILE, without --demo-acquire), "
                     "stores the main window, the all-channel waveform window and the window "
                     "\"Cycle Statistics\" as DIR/main_window.png, DIR/waveform_all.png and "
                     "DIR/statistics.png and ends (exit status 1 when a picture was not written)."),
      QStringLiteral("DIR"));
  const QCommandLineOption verbose(
      "verbose",
      QStringLiteral("Logs on stderr every command sent to the instrument and the length of "
                     "every reply, the steps of each acquisition and every file written (the "
                     "categories pulsemeter.link, pulsemeter.acquisition and pulsemeter.files, "
                     "which QT_LOGGING_RULES can also turn on)."));
  p.addOptions({help, version, dataFolder, resumeAddress, demoAcquire, screenshot, verbose});
  // Declaring Qt's options keeps parse() from refusing them. The value name makes the parser take
  // the next word too, so in "-platform offscreen" the second word is not mistaken for FILE.
  // QApplication later reads the same options from argv itself.
  for (const auto& [name, takesValue] : kQtOptions) {
    QCommandLineOption o(QString::fromLatin1(name), QStringLiteral("Qt"));
    if (takesValue) o.setValueName(QStringLiteral("VALUE"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(o);
  }
  p.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("A wave file to review: read, drawn and analysed at start as \"Input from "
                     "File\" does with it."),
      QStringLiteral("[FILE]"));

  // parse() only reports an error, where process() would print it and end the program in its own
  // way. Errors are answered first, so an unknown option beside --help still gives status 2.
  if (!p.parse(words)) fail(p.errorText());
  if (p.isSet(help)) {
    // Without an application object Qt does not know the program's name and leaves this
    // placeholder in the text.
    std::fputs(p.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("pulsemeter"))
                   .toLocal8Bit()
                   .constData(),
               stdout);
    std::exit(0);
  }
  if (p.isSet(version)) {
    std::printf("%s\n", pm::core::kProgramNameVersion);
    std::exit(0);
  }
  if (p.positionalArguments().size() > 1)
    fail(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().at(1)));

  Arguments a;
  // The environment is read first so that --data-folder can replace it. An empty variable counts
  // as not set.
  if (const char* env = std::getenv("PULSEMETER_DATA"); env && *env) a.options.dataFolder = env;
  if (p.isSet(dataFolder)) {
    a.options.dataFolder = p.value(dataFolder).toLocal8Bit().toStdString();
    // An empty folder stands for the usual one in seedResumeFile, so an empty DIR is refused
    // rather than quietly taken as that.
    if (a.options.dataFolder.empty()) fail(QStringLiteral("--data-folder needs a folder"));
  }
  if (p.isSet(resumeAddress)) {
    a.resumeAddress = p.value(resumeAddress).toStdString();
    if (!pm::shell::IsHostAddress(a.resumeAddress))
      fail(QStringLiteral("--resume-address: \"%1\" is not an IPv4 address or a host name")
               .arg(p.value(resumeAddress)));
  }
  a.demoAcquire = p.isSet(demoAcquire);
  a.verbose = p.isSet(verbose);
  // Paths are taken from the folder the program starts in: the data folder becomes the
  // current one.
  if (!p.positionalArguments().isEmpty()) {
    const QString file = p.positionalArguments().first();
    const QFileInfo info(file);
    if (!info.isFile())
      fail(QStringLiteral("\"%1\" is not a wave file: %2").arg(file, info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file")));
    a.waveFile = info.absoluteFilePath().toLocal8Bit().toStdString();
  }
  if (p.isSet(screenshot)) {
    // Kept as UTF-8, which QString::fromStdString() in main turns back into the same path.
    a.screenshotDir = QDir(p.value(screenshot)).absolutePath().toStdString();
    // A picture needs something to show: without a wave file --screenshot alone also starts an
    // acquisition, while with one only an explicit --demo-acquire does.
    if (a.waveFile.empty()) a.demoAcquire = true;
  }
  return a;
}

// A first resume file for a new data folder; an existing one is left as it is.
bool seedResumeFile(const std::string& folder, const std::string& address) {
  const std::string dir = folder.empty() ? pm::shell::PrepareDataFolder()
                                         : pm::shell::PrepareDataFolder(folder);
  const std::string path = pm::shell::resumeFilePath(dir);
  // True here means that a resume file is there, not that the address was stored in it:
  // --resume-address changes nothing in a folder that already has one.
  if (pm::shell::FileExists(path)) return true;
  pm::shell::ResumeRecord r;
  r.IPAdressText = address;
  return pm::shell::SaveResumeParam(path, r).ok;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parseArguments(argc, argv);
  pm::link::installLogging();
  if (args.verbose) pm::link::enableVerboseLogging();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pulsemeter"));
  QApplication::setApplicationVersion(QString::fromLatin1(pm::core::kProgramVersion));
  QApplication::setDesktopFileName(QStringLiteral("com.ostrevan.pulsemeter"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(pm::ui::defaultWindowFont());

  // Done before MainForm is built on the same folder, and a failure ends the program while there
  // is still no window.
  if (!args.resumeAddress.empty() && !seedResumeFile(args.options.dataFolder, args.resumeAddress)) {
    std::fprintf(stderr, "pulsemeter: the resume file of the data folder cannot be written\n");
    return 1;
  }
  pm::ui::MainForm window(args.options);
  window.setAcquisition(pm::ui::makeWindowAcquisition());
  window.show();
  // The screenshot timer sets this by reference; it is still alive then, because the timer fires
  // inside exec(), before main returns.
  int status = 0;
  // The wave file named on the command line, as soon as the window runs.
  if (!args.waveFile.empty())
    QTimer::singleShot(0, &window, [&window, file = args.waveFile] { window.inputFromFile(file); });
  if (args.demoAcquire || !args.screenshotDir.empty()) {
    const std::string screenshotDir = args.screenshotDir;
    const bool acquire = args.demoAcquire;
    // Due after 500 ms, so the 0 ms timer of a wave file named as well comes first. The window is
    // also the timer's context object: Qt drops the call if the window is destroyed before it is
    // due.
    QTimer::singleShot(500, &window, [&window, &status, screenshotDir, acquire] {
      if (acquire) window.WFStartCommand_Click();
      // Plain --demo-acquire ends here and leaves the window open for use.
      if (screenshotDir.empty()) return;
      window.Statistics_Click();
      // Lets the window just opened handle its pending layout and paint events before it is
      // grabbed.
      QApplication::processEvents();
      const QDir dir(QString::fromStdString(screenshotDir));
      // The pictures are saved by separate statements, so one failure does not keep the others
      // from being written. A missing statistics window counts as a failure too.
      const bool main = window.grab().save(dir.filePath(QStringLiteral("main_window.png")));
      const bool wave =
          window.waveFormAll().grab().save(dir.filePath(QStringLiteral("waveform_all.png")));
      const bool stats = window.statisticsForm() &&
                         window.statisticsForm()->grab().save(dir.filePath(QStringLiteral("statistics.png")));
      if (!main || !wave || !stats) {
        std::fprintf(stderr, "pulsemeter: the screenshots cannot be written to %s\n",
                     screenshotDir.c_str());
        status = 1;
      }
      window.close();
    });
  }
  const int rc = QApplication::exec();
  // A failed screenshot wins over the event loop's own result, which may well be 0.
  return status ? status : rc;
}
