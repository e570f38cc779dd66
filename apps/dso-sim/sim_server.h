// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP side of dso-sim: accepts connections, splits the command lines, hands each command to
// the instrument and sends the replies in order, with the fault options applied.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sim_instrument.h"
#include "sim_options.h"

class QTcpSocket;
class QTimer;

namespace pm::sim {

class SimServer : public QObject {
  Q_OBJECT

 public:
  SimServer(const SimOptions& options, SimInstrument& instrument, QObject* parent = nullptr);
  ~SimServer() override;

  // Opens the log file and starts listening; false with a message when either fails.
  bool start(QString& error);

 private:
  enum Fault { kDelay, kIgnore, kClose, kShortBlock, kLyingHeader, kGarbage, kFaultKinds };

  struct Pending {
    qint64 due;  // clock time in ms
    std::vector<QByteArray> pieces;
  };
  struct Connection {
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QByteArray input;
    int lines = 0;
    bool closeAfterLines = false;
    bool closing = false;
    std::deque<Pending> pending;
  };

  void onNewConnection();
  void onReadyRead(Connection* c);
  bool nextLineSoon(Connection* c);
  void onDisconnected(Connection* c);
  void remove(Connection* c);
  void handleLine(Connection* c, const QByteArray& line);
  void handleCommand(Connection* c, const QByteArray& command);
  void queueReply(Connection* c, std::vector<QByteArray> pieces, bool delayed);
  void flush(Connection* c);
  bool fires(Fault kind);
  QByteArray garbage();
  void logLine(const QByteArray& line);

  SimOptions o_;
  SimInstrument& instrument_;
  QTcpServer server_;
  QFile log_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::array<int64_t, kFaultKinds> events_{};
  std::array<int64_t, kFaultKinds> fired_{};
  uint64_t garbageState_ = 0x2545F4914F6CDD1Dull;
  QElapsedTimer clock_;
};

}  // namespace pm::sim
