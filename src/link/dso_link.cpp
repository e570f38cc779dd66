// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/dso_link.h"

#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/log.h"
#include "core/number_text.h"
#include "sources/dso_reply.h"

namespace pm::link {
using namespace pm::sources;  // the pure protocol half: replies, blocks, decoding
namespace {

constexpr qint64 kReadBufferBytes = 64 * 1024;
// The longest stretch of a block's data phase without the event loop running.
constexpr int kEventSliceMs = 20;
// How long a reply is waited for on the descriptor before the event loop runs.
constexpr int kReplyPollMs = 2;
// How long the descriptor is looked at without sleeping first. A reply over a local network
// often follows within tens of microseconds, about what a wake-up from poll takes on a busy or
// virtual machine: a setup query of 33 round trips took 2.1 ms sleeping and 0.8 ms looking.
constexpr auto kReplySpin = std::chrono::microseconds(150);

void logLink(const std::string& text) {
  core::log(core::LogTopic::Link, [&] { return text; });
}

}  // namespace

struct DsoLink::Impl {
  QTcpSocket socket;
  bool interrupted = false;
  QEventLoop* waiting = nullptr;  // the loop of the innermost wait in progress

  // An instrument that holds back the last small piece of a reply until the previous one is
  // acknowledged (Nagle) would otherwise wait for our delayed acknowledgement, tens of
  // milliseconds per reply. The kernel leaves this mode by itself, so it is renewed before
  // every wait.
  void acknowledgeAtOnce() {
#ifdef TCP_QUICKACK
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) return;
    const int on = 1;
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
  }

  enum class Wait { Ready, TimedOut, Lost, Interrupted };

