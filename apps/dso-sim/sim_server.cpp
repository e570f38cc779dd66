// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "sources/dso_block.h"

namespace pm::sim {
namespace {

// Runs the network side of the simulated instrument in Qt's event loop: bytes from a socket
// collect in its connection's input, are cut into lines and commands, and return as replies
// through a queue per connection. handleCommand takes the reply from the shared instrument and may
// spoil or drop it, queueReply gives it a due time, and flush writes what is due or arms the
// timer. The fault counters, garbage generator and clock are shared by the connections, so a fault
// rule counts events across clients.
QByteArray summary(const QByteArray& bytes) {
  if (bytes.size() <= 60) return bytes.trimmed();
  return bytes.left(24) + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}

}  // namespace

SimServer::SimServer(const SimOptions& options, SimInstrument& instrument, QObject* parent)
    : QObject(parent), o_(options), instrument_(instrument) {
  clock_.start();
  // Seed 0 leaves the initial state as it is. The same seed and the same sequence of garbage
  // replies give the same text.
  garbageState_ ^= options.seed * 0x9E3779B97F4A7C15ull;
  connect(&server_, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
}

SimServer::~SimServer() {
  // Each socket is detached before abort(), which emits disconnected at once and would otherwise
  // run onDisconnected during destruction.
  for (auto& c : connections_) {
    c->socket->disconnect(this);
    c->socket->abort();
  }
}

bool SimServer::start(QString& error) {
  if (!o_.logFile.isEmpty()) {
    log_.setFileName(o_.logFile);
    // Append keeps what earlier runs wrote. The log comes before the port, so a failure here
    // leaves nothing listening.
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Append)) {
      error = QStringLiteral("cannot open the log file ") + o_.logFile + QStringLiteral(": ") +
              log_.errorString();
      return false;
    }
  }
  QHostAddress address;
  if (!address.setAddress(o_.listen)) {
    error = QStringLiteral("not an IP address: ") + o_.listen;
    return false;
  }
  if (!server_.listen(address, o_.port)) {
    error = QStringLiteral("cannot listen on ") + o_.listen + QLatin1Char(':') +
            QString::number(o_.port) + QStringLiteral(": ") + server_.errorString();
    return false;
  }
  return true;
}

// Counts one event of this kind, so it is called once per event and after the option itself has
// been tested. With skip 2, every 3 and times 1, events 1 to 4 pass, event 5 fires ((5 - 2) % 3 is
// 0) and event 8 is held back because fired_ has reached 1.
bool SimServer::fires(Fault kind) {
  const int64_t k = ++events_[kind];
  const FaultRule& r = o_.rule;
  if (k <= r.skip || (k - r.skip) % r.every != 0) return false;
  if (r.times >= 0 && fired_[kind] >= r.times) return false;
  ++fired_[kind];
  return true;
}

QByteArray SimServer::garbage() {
  static const char kChars[] = "!\"$%&'()*/:;<=>?@[]^_`{|}~ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefxyz";
  const auto next = [this] {
    garbageState_ ^= garbageState_ << 13;
    garbageState_ ^= garbageState_ >> 7;
    garbageState_ ^= garbageState_ << 17;
    return garbageState_;
  };
  QByteArray out;
  // Gives 16 to 39 characters. kChars holds no LF, so the client sees exactly one line.
  const int n = 16 + static_cast<int>(next() % 24);
  for (int i = 0; i < n; ++i) out += kChars[next() % (sizeof kChars - 1)];
  return out + '\n';
}

void SimServer::logLine(const QByteArray& line) {
  if (log_.isOpen()) {
    log_.write(line + '\n');
    log_.flush();
  }
  if (o_.verbose) std::fprintf(stderr, "dso-sim: <- %s\n", line.constData());
}

