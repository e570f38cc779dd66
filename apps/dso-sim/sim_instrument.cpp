// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_instrument.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "screen_picture.h"
#include "sources/dso_block.h"

namespace pm::sim {
namespace {

// Answers text commands from one set of state: the settings, the transfer format and range, and
// the current record. handle() first finishes an acquisition that is due, then tries the queries,
// the channel queries and last the commands without a reply. WSGL sets a deadline and no timer
// event, so the new record is made when a later command finds the deadline passed, or at once for
// a time of 0. DTWAVE? cuts its block from the record as the earlier DTFORM, DTBORD, DTSTART,
// DTPOINTS and WAVESRC commands have set it.
QString num(double v) { return QString::fromStdString(core::generalText(static_cast<float>(v))); }

QString digits(int64_t v) { return QString::fromStdString(core::generalText(v)); }

// The argument is read as a double and must be whole. The limit 9e15 lies just below 2^53, up to
// which a double holds every integer exactly, so the cast loses nothing. NaN fails the comparison
// with its floor, infinity fails the limit.
std::optional<int64_t> integerArgument(const QByteArray& arg) {
  const auto v = core::readStrict(arg.toStdString());
  if (!v || *v != std::floor(*v) || std::abs(*v) > 9e15) return std::nullopt;
  return static_cast<int64_t>(*v);
}

}  // namespace

SimInstrument::SimInstrument(const SimOptions& options)
    : o_(options), timePerDiv_(options.timePerDiv) {
  // Has to run before the first acquire(), which takes its deadline from this clock.
  clock_.start();
  // Record 0 lets waves and the screen be read before any WSGL; acquisitions then count from 1.
  generateRecord(o_, timePerDiv_, 0, record_);
  acquired_ = QDateTime::currentDateTime();
}

Reply SimInstrument::text(const QString& s) const {
  Reply r;
  r.kind = Reply::Kind::Text;
  r.bytes = s.toLatin1() + '\n';
  return r;
}

Reply SimInstrument::block(QByteArray data) const {
  Reply r;
  r.kind = Reply::Kind::Block;
  // Built before data is moved from, because its size is needed. The closing LF is not counted in
  // it.
  r.bytes = QByteArray::fromStdString(sources::BlockHeader(static_cast<size_t>(data.size())));
  r.data = std::move(data);
  return r;
}

void SimInstrument::acquire() {
  acquiring_ = true;
  // Clears the completion bit, so that TESR? cannot report the previous acquisition as this one.
  eventStatus_ &= ~1;
  // A WSGL during a running acquisition sets the deadline anew.
  acquireDone_ = clock_.elapsed() + o_.acquireMs;
  completeAcquisition();
}

void SimInstrument::completeAcquisition() {
  if (!acquiring_ || clock_.elapsed() < acquireDone_) return;
  acquiring_ = false;
  // Uses the time base in force at completion, so a TDIV sent while the acquisition runs still
  // affects this record.
  generateRecord(o_, timePerDiv_, ++acquisitions_, record_);
  acquired_ = QDateTime::currentDateTime();
  eventStatus_ |= 1;
}

Reply SimInstrument::dtinf() const {
  QStringList f;
  f << QStringLiteral("Model Name = ") + o_.modelName();
  f << QStringLiteral("File Version = 1");
  f << QStringLiteral("Acquisition Date = ") +
           acquired_.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
  // Taken from the record, since TDIV may have changed timePerDiv_ after it was made.
  f << QStringLiteral("Time/Div = ") + num(record_.timePerDiv);
  f << QStringLiteral("Trigger Delay = ") + num(o_.trigDelay);
  f << QStringLiteral("Trigger Source = ") + o_.trigSource;
  f << QStringLiteral("Trigger Level = ") + num(o_.trigLevel);
  for (int c = 0; c < o_.channels; ++c) {
    const QString ch = QStringLiteral("CH%1 ").arg(c + 1);
    f << ch + QStringLiteral("Volt/Div = ") + num(o_.voltPerDiv[c]);
    f << ch + QStringLiteral("Offset = ") + num(o_.offset[c]);
    f << ch + QStringLiteral("Coupling = DC");
    f << ch + QStringLiteral("Trace = ") +
             (o_.traceOn[c] ? QStringLiteral("ON") : QStringLiteral("OFF"));
  }
  // "Record Length = " is 16 characters; the length follows in 10.
  const int64_t length = o_.dtinfPoints >= 0 ? o_.dtinfPoints : record_.points;
  // Zero-padded to a fixed width: 100000 becomes 0000100000.
  f << QStringLiteral("Record Length = ") + digits(length).rightJustified(10, QLatin1Char('0'));
  f << QStringLiteral("Sampling Mode = ") + o_.mode;
  f << QStringLiteral("Sampling Interval = ") + num(record_.delta);
  return text(f.join(QLatin1Char(',')));
}

Reply SimInstrument::wave() {
  // A source the instrument does not have is answered with an empty block, not with silence.
  if (source_ < 0) return block({});
  const int64_t n = record_.points;
  // Start is clamped first, so n - start below cannot be negative. With 100000 points, start 99000
  // and 5000 wanted, count becomes 1000.
  const int64_t start = std::clamp<int64_t>(dtStart_, 0, n);
  const int64_t wanted = dtPoints_ < 0 ? n : dtPoints_;
  const int64_t count = std::clamp<int64_t>(wanted, 0, n - start);
  const qsizetype size = wordFormat_ ? 2 : 1;
  const QByteArray& all = wordFormat_ ? record_.words[source_] : record_.bytes[source_];
  // count equals n only when start is 0, and then the reply shares the record's buffer without a
  // copy.
  QByteArray data = count == n ? all : all.sliced(start * size, count * size);
  if (wordFormat_ && lowFirst_) {
    // The bytes are swapped in a copy of the reply's own; the record must stay high byte first for
    // later transfers and for code().
    data.detach();
    for (qsizetype k = 0; k + 1 < data.size(); k += 2) std::swap(data[k], data[k + 1]);
  }
  return block(std::move(data));
}

// Has three outcomes: nullopt when the header lacks the "Cn:" form, so that handle() goes on to
// the commands; a text; or an empty reply with known false for a channel or query that does not
// exist. With two channels "C3:VDIV?" gives c = 2 and is unknown.
std::optional<Reply> SimInstrument::channelQuery(const QByteArray& header, bool& known) const {
  // "Cn:XXX?"
  if (header.size() < 4 || header[0] != 'C' || header[2] != ':') return std::nullopt;
  const int c = header[1] - '1';
  if (c < 0 || c >= o_.channels) {
    known = false;
    return Reply{};
  }
  const QByteArray q = header.mid(3);
  const auto onOff = [](bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); };
  if (q == "VDIV?") return text(num(o_.voltPerDiv[c]));
  if (q == "OFST?") return text(num(o_.offset[c]));
  if (q == "TRA?") return text(onOff(o_.traceOn[c]));
  if (q == "CPL?") return text(QStringLiteral("DC"));
  if (q == "BWL?") return text(QStringLiteral("OFF"));
  if (q == "INV?") return text(onOff(o_.invert[c]));
  known = false;
  return Reply{};
}

