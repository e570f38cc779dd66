// SPDX-License-Identifier: GPL-3.0-or-later
// The record options of analyse and acquire, and the record store they open: every analysis
// that writes a test-results line is also recorded in the station's database
// (OutputData/pulsemeter.sqlite in the data folder), and sent on to a shared server when
// --database names one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/recorder.h"

namespace pm::cli {

struct RecordOptions {
  std::string database;  // postgresql://user@host:port/db; empty: the station's file only
  std::string station;   // empty: the host name
  std::string file;      // the station's SQLite file; empty: the data folder's
  bool keepCycles = false;
  bool off = false;      // --no-record
};

// Consumes the record option at args[i] (and its value); false when it is none. Throws
// UsageError for a bad value (a database address that is not valid, a password in it).
bool parseRecordOption(const std::vector<std::string>& args, size_t& i, RecordOptions& o);

extern const char* const kRecordOptionsHelp;

// The store a command records into while it runs, with the background sending to the shared
// server. Destroying it waits for one last sending attempt (at most a few seconds).
class CliRecorder {
 public:
  // nullptr with `error` when the station's file cannot be opened.
  static std::unique_ptr<CliRecorder> open(const RecordOptions& o, const std::string& dataFolder,
                                           std::string* error);
  ~CliRecorder();
  shell::Recorder* recorder();
  // After the last record: sends what waits (one attempt) and says on stderr how many records
  // still wait and why.
  void finish();

 private:
  CliRecorder();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// pulsemeter-cli records ...
int runRecords(const std::vector<std::string>& args);

}  // namespace pm::cli