void SimServer::onNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto c = std::make_unique<Connection>();
    c->socket = socket;
    // Replies go out at once (no waiting for the acknowledgement of the previous piece). The
    // send buffer is left to the system's tuning: a fixed 4 MiB one measured slower for 10 MB
    // blocks over loopback.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    c->timer = new QTimer(socket);
    c->timer->setSingleShot(true);
    c->closeAfterLines = o_.closeAfter > 0 && fires(kClose);
    // The lambdas keep this pointer; it stays valid when connections_ grows because the Connection
    // itself is on the heap.
    Connection* raw = c.get();
    connect(c->timer, &QTimer::timeout, this, [this, raw] { flush(raw); });
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
    connect(socket, &QTcpSocket::disconnected, this, [this, raw] { onDisconnected(raw); });
    if (o_.verbose)
      std::fprintf(stderr, "dso-sim: connection from %s\n",
                   socket->peerAddress().toString().toLatin1().constData());
    connections_.push_back(std::move(c));
  }
}

void SimServer::onDisconnected(Connection* c) {
  if (o_.verbose) std::fprintf(stderr, "dso-sim: connection closed\n");
  // Until the queued remove runs, neither the socket's signals nor the timer may reach this
  // connection again.
  c->socket->disconnect(this);
  c->timer->stop();
  // The signal may come from inside a handler that still uses the connection.
  QMetaObject::invokeMethod(
      this, [this, c] { remove(c); }, Qt::QueuedConnection);
}

void SimServer::remove(Connection* c) {
  const auto it = std::find_if(connections_.begin(), connections_.end(),
                               [c](const auto& p) { return p.get() == c; });
  if (it == connections_.end()) return;
  // The timer is a child of the socket and is deleted with it.
  c->socket->deleteLater();
  connections_.erase(it);
}

void SimServer::onReadyRead(Connection* c) {
  c->input += c->socket->readAll();
  do {
    qsizetype end;
    // An unfinished line stays in input until its LF arrives. handleLine may set closing, hence
    // the test on each round.
    while (!c->closing && (end = c->input.indexOf('\n')) >= 0) {
      QByteArray line = c->input.left(end);
      c->input.remove(0, end + 1);
      if (line.endsWith('\r')) line.chop(1);
      handleLine(c, line);
    }
    if (c->closing) c->input.clear();
  } while (nextLineSoon(c));
}

