// SPDX-License-Identifier: GPL-3.0-or-later
// A dso-sim process for the widget tests, on a loopback address of its own, with bounded
// waits.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <string>
#include "support/loopback.h"

namespace pm::ui::testing {

// The longest wait for dso-sim to start, log or end: a bound for a busy machine, not a time
// any test waits out when things work.
constexpr int kSimWaitMs = 60000;

// A dso-sim process on loopback host <host> (support/loopback.h), logging the command lines it receives.
class Sim {
 public:
  explicit Sim(std::filesystem::path log) : log_(std::move(log)) {}
  ~Sim() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    if (!p_.waitForFinished(kSimWaitMs)) p_.kill();
  }
  bool start(int host, QStringList options) {
    address_ = QString::fromStdString(pm::testing::loopbackAddress(host));
    options << QStringLiteral("--listen") << address_ << QStringLiteral("--log")
            << QString::fromStdString(log_.string());
    p_.start(QStringLiteral(PM_DSO_SIM_PATH), options);
    if (!p_.waitForStarted(kSimWaitMs)) return false;
    QElapsedTimer t;
    t.start();
    while (!p_.canReadLine() && t.elapsed() < kSimWaitMs) p_.waitForReadyRead(100);
    return p_.readLine().startsWith("dso-sim: listening on " + address_.toLatin1());
  }
  QString address() const { return address_; }
  // How often the simulator received the command line.
  long count(const std::string& line) const {
    std::ifstream f(log_);
    long n = 0;
    for (std::string l; std::getline(f, l);) n += l == line;
    return n;
  }
  // count(line) once it has reached `times` (the simulator logs a line when it handles it, a
  // moment after the sender has moved on); bounded.
  long countOnce(const std::string& line, long times) const {
    QElapsedTimer t;
    t.start();
    long n = count(line);
    while (n < times && t.elapsed() < kSimWaitMs) {
      QThread::msleep(5);
      n = count(line);
    }
    return n;
  }

 private:
  std::filesystem::path log_;
  QString address_;
  QProcess p_;
};

}  // namespace pm::ui::testing
