// SPDX-License-Identifier: GPL-3.0-or-later
// The link to the oscilloscope: one TCP connection (the socket `dso`) carrying LF-ended
// commands, line replies and binary blocks. Every wait lets the event loop run, so the window
// stays responsive, and every wait has a time-out. A wait that expires, or a connection that
// drops, closes the link; the caller then reports failure() and connects afresh next time.
//
// The header is free of Qt; the socket lives in the implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <string_view>

#include "sources/dso_block.h"

namespace pm::link {

struct LinkTimeouts {
  int connectMs = 3000;
  int sendMs = 5000;
  int replyMs = 5000;
  int blockMs = 5000;        // each block, plus
  int blockPerMiBMs = 1000;  // this much per MiB its header announces
};

inline constexpr const char* kDsoPort = "5198";
inline constexpr const char* kLinkTimedOut = "DSO did not answer in time.";
inline constexpr const char* kLinkLost = "DSO connection lost.";
inline constexpr const char* kLinkInterrupted = "The wait on the DSO was interrupted.";

// One command of a batch and where its reply goes: none is read when maxLen is 0.
struct DsoQuery {
  std::string_view command;
  size_t maxLen = 0;
  std::string* reply = nullptr;
};

// Socket state numbers as the callers test them.
enum class LinkState : int { Closed = 0, Connecting = 6, Connected = 7, Error = 9 };

class DsoLink {
 public:
  explicit DsoLink(LinkTimeouts timeouts = {});
  ~DsoLink();
  DsoLink(const DsoLink&) = delete;
  DsoLink& operator=(const DsoLink&) = delete;

  // LinkToSLA: when the socket is closed, connects to host:port and waits for the outcome;
  // otherwise starts nothing. Returns the final state: Connected, or Error for a refused,
  // unreachable or timed-out attempt, a bad port text, and an attempt that ends closed.
  LinkState LinkToSLA(const std::string& host, const std::string& port);
  LinkState state() const;

  // SendDsoCommand: sends the command and LF and waits until it has been written. False when
  // the link failed (see failure()).
  bool SendDsoCommand(std::string_view command);
  // QueryDso: sends the command, waits for reply bytes and takes at most maxLen of those that
  // have arrived, cut at the first line end. Bytes beyond stay for the next read. False when
  // the link failed.
  bool QueryDso(std::string_view command, size_t maxLen, std::string& reply);
  // The commands of a batch sent in one write, then the replies read in order, each as
  // QueryDso reads it: one round trip instead of one per query. Stops at the first reply the
  // link fails on (see failure()); the replies before it are filled.
  bool QueryDsoBatch(std::span<const DsoQuery> batch);
  // ReadBinaryBlock: after the block's query has been sent, reads one block of at most
  // maxLength data bytes into reader, taking nothing past its terminating byte. False when the
  // header is not "#8" and eight digits, announces more than maxLength, or the link failed;
  // after a bad header the link is closed too, since the rest of the block is still queued.
  bool ReadBinaryBlock(sources::BlockReader& reader, size_t maxLength);

  // Closes the connection (nothing is sent). Bytes still queued are dropped.
  void close();

  // Ends the wait in progress at once, and makes every later one fail at once with
  // kLinkInterrupted, until resume(); the connection is left as it is (so that "GTL" can still
  // be sent after resume). Replies and blocks that were being waited for may still arrive, so
  // the link is out of step afterwards and is best closed. Used when the window closes during
  // a run.
  void interrupt();
  void resume();
  bool interrupted() const;

  // Why the last operation failed: kLinkTimedOut, kLinkLost, a block header message, or the
  // connection error. Empty after a success.
  const std::string& failure() const { return failure_; }

  // Lets the event loop run for ms milliseconds (the pause between status polls).
  static void pause(int ms);
  // Processes the events that are waiting, without waiting for more.
  static void letEventsRun();

  const LinkTimeouts& timeouts() const { return timeouts_; }
  void setTimeouts(const LinkTimeouts& t) { timeouts_ = t; }

 private:
  struct Impl;
  bool fail(const char* text);
  bool sendLines(std::span<const DsoQuery> batch);
  bool readReply(size_t maxLen, std::string& reply);
  bool interruptedWait();

  LinkTimeouts timeouts_;
  std::string failure_;
  std::unique_ptr<Impl> d_;
};

}  // namespace pm::link