  // A reply to a short query usually follows within a fraction of a millisecond: the socket's
  // descriptor is looked at for kReplySpin without sleeping, then polled for up to
  // kReplyPollMs, before the event loop takes over the wait; what has arrived is taken into the
  // socket's buffer at once (no round of the event loop per reply).
  void awaitReplyBriefly() {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0 || interrupted || socket.bytesAvailable() > 0) return;
    acknowledgeAtOnce();
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    const auto spinEnd = std::chrono::steady_clock::now() + kReplySpin;
    while (::poll(&p, 1, 0) != 1) {
      if (std::chrono::steady_clock::now() >= spinEnd) {
        if (::poll(&p, 1, kReplyPollMs) != 1) return;
        break;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (p.revents & POLLIN) socket.waitForReadyRead(0);
  }

  Wait receiveData(BlockReader& reader, const QDeadlineTimer& deadline, bool& peerClosed);

  // Lets the event loop run until ready() holds, the deadline passes, or (when the link is
  // expected to be up) the connection is gone with nothing left to read. ready() is tested
  // before the connection, so bytes that arrived before a close are still used.
  template <class Ready>
  Wait waitFor(Ready ready, int ms, bool needConnection = true) {
    const QDeadlineTimer deadline(std::max(ms, 0));
    while (true) {
      if (interrupted) return Wait::Interrupted;
      if (ready()) return Wait::Ready;
      if (needConnection && socket.state() != QAbstractSocket::ConnectedState) return Wait::Lost;
      if (deadline.hasExpired()) return Wait::TimedOut;
      // A local loop and timer per round, so that a wait started from an event handler inside
      // this one cannot disturb it.
      QEventLoop loop;
      QTimer timer;
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(&socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
      QObject::connect(&socket, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
      QObject::connect(&socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
      QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
      timer.start(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
      acknowledgeAtOnce();
      QEventLoop* const outer = waiting;
      waiting = &loop;
      loop.exec();
      waiting = outer;
    }
  }
};

// The data bytes of a block straight from the socket descriptor into the reader's data, in
// reads as large as the room left, while the system has them; when it has none, a poll of the
// descriptor waits for more. The event loop runs at least every kEventSliceMs (the window stays
// responsive and an interrupt is seen), and once after each stretch of reading. Qt's buffer
// holds the earlier bytes, so it is emptied first whenever it has any.
DsoLink::Impl::Wait DsoLink::Impl::receiveData(BlockReader& reader, const QDeadlineTimer& deadline,
                                               bool& peerClosed) {
  QDeadlineTimer slice(kEventSliceMs);
  while (reader.state() == BlockReader::State::NeedMore && !reader.dataSpace().empty()) {
    if (interrupted) return Wait::Interrupted;
    const std::span<uint8_t> space = reader.dataSpace();
    const qint64 avail = socket.bytesAvailable();
    if (avail > 0) {
      const qint64 n = socket.read(reinterpret_cast<char*>(space.data()),
                                   std::min<qint64>(avail, static_cast<qint64>(space.size())));
      if (n <= 0) return Wait::Lost;
      reader.commitData(static_cast<size_t>(n));
      continue;
    }
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0 || socket.state() != QAbstractSocket::ConnectedState) return Wait::Lost;
    const ssize_t n = ::recv(static_cast<int>(fd), space.data(), space.size(), MSG_DONTWAIT);
    if (n > 0) {
      reader.commitData(static_cast<size_t>(n));
      if (slice.hasExpired()) {
        QCoreApplication::processEvents();
        slice = QDeadlineTimer(kEventSliceMs);
      }
      continue;
    }
    if (n == 0) {
      peerClosed = true;
      return Wait::Ready;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Wait::Lost;
    if (deadline.hasExpired()) return Wait::TimedOut;
    // Nothing with the system: the events that are waiting, then a wait for bytes of at most
    // one slice.
    QCoreApplication::processEvents();
    slice = QDeadlineTimer(kEventSliceMs);
    if (interrupted) return Wait::Interrupted;
    if (socket.bytesAvailable() > 0) continue;
    acknowledgeAtOnce();
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    const qint64 left = std::max<qint64>(deadline.remainingTime(), 0);
    ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, kEventSliceMs)));
  }
  return Wait::Ready;
}

DsoLink::DsoLink(LinkTimeouts timeouts) : timeouts_(timeouts), d_(std::make_unique<Impl>()) {}

DsoLink::~DsoLink() { d_->socket.abort(); }

LinkState DsoLink::state() const {
  switch (d_->socket.state()) {
    case QAbstractSocket::UnconnectedState:
      return LinkState::Closed;
    case QAbstractSocket::ConnectedState:
      return LinkState::Connected;
    case QAbstractSocket::ClosingState:
      return LinkState::Error;
    default:
      return LinkState::Connecting;
  }
}

bool DsoLink::fail(const char* text) {
  failure_ = text;
  core::log(core::LogTopic::Link, [&] { return "link failed: " + failure_; });
  close();
  return false;
}

void DsoLink::close() { d_->socket.abort(); }

void DsoLink::interrupt() {
  d_->interrupted = true;
  if (d_->waiting) d_->waiting->quit();
}

void DsoLink::resume() { d_->interrupted = false; }

bool DsoLink::interrupted() const { return d_->interrupted; }

LinkState DsoLink::LinkToSLA(const std::string& host, const std::string& port) {
  failure_.clear();
  QTcpSocket& s = d_->socket;
  if (s.state() == QAbstractSocket::ConnectedState) return LinkState::Connected;
  if (s.state() != QAbstractSocket::UnconnectedState) s.abort();  // a half-open attempt

  const auto number = core::readStrict(port);
  const auto portNumber = number ? core::toInt32(*number) : std::nullopt;
  if (!portNumber || *portNumber < 1 || *portNumber > 65535 || host.empty()) {
    failure_ = "No DSO address \"" + host + "\" port \"" + port + "\".";
    return LinkState::Error;
  }
  // A small read buffer: large blocks are then moved from the system straight into the block
  // reader piece by piece, instead of through ever larger buffers allocated and freed per block.
  s.setReadBufferSize(kReadBufferBytes);
  core::log(core::LogTopic::Link, [&] { return "connect to " + host + " port " + port; });
  s.connectToHost(QString::fromStdString(host), static_cast<quint16>(*portNumber));
  const Impl::Wait w = d_->waitFor(
      [&] {
        const auto st = s.state();
        return st == QAbstractSocket::ConnectedState || st == QAbstractSocket::UnconnectedState;
      },
      timeouts_.connectMs, false);
  if (w == Impl::Wait::Ready && s.state() == QAbstractSocket::ConnectedState) {
    // Commands are short lines, several without a reply in a row: sent at once, not held back
    // until the previous one is acknowledged.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    logLink("connected");
    return LinkState::Connected;
  }
  failure_ = w == Impl::Wait::Interrupted ? std::string(kLinkInterrupted)
             : w == Impl::Wait::TimedOut ? std::string(kLinkTimedOut)
                                         : "DSO connection failed: " + s.errorString().toStdString();
  core::log(core::LogTopic::Link, [&] { return "not connected: " + failure_; });
  s.abort();
  return LinkState::Error;
}

bool DsoLink::SendDsoCommand(std::string_view command) {
  const DsoQuery one{command};
  return sendLines({&one, 1});
}

// The commands of the batch, each with its LF, in one write; waits until it has been written.
bool DsoLink::sendLines(std::span<const DsoQuery> batch) {
  failure_.clear();
  if (d_->interrupted) return interruptedWait();
  QTcpSocket& s = d_->socket;
  if (s.state() != QAbstractSocket::ConnectedState) return fail(kLinkLost);
  QByteArray lines;
  for (const DsoQuery& q : batch) {
    core::log(core::LogTopic::Link, [&] { return "send " + core::printableText(q.command); });
    lines.append(q.command.data(), static_cast<qsizetype>(q.command.size()));
    lines += '\n';
  }
  if (s.write(lines) != lines.size()) return fail(kLinkLost);
  s.flush();  // writes what the system takes now; the wait covers the rest
  switch (d_->waitFor([&] { return s.bytesToWrite() == 0; }, timeouts_.sendMs)) {
    case Impl::Wait::Ready:
      return true;
    case Impl::Wait::TimedOut:
      return fail(kLinkTimedOut);
    case Impl::Wait::Interrupted:
      return interruptedWait();
    case Impl::Wait::Lost:
      break;
  }
  return fail(kLinkLost);
}

bool DsoLink::QueryDso(std::string_view command, size_t maxLen, std::string& reply) {
  reply.clear();
  if (!SendDsoCommand(command)) return false;
  if (maxLen == 0) return true;
  return readReply(maxLen, reply);
}

bool DsoLink::QueryDsoBatch(std::span<const DsoQuery> batch) {
  for (const DsoQuery& q : batch)
    if (q.reply) q.reply->clear();
  if (!sendLines(batch)) return false;
  for (const DsoQuery& q : batch)
    if (q.maxLen > 0 && q.reply && !readReply(q.maxLen, *q.reply)) return false;
  return true;
}

// One reply: complete once a line end has arrived, or maxLen characters without one.
bool DsoLink::readReply(size_t maxLen, std::string& reply) {
  QTcpSocket& s = d_->socket;
  qint64 take = 0;
  const auto lineArrived = [&] {
    const qint64 avail = s.bytesAvailable();
    if (avail == 0) return false;
    const QByteArray head = s.peek(static_cast<qint64>(std::min<size_t>(maxLen, avail)));
    for (qsizetype i = 0; i < head.size(); ++i) {
      if (head[i] == '\n' || head[i] == '\r') {
        take = i + 1;
        // A CR LF pair is one line end.
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') take = i + 2;
        return true;
      }
    }
    if (static_cast<size_t>(head.size()) >= maxLen) {
      take = head.size();
      return true;
    }
    return false;
  };
  if (!lineArrived()) d_->awaitReplyBriefly();
  switch (d_->waitFor(lineArrived, timeouts_.replyMs)) {
    case Impl::Wait::Ready: {
      const QByteArray bytes = s.read(take);
      reply = CutAtLineEnd(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      core::log(core::LogTopic::Link, [&] {
        return "reply " + std::to_string(bytes.size()) + " bytes: " + core::printableText(reply);
      });
      return true;
    }
    case Impl::Wait::TimedOut:
      return fail(kLinkTimedOut);
    case Impl::Wait::Interrupted:
      return interruptedWait();
    case Impl::Wait::Lost:
      break;
  }
  return fail(kLinkLost);
}

bool DsoLink::ReadBinaryBlock(BlockReader& reader, size_t maxLength) {
  failure_.clear();
  reader.reset(maxLength);
  QTcpSocket& s = d_->socket;
  // Takes what has arrived, straight into the reader's data where it can, and never more than
  // the block still needs.
  // Data bytes still with the system once Qt's buffer is empty are taken straight into the
  // block; Qt's buffer always holds the earlier bytes, so the order is kept.
  bool peerClosed = false;
  const auto takeDirect = [&](std::span<uint8_t> space) -> qint64 {
    const qintptr fd = s.socketDescriptor();
    if (fd < 0) return 0;
    const ssize_t n = ::recv(static_cast<int>(fd), space.data(), space.size(), MSG_DONTWAIT);
    if (n == 0) peerClosed = true;
    return n > 0 ? static_cast<qint64>(n) : 0;
  };
  const auto take = [&] {
    while (reader.state() == BlockReader::State::NeedMore) {
      const qint64 avail = s.bytesAvailable();
      const std::span<uint8_t> space = reader.dataSpace();
      if (!space.empty()) {
        const qint64 n =
            avail > 0 ? s.read(reinterpret_cast<char*>(space.data()),
                               std::min<qint64>(avail, static_cast<qint64>(space.size())))
                      : takeDirect(space);
        if (n <= 0) return peerClosed;
        reader.commitData(static_cast<size_t>(n));
      } else {
        if (avail <= 0) return false;
        char piece[kBlockHeaderSize];
        const qint64 want = std::min<qint64>(
            {avail, static_cast<qint64>(reader.missing()), static_cast<qint64>(sizeof piece)});
        const qint64 n = s.read(piece, want);
        if (n <= 0) return false;
        reader.feed(piece, static_cast<size_t>(n));
      }
    }
    return true;
  };
  // The header first, then the data with time for the length it announces.
  const auto headerDone = [&] { return take() || reader.headerRead(); };
  Impl::Wait w = d_->waitFor(headerDone, timeouts_.blockMs);
  if (w == Impl::Wait::Ready && reader.headerRead()) {
    core::log(core::LogTopic::Link, [&] {
      return "block of " + std::to_string(reader.length()) + " data bytes announced";
    });
  }
  if (w == Impl::Wait::Ready && reader.state() == BlockReader::State::NeedMore) {
    const size_t mib = (reader.length() + (size_t{1} << 20) - 1) >> 20;
    const int64_t ms = timeouts_.blockMs + static_cast<int64_t>(timeouts_.blockPerMiBMs) *
                                               static_cast<int64_t>(mib);
    const int limit = static_cast<int>(std::min<int64_t>(ms, 1 << 30));
    const QDeadlineTimer deadline(limit);
    w = d_->receiveData(reader, deadline, peerClosed);
    // The terminating byte (and a block whose data has arrived through Qt's buffer) the usual
    // way, on what is left of the time.
    if (w == Impl::Wait::Ready && !peerClosed)
      w = d_->waitFor(take, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
  }
  if (peerClosed && reader.state() == BlockReader::State::NeedMore) return fail(kLinkLost);
  switch (w) {
    case Impl::Wait::Ready:
      if (reader.state() == BlockReader::State::Error) {
        failure_ = reader.error();
        core::log(core::LogTopic::Link, [&] { return "bad block: " + failure_; });
        close();  // the rest of the bad block is still on its way
        return false;
      }
      core::log(core::LogTopic::Link, [&] {
        return "block read: " + std::to_string(reader.length()) + " data bytes";
      });
      return true;
    case Impl::Wait::TimedOut:
      return fail(kLinkTimedOut);
    case Impl::Wait::Interrupted:
      return interruptedWait();
    case Impl::Wait::Lost:
      break;
  }
  return fail(kLinkLost);
}

bool DsoLink::interruptedWait() {
  failure_ = kLinkInterrupted;
  return false;
}

void DsoLink::pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
  loop.exec();
}

void DsoLink::letEventsRun() { QCoreApplication::processEvents(); }

}  // namespace pm::link
