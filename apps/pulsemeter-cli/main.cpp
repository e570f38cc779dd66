// SPDX-License-Identifier: GPL-3.0-or-later
// pulsemeter-cli: the headless analyser.
#include <iostream>
#include <string>
#include <vector>

#include "analyse_command.h"
#include "cli_options.h"
#include "core/version.h"
#include "results_command.h"
#ifdef PM_HAVE_ACQUIRE
#include "acquire_command.h"
#endif
#ifdef PM_HAVE_RECORDS
#include "record_options.h"
#endif

namespace {

// Picks a command from the first argument and passes the remaining ones to its run function, whose
// return value becomes the exit status. Bad usage travels as a UsageError thrown from within a
// command and is turned into a message and status 2 here; other standard exceptions give status 1.
// The acquire and records commands exist only in builds that define their macros, in the usage
// text as in the dispatch.
const char* const kUsage =
    "usage: pulsemeter-cli COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  analyse [options] FILE...   analyse wave files as \"Input from File\" does\n"
#ifdef PM_HAVE_ACQUIRE
    "  acquire --host ADDR [options]\n"
    "                              acquire from the oscilloscope as \"Input from DSO\" does\n"
#endif
    "  results --to-csv PATH [FILE]\n"
    "                              the test-results file as UTF-8 CSV for notebooks\n"
#ifdef PM_HAVE_RECORDS
    "  records [options]           export the recorded analyses; --sync sends waiting ones\n"
#endif
    "\n"
    "Run 'pulsemeter-cli COMMAND --help' for the options; 'pulsemeter-cli --version' prints\n"
    "the version.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    // With no argument the same text counts as bad usage, status 2; asked for, it is a success,
    // status 0.
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::cout << pm::core::kProgramNameVersion << "\n";
    return 0;
  }
  const std::string command = args[0];
  // A command gets its own options only: "results --to-csv x" reaches runResults as {"--to-csv",
  // "x"}.
  args.erase(args.begin());
  try {
    if (command == "analyse" || command == "analyze") return pm::cli::runAnalyse(args);
    if (command == "results") return pm::cli::runResults(args);
#ifdef PM_HAVE_ACQUIRE
    if (command == "acquire") return pm::cli::runAcquire(args);
#endif
#ifdef PM_HAVE_RECORDS
    if (command == "records") return pm::cli::runRecords(args);
#endif
    std::cerr << "pulsemeter-cli: unknown command \"" << command << "\"\n" << kUsage;
    return 2;
  } catch (const pm::cli::UsageError& e) {
    std::cerr << "pulsemeter-cli: " << e.message << "\n"
              << "Run 'pulsemeter-cli " << command << " --help' for usage.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pulsemeter-cli: " << e.what() << "\n";
    return 1;
  }
}