// A client that asks query after query sends the next one within microseconds of the reply, as
// an instrument's own network loop would catch it: once the reply is out, the descriptor is
// watched for up to 100 us before the event loop waits again, so that the next query is
// answered without a wake-up of the process (with a client that looks before it sleeps too, 33
// setup queries took 0.5 ms instead of 0.9).
bool SimServer::nextLineSoon(Connection* c) {
  // Bytes already in the socket's buffer are older than what recv would fetch, so readAll must
  // take them first to keep the order.
  if (c->closing || !c->pending.empty() || c->socket->bytesAvailable() > 0) return false;
  c->socket->flush();  // the reply goes out before the wait, not on the next round of events
  if (c->socket->bytesToWrite() > 0) return false;
  const qintptr fd = c->socket->socketDescriptor();
  if (fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  // The zero timeout makes poll return at once, so this spins until the deadline. A hang-up ends
  // the loop too, and recv then returns 0.
  while (::poll(&p, 1, 0) != 1) {
    if (std::chrono::steady_clock::now() >= end) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  char buffer[4096];
  const ssize_t n = ::recv(static_cast<int>(fd), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n <= 0) return false;  // the end of the connection and errors are the socket's to see
  c->input.append(buffer, n);
  return true;
}

void SimServer::handleLine(Connection* c, const QByteArray& line) {
  logLine(line);
  for (const QByteArray& command : line.split(';'))
    if (!command.trimmed().isEmpty()) handleCommand(c, command);
  // Lines count, not commands: "A;B" adds one, and both replies are queued before a close can
  // begin.
  ++c->lines;
  if (c->closeAfterLines && c->lines >= o_.closeAfter) {
    if (o_.verbose) std::fprintf(stderr, "dso-sim: closing after %d lines\n", c->lines);
    c->closing = true;
    flush(c);
  }
}

void SimServer::handleCommand(Connection* c, const QByteArray& command) {
  bool known = true;
  // The instrument acts before faults apply, so a command whose reply is dropped has still changed
  // its state.
  Reply reply = instrument_.handle(command, known);
  if (!known && o_.verbose)
    std::fprintf(stderr, "dso-sim: unknown command %s\n", command.trimmed().constData());
  if (reply.kind == Reply::Kind::None) return;

  const QByteArray trimmed = command.trimmed().toUpper();
  const QByteArray header = trimmed.left(trimmed.indexOf(' '));
  if (o_.ignore.contains(QString::fromLatin1(header)) ||
      o_.ignore.contains(QString::fromLatin1(trimmed))) {
    if (fires(kIgnore)) {
      if (o_.verbose) std::fprintf(stderr, "dso-sim: fault: no reply to %s\n", trimmed.constData());
      return;
    }
  }
  if (o_.garbage && fires(kGarbage)) {
    // As a text, the reply passes by the block faults below.
    reply.kind = Reply::Kind::Text;
    reply.bytes = garbage();
    reply.data.clear();
  }
  if (reply.kind == Reply::Kind::Block) {
    const qsizetype n = reply.data.size();
    // For 1000 data bytes, shortBlock sends a matching header and 500 bytes; "over" announces 2016
    // but sends 1000; "short" announces 1000, sends 500 and leaves out the LF.
    if (o_.shortBlock && fires(kShortBlock)) {
      reply.data = reply.data.first(n / 2);
      reply.bytes = QByteArray::fromStdString(sources::BlockHeader(static_cast<size_t>(n / 2)));
    } else if (o_.lyingHeader == QLatin1String("over") && fires(kLyingHeader)) {
      reply.bytes =
          QByteArray::fromStdString(sources::BlockHeader(static_cast<size_t>(2 * n + 16)));
    } else if (o_.lyingHeader == QLatin1String("short") && fires(kLyingHeader)) {
      reply.data = reply.data.first(n / 2);
      reply.terminated = false;
    }
  }
  // Separate pieces let the data go out from its shared buffer without being joined to the header.
  std::vector<QByteArray> pieces{reply.bytes};
  if (reply.kind == Reply::Kind::Block) {
    if (!reply.data.isEmpty()) pieces.push_back(reply.data);
    if (reply.terminated) pieces.emplace_back(1, '\n');
  }
  if (o_.verbose)
    std::fprintf(stderr, "dso-sim: -> %s%s\n", summary(reply.bytes).constData(),
                 reply.kind == Reply::Kind::Block
                     ? (" + " + QByteArray::number(reply.data.size()) + " bytes").constData()
                     : "");
  queueReply(c, std::move(pieces), o_.delayMs > 0 && fires(kDelay));
}

void SimServer::queueReply(Connection* c, std::vector<QByteArray> pieces, bool delayed) {
  const qint64 now = clock_.elapsed();
  // Undelayed replies queue as well, which keeps the order: if one is due at 1500 ms and the next
  // at 1010 ms, the second waits behind the first.
  c->pending.push_back({delayed ? now + o_.delayMs : now, std::move(pieces)});
  flush(c);
}

void SimServer::flush(Connection* c) {
  const qint64 now = clock_.elapsed();
  while (!c->pending.empty() && c->pending.front().due <= now) {
    for (const QByteArray& piece : c->pending.front().pieces) c->socket->write(piece);
    c->pending.pop_front();
  }
  if (!c->pending.empty()) {
    // Only the front entry sets the timer; closing waits until the queue is empty.
    c->timer->start(static_cast<int>(std::max<qint64>(0, c->pending.front().due - now)));
  } else if (c->closing) {
    c->socket->disconnectFromHost();  // sends what is buffered, then closes
  }
}

}  // namespace pm::sim
