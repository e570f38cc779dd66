// SPDX-License-Identifier: GPL-3.0-or-later
// dso-sim: a simulated oscilloscope on TCP port 5198 for tests, demonstrations and trying the
// program without an instrument. `dso-sim --help` lists the options.
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "core/version.h"
#include "sim_instrument.h"
#include "sim_options.h"
#include "sim_server.h"

namespace {

// Parses the options, builds one instrument and the server that is given it, and runs the Qt event
// loop until a signal ends it. SIGINT and SIGTERM reach the loop through this socket pair: the
// handler writes a byte to end 1, and a notifier on end 0 reads it and quits. The pair has to
// exist before the handlers are installed. Bad options end the program with status 2, a failure at
// start with 1.
int signalPipe[2] = {-1, -1};

// Only write() is called because it is async-signal-safe; Qt calls and memory allocation are not
// allowed in a signal handler.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Qt's notes about a missing runtime folder of the display-less platform say nothing useful here.
void messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || text.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "dso-sim: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // The screen picture is drawn without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Installed before the application object so that messages from its construction are filtered
  // too.
  qInstallMessageHandler(messages);
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("dso-sim"));

  pm::sim::SimOptions options;
  QString error, help;
  switch (pm::sim::parseOptions(QCoreApplication::arguments(), options, error, help)) {
    case pm::sim::ParseResult::Help:
      std::fputs(help.toLocal8Bit().constData(), stdout);
      return 0;
    case pm::sim::ParseResult::Version:
      std::printf("%s\n", pm::core::kProgramNameVersion);
      return 0;
    case pm::sim::ParseResult::Error:
      std::fprintf(stderr, "dso-sim: %s\n(see dso-sim --help)\n", error.toLocal8Bit().constData());
      return 2;
    case pm::sim::ParseResult::Run:
      break;
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
    std::perror("dso-sim: socketpair");
    return 1;
  }
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
    char c;
    [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
    QCoreApplication::quit();
  });
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // System calls interrupted by the signal are resumed where possible instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a connection the client has closed would otherwise end the process; with the signal
  // ignored the write fails with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  pm::sim::SimInstrument instrument(options);
  pm::sim::SimServer server(options, instrument);
  if (!server.start(error)) {
    std::fprintf(stderr, "dso-sim: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  std::printf("dso-sim: listening on %s:%u (%s, %d channels, %d points, %s)\n",
              options.listen.toLatin1().constData(), options.port,
              options.modelName().toLatin1().constData(), options.channels, options.points,
              options.mode.toLatin1().constData());
  // stdout is fully buffered when it is a pipe or a file, so a script waiting for this line would
  // not see it while the loop runs.
  std::fflush(stdout);
  const int status = app.exec();
  std::fprintf(stderr, "dso-sim: stopped\n");
  return status;
}
