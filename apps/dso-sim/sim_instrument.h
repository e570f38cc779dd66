// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated instrument's state and its answer to each command. One instance serves every
// connection: settings, the transfer range and the current record belong to the instrument.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <optional>

#include "encoder_signal.h"
#include "sim_options.h"

namespace pm::sim {

// A reply as sent: a text with its LF, or a block as its header, its data and the terminating
// LF (the data may share a buffer of the record).
struct Reply {
  enum class Kind { None, Text, Block };
  Kind kind = Kind::None;
  QByteArray bytes;        // the text, or the block header
  QByteArray data;         // block data
  bool terminated = true;  // a block ends in its LF
};

class SimInstrument {
 public:
  explicit SimInstrument(const SimOptions& options);

  // Answers one command (a line may hold several separated by ";": the caller splits them).
  // known is set false for a command the instrument does not know.
  Reply handle(const QByteArray& command, bool& known);

  const Record& record() const { return record_; }

 private:
  Reply text(const QString& s) const;
  Reply block(QByteArray data) const;
  Reply wave();
  Reply dtinf() const;
  std::optional<Reply> channelQuery(const QByteArray& header, bool& known) const;
  void acquire();
  void completeAcquisition();

  SimOptions o_;
  double timePerDiv_;
  Record record_;
  QDateTime acquired_;
  uint64_t acquisitions_ = 0;

  // Transfer settings.
  bool wordFormat_ = false;
  bool lowFirst_ = false;
  int64_t dtPoints_ = -1;  // -1: the whole record
  int64_t dtStart_ = 0;
  int source_ = 0;  // channel index, -1 for a source the instrument does not have

  // Acquisition and status.
  QElapsedTimer clock_;
  bool acquiring_ = false;
  qint64 acquireDone_ = 0;
  int eventStatus_ = 0;
  bool zoomShown_ = false;
};

}  // namespace pm::sim
