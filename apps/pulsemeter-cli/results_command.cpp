// SPDX-License-Identifier: GPL-3.0-or-later
#include "results_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli_options.h"
#include "core/log.h"
#include "shell/data_folder.h"
#include "shell/results_csv.h"

namespace pm::cli {

// Converts a test-results file to UTF-8 CSV in three steps: read it whole, convert it in memory,
// write the result. runResults keeps bad usage apart from failures: the first is thrown as
// UsageError, the second is printed and returned as 1. No output is opened until the conversion
// has accepted the header, so a wrong input file leaves an existing table as it was.
const char* const kResultsHelp =
    "usage: pulsemeter-cli results --to-csv PATH [FILE]\n"
    "\n"
    "Writes the test-results file FILE (default: OutputData/ResultData.csv in the data folder;\n"
    "Shift_JIS, two header lines) as a UTF-8 CSV file with one header line\n"
    "  sample,index,channel,type,min,max,mean,sigma,count\n"
    "and one row per results line and channel, which pandas.read_csv reads with no options.\n"
    "  --to-csv PATH   the CSV file to write (replaced whole); - for stdout\n"
    "sample and index: the first field of a results line is the sample name followed by the\n"
    "index; its trailing digits are taken as the index. type: the channel's signal type from\n"
    "the file's header (the type when the file was made). min .. count: the file's values.\n"
    "Exit status: 0 every line converted; 1 the file could not be read or written, or it is\n"
    "not a test-results file, or a line was not a data line (stderr names each one; the other\n"
    "lines are still written); 2 bad usage.\n";

namespace {

bool readFile(const std::string& path, std::string& bytes, std::string& why) {
  // Binary mode hands the Shift_JIS bytes on unchanged. An empty file is a success with no bytes;
  // judging the content is left to the converter.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) {
    why = "read error";
    return false;
  }
  bytes = std::move(s).str();
  return true;
}

// Writes bytes under an exclusive temporary name beside path, flushed to the disk, and renames
// it over path, so path holds the whole table or what it held before.
bool writeWhole(const std::string& path, const std::string& bytes, std::string& why) {
  std::string tmp = path + ".XXXXXX";
  // mkstemp writes the unique name into tmp itself. Lying beside path keeps the file on the same
  // file system, which rename() needs to replace path.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file accessible to its owner only, so the usual mode is set by hand. The
  // umask can only be read by setting it, hence the two calls; with 022 the mode becomes 0666 &
  // ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // write() may take less than it is given: if it takes 4096 of 10000 bytes, the next turn
    // offers the remaining 5904.
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      why = w < 0 ? std::strerror(errno) : "the disk took only part of it";
      ok = false;
    } else {
      done += static_cast<size_t>(w);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on a
  // file without its contents.
  if (ok && ::fsync(fd) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // close() runs in either case; its error counts only if no earlier step failed, so why keeps the
  // first cause.
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

int runResults(const std::vector<std::string>& args) {
  std::string out, file;
  bool haveOut = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kResultsHelp;
      return 0;
    }
    if (a == "--to-csv" || a.rfind("--to-csv=", 0) == 0) {
      if (a == "--to-csv") {
        if (i + 1 >= args.size()) throw UsageError{"--to-csv needs a path"};
        out = args[++i];
      } else {
        out = a.substr(9);
      }
      if (out.empty()) throw UsageError{"--to-csv needs a path"};
      haveOut = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError{"results takes one test-results file"};
    }
  }
  if (!haveOut) throw UsageError{"results needs --to-csv PATH"};
  if (file.empty()) file = shell::resultsFilePath(shell::defaultDataFolder());

  std::string bytes, why;
  if (!readFile(file, bytes, why)) {
    std::cerr << "pulsemeter-cli: results: cannot read " << file << ": " << why << "\n";
    return 1;
  }
  const shell::ResultsCsv csv = shell::ResultsToCsv(bytes);
  for (const std::string& p : csv.problems) std::cerr << file << ": " << p << "\n";
  if (!csv.headerOk) {
    std::cerr << "pulsemeter-cli: results: " << file
              << " is not a test-results file; nothing written\n";
    return 1;
  }
  if (out == "-") {
    std::cout << csv.csv;
    // Output is buffered, so a failed write may show only after the flush.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "pulsemeter-cli: results: cannot write to stdout\n";
      return 1;
    }
  } else {
    const bool ok = writeWhole(out, csv.csv, why);
    core::logFileWrite("the results table", out, ok, why);
    if (!ok) {
      std::cerr << "pulsemeter-cli: results: cannot write " << out << ": " << why << "\n";
      return 1;
    }
  }
  // Lines that could not be converted do not stop the writing, but they still make the status 1.
  return csv.problems.empty() ? 0 : 1;
}

}  // namespace pm::cli