Reply SimInstrument::handle(const QByteArray& command, bool& known) {
  known = true;
  // Comes before anything is answered, so a TESR? or DTWAVE? sent after the deadline already sees
  // the new record.
  completeAcquisition();
  const QByteArray line = command.trimmed();
  const qsizetype space = line.indexOf(' ');
  const QByteArray header = (space < 0 ? line : line.left(space)).toUpper();
  // Upper case here and in the header makes the comparisons below independent of case.
  const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed().toUpper();

  const bool zoomQuery = header == "TDIV?" || header == "TRDL?" || header == "HCUR?" ||
                         header == "CURM?" || header == "GTL";
  // Cleared before the command is carried out. GTL is in the list but sets the flag itself, and
  // only when a zoom window was given.
  if (!zoomQuery) zoomShown_ = false;

  if (header == "*IDN?")
    return text(QStringLiteral("PM-SIM,") + o_.modelName() + QStringLiteral(",SIM0001,1.00"));
  if (header == "DTINF?") return dtinf();
  if (header == "TDIV?") return text(num(zoomShown_ ? o_.zoomTimePerDiv : timePerDiv_));
  if (header == "TRDL?") return text(num(zoomShown_ ? o_.zoomDelay : o_.trigDelay));
  if (header == "ACQ?") return text(o_.mode);
  if (header == "TSRC?") return text(o_.trigSource);
  if (header == "TLVL?") return text(num(o_.trigLevel));
  if (header == "TRMD?") return text(o_.trigMode);
  if (header == "HCUR?") return text(num(o_.cursor1) + QLatin1Char(',') + num(o_.cursor2));
  if (header == "CURM?") return text(o_.cursorMode);
  if (header == "TESR?") {
    const int status = eventStatus_;
    // Reading clears the status: a second TESR? gives 0 until another acquisition completes.
    eventStatus_ = 0;
    return text(QString::number(status));
  }
  if (header == "DTWAVE?") return wave();
  if (header == "TSCRN?") {
    if (arg != "PNG") {
      known = false;
      return {};
    }
    ScreenState s;
    s.model = o_.modelName();
    s.mode = o_.mode;
    // The record's own time base, because the traces are drawn from that record.
    s.timePerDiv = record_.timePerDiv;
    s.delay = o_.trigDelay;
    s.trigLevel = o_.trigLevel;
    s.trigSource = o_.trigSource;
    s.channels = o_.channels;
    s.voltPerDiv = o_.voltPerDiv;
    s.offset = o_.offset;
    s.traceOn = o_.traceOn;
    s.invert = o_.invert;
    s.cursorsOn = o_.cursorMode == QLatin1String("DH") || o_.cursorMode == QLatin1String("DHDV");
    s.cursor1 = o_.cursor1;
    s.cursor2 = o_.cursor2;
    return block(screenPng(s, record_));
  }
  if (auto r = channelQuery(header, known)) return *r;

  // Commands without a reply.
  if (header == "WSGL") {
    acquire();
  } else if (header == "GTL") {
    zoomShown_ = o_.zoomSet;
  } else if (header == "DTFORM" && (arg == "BYTE" || arg == "WORD")) {
    wordFormat_ = arg == "WORD";
  } else if (header == "DTBORD" && (arg == "H/L" || arg == "L/H")) {
    lowFirst_ = arg == "L/H";
  } else if (header == "DTPOINTS" && integerArgument(arg)) {
    // A negative count makes wave() send everything from the start position on.
    dtPoints_ = *integerArgument(arg);
  } else if (header == "DTSTART" && integerArgument(arg)) {
    dtStart_ = *integerArgument(arg);
  } else if (header == "WAVESRC" && arg.size() == 3 && arg.startsWith("CH")) {
    const int c = arg[2] - '1';
    // A missing channel is remembered as -1 and the command still counts as known.
    source_ = c >= 0 && c < o_.channels ? c : -1;
  } else if (header == "TDIV" && !arg.isEmpty()) {
    const auto v = core::readStrict(arg.toStdString());
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!v || !(*v > 0))
      known = false;
    else
      timePerDiv_ = *v;
  } else if (header == "*ESE" || header == "STOP" || header == "ROLL" || header == "DISP" ||
             header == "*CLS") {
    // accepted without effect on the simulation
  } else {
    known = false;
  }
  return {};
}

}  // namespace pm::sim
