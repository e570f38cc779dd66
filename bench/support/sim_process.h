// SPDX-License-Identifier: GPL-3.0-or-later
// A dso-sim process for the benchmarks, listening on a loopback address of its own; ended
// (terminated, then killed) with the object.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

namespace pm::bench {

class Sim {
 public:
  // Starts dso-sim with `options` on `address`; true once it says it listens.
  bool start(const QString& address, QStringList options) {
    options << QStringLiteral("--listen") << address;
    p_.start(QStringLiteral(PM_DSO_SIM_PATH), options);
    if (!p_.waitForStarted(10000)) return false;
    QElapsedTimer t;
    t.start();
    while (!p_.canReadLine() && t.elapsed() < 60000) p_.waitForReadyRead(100);
    return p_.readLine().startsWith("dso-sim: listening");
  }
  ~Sim() {
    p_.terminate();
    if (!p_.waitForFinished(5000)) p_.kill();
  }

 private:
  QProcess p_;
};

}  // namespace pm::bench
