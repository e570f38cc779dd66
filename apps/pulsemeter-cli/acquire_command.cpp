// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquire_command.h"

#include <QCoreApplication>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli_options.h"
#include "core/model.h"
#include "core/number_text.h"
#include "report.h"
#include "results/cycle_csv.h"
#include "results/cycle_values.h"
#include "stop_signals.h"
#include "results/grid.h"
#include "results/grid_layout.h"
#include "results/result_display.h"
#include "shell/data_folder.h"
#include "shell/helpers.h"
#include "shell/main_state.h"
#include "link/acquisition.h"
#include "link/dso_commands.h"
#include "link/dso_link.h"
#ifdef PM_HAVE_RECORDS
#include "record_options.h"
#endif

namespace pm::cli {

// Runs one acquisition or a series against an oscilloscope from the command line and turns the
// outcome into an exit status. runAcquire reads the options, fixes the paths, prepares the data
// folder, model and grids, and hands them to link::Acquisition, which does the transfer and
// analysis. CliOperator stands in for the user interface during the run: it answers message boxes
// and prints a report after each repetition. Reports go to stdout, while progress and errors go to
// stderr, so the output can be piped. The model, settings and grid are shared by reference between
// the run and the view.
const char* const kAcquireHelp =
    "usage: pulsemeter-cli acquire --host ADDR [--repeat N] [--no-new] [--reject]\n"
    "                              [--acquire-timeout S] [--detail PATH] [--waves]\n"
    "                              [--results PATH] [analysis options] [--json]\n"
    "\n"
    "Runs the program's \"Input from DSO\" against the oscilloscope at ADDR (TCP port 5198),\n"
    "for example dso-sim: one acquisition, or with --repeat a series of N (1..16000).\n"
    "  --host ADDR      the instrument's address\n"
    "  --repeat N       a series of N acquisitions (\"Repeat\"); without --no-new each one starts\n"
    "                   a new single acquisition on the instrument\n"
    "  --no-new         no new acquisition: the instrument's current record is transferred (a\n"
    "                   series then runs once)\n"
    "  --acquire-timeout S\n"
    "                   the longest wait for a new acquisition to complete, in seconds (60);\n"
    "                   then \"DSO did not complete the acquisition in S s.\" and exit status 1\n"
    "  --reject         read the reject range from the instrument's zoom window and cursors\n"
    "                   after every transfer (the operator's question is answered with OK)\n"
    "  --detail PATH    save the detail data: PATH for one acquisition, NAME_1.csv, NAME_2.csv\n"
    "                   ... beside it for a series; wave files are named NAME_Wave...\n"
    "  --waves          append the waves of every acquisition to a sample table\n"
    "                   (NAME_Wave.csv, or NAME_Wave_N.csv in a series)\n"
    "  --results PATH   the test-results file (default: OutputData/ResultData.csv in the data\n"
    "                   folder)\n"
    "  --json           one JSON object per acquisition and line, as analyse prints (see\n"
    "                   'pulsemeter-cli analyse --help'), with \"host\" in place of \"file\"\n"
    "                   and \"repeat\", the acquisition's number in the series\n"
    "Every results line takes the next sample index (--index N is the first one's).\n"
    "Progress and the instrument's messages go to stderr. SIGINT or SIGTERM ends the command\n"
    "after its current step (a wait for a new acquisition at once), with the results written so\n"
    "far intact and \"GTL\" sent; a second one ends it at once.\n"
    "Exit status: 0 every acquisition transferred, analysed and stored; 1 the instrument failed\n"
    "(no connection, no answer in time, a lost connection, a bad reply or block, no completed\n"
    "acquisition in time) or a file could not be written (stderr says why); 2 bad usage;\n"
    "130 after SIGINT, 143 after SIGTERM.\n"
    "\n";

namespace {

// The help text states this value as 60, so the two have to change together.
constexpr double kDefaultAcquireTimeoutS = 60;

// The CLI's operator: progress on stderr, scripted answers to the message boxes.
class CliOperator : public link::AcquisitionView {
 public:
  // Stores references, the host text included, so everything passed in must outlive the view;
  // runAcquire declares those objects before it.
  CliOperator(const core::Model& m, const core::Settings& s, const results::Grid& grid,
              const std::string& host, bool json)
      : m_(m), s_(s), grid_(grid), host_(host), json_(json) {}

  void status(const std::string& t) override {
    if (!t.empty()) std::cerr << t << "\n";
  }
  void status2(const std::string& t) override {
    if (!t.empty()) std::cerr << t << "\n";
  }
  void gateMessage() override {
    std::cerr << core::kGateMessageTitle << ": " << core::kGateMessage << "\n";
  }
  link::MessageAnswer message(const std::string& text, link::MessageButtons buttons,
                                 const std::string& title) override {
    std::cerr << title << ": " << text << "\n";
    // The reject-range question is answered with OK; a failed connection ends the command.
    if (buttons == link::MessageButtons::OKCancel && text == link::kRejectQuestion)
      return link::MessageAnswer::OK;
    // Boxes that offer a choice are declined, apart from the reject-range question above, so a
    // retry offer cannot keep an unattended command running.
    return buttons == link::MessageButtons::OK ? link::MessageAnswer::OK
                                                  : link::MessageAnswer::Cancel;
  }
  // The per-cycle CSV file that every repetition appends to, when asked for.
  results::CycleCsvFile* cycles = nullptr;

  // Called with the number of the repetition just finished, while the model still holds its data.
  // Appends the cycles first, then prints the note on stderr and the report on stdout.
  void repetitionDone(int32_t repeat) override {
    if (cycles) {
      // The log and the source are local, so they carry nothing over from one repetition to the
      // next; only the cycles file collects across the series.
      results::RepetitionLog noSeries;
      results::ModelCycleSource source(m_, noSeries);
      source.analysed(s_);
      cycles->append(source);
    }
    if (const std::string note = results::noMeasurementNote(m_, s_, true); !note.empty())
      std::cerr << note << "\n";
    // The report identifies its data by host and repetition number, so the file name is left
    // empty.
    static const std::string noFile;
    const Report rep{noFile, m_, s_, grid_, false, host_, repeat};
    if (json_) {
      std::cout << reportJson(rep) << "\n";
    } else {
      std::cout << "Acquisition " << repeat << ": " << reportTable(rep) << "\n";
    }
    // Output to a pipe or file is buffered, so without this a reading program would not see each
    // acquisition as it completes.
    std::cout.flush();
  }

 private:
  const core::Model& m_;
  const core::Settings& s_;
  const results::Grid& grid_;
  const std::string& host_;
  bool json_;
};

// Resolves a path against the current directory: from /home/u, "out/../r.csv" becomes
// "/home/u/r.csv". The clean-up works on the text alone, so the file need not exist. If the
// current directory cannot be determined, the path is returned unchanged.
std::string absolutePath(const std::string& p) {
  std::error_code ec;
  const auto a = std::filesystem::absolute(p, ec);
  return ec ? p : a.lexically_normal().string();
}

}  // namespace

// Bad usage leaves as a UsageError, thrown before the data folder, the recorder or the link is
// touched, so the caller has to catch it. Otherwise the result is the process exit status.
int runAcquire(const std::vector<std::string>& args) {
  AnalysisOptions o;
  link::AcquisitionSettings acq;
  // Emptied so that the check after the loop can tell that --host was not given.
  acq.IPAdressText.clear();
  acq.TotalRepeats = "1";
  acq.acquireTimeoutS = kDefaultAcquireTimeoutS;
  std::string detailPath;
#ifdef PM_HAVE_RECORDS
  RecordOptions ro;
#endif
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the current one and moves i onto it, so the loop's own step then
    // passes over it: at i = 2, "--repeat 5" reads args[3] and the loop goes on at 4. The next
    // argument is taken as it is, even if it looks like an option.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    // Acts as soon as it is reached, so options after it are not checked.
    if (a == "--help" || a == "-h") {
      std::cout << kAcquireHelp << kAnalysisOptionsHelp;
#ifdef PM_HAVE_RECORDS
      std::cout << "\n" << kRecordOptionsHelp;
#endif
      return 0;
    }
    if (a == "--host") {
      acq.IPAdressText = value();
    } else if (a == "--repeat") {
      const std::string n = value();
      const auto v = core::readStrict(n);
      // The round trip through an integer drops any fraction: 2.5 comes back as 2, differs and is
      // refused. The text itself is passed on, because TotalRepeats is a string.
      if (!v || *v != static_cast<double>(static_cast<int64_t>(*v)))
        throw UsageError{"--repeat needs a whole number, not \"" + n + "\""};
      acq.RepeatCheck = true;
      acq.TotalRepeats = n;
    } else if (a == "--no-new") {
      acq.DaqCheck = false;
    } else if (a == "--acquire-timeout") {
      const std::string t = value();
      const auto v = core::readStrict(t);
      // The finite test is needed as well, because infinity would pass the comparison with 0 and
      // NaN would not be caught by it.
      if (!v || !std::isfinite(*v) || *v <= 0)
        throw UsageError{"--acquire-timeout needs a number of seconds above 0, not \"" + t + "\""};
      acq.acquireTimeoutS = *v;
    } else if (a == "--reject") {
      o.settings.OmitRangeEffect = true;
    } else if (a == "--detail") {
      detailPath = value();
      if (detailPath.empty()) throw UsageError{"--detail needs a file path"};
    } else if (a == "--waves") {
      acq.WDSaveCheck = true;
#ifdef PM_HAVE_RECORDS
    } else if (parseRecordOption(args, i, ro)) {
#endif
    } else if (!parseAnalysisOption(args, i, o)) {
      // Reached only when neither the options above nor the shared option parsers recognise the
      // argument.
      throw UsageError{"unknown option " + a};
    }
  }
  if (acq.IPAdressText.empty()) throw UsageError{"acquire needs --host ADDR"};
  setupLogging(o.verbose);

  // Paths given by the user are taken from the folder the command started in; the data folder
  // becomes the current directory after that.
  if (!o.resultsPath.empty()) o.resultsPath = absolutePath(o.resultsPath);
  if (!o.encoderPath.empty()) o.encoderPath = absolutePath(o.encoderPath);
  if (!detailPath.empty()) detailPath = absolutePath(detailPath);
  if (!o.cyclesPath.empty()) o.cyclesPath = absolutePath(o.cyclesPath);
#ifdef PM_HAVE_RECORDS
  if (!ro.file.empty()) ro.file = absolutePath(ro.file);
#endif

  // QCoreApplication keeps references to argc and argv, which must stay valid as long as it
  // exists. Only the program name is passed, so Qt does not interpret the command's own options.
  static int argc = 1;
  static char name[] = "pulsemeter-cli";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  core::Model model;
  core::Settings& s = o.settings;
  shell::MainState state;
  std::string folderError;
  state.DataFolder = shell::PrepareDataFolder(shell::defaultDataFolder(), folderError);
  // Reported but not fatal: the run goes on with the folder that was returned.
  if (!folderError.empty()) std::cerr << "pulsemeter-cli: acquire: " << folderError << "\n";
  shell::SetDetailDataDefaults(state, s);
#ifdef PM_HAVE_RECORDS
  std::string recordError;
  const std::unique_ptr<CliRecorder> recorder = CliRecorder::open(ro, state.DataFolder, &recordError);
  // No recorder is fine when recording was switched off; otherwise the command ends here, before
  // the instrument is contacted.
  if (!recorder && !ro.off) {
    std::cerr << "pulsemeter-cli: acquire: " << shell::recordFailedText(recordError) << "\n";
    return 1;
  }
  if (recorder) state.recorder = recorder->recorder();
#endif
  if (!detailPath.empty()) {
    // As "Select Data File Path" does with the chosen file.
    shell::SplitPath(detailPath, state.DetailDataFolder, state.DetailDataFile);
    const std::string& file = state.DetailDataFile;
    // Takes the last four characters as the extension: "run.csv" gives the name "run" and, below,
    // the wave name "run_Wave".
    state.DetailDataName = file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
    state.WaveDataName = state.DetailDataName + "_Wave";
    acq.DDSaveCheck = true;
  }

  results::GridBases bases;
  const auto resultGrid = results::makeResultGrid();
  const auto logGrid = results::makeLogGrid();
  const auto detailGrid = results::makeDetailGrid();
  results::LayoutResultGrid(*resultGrid, bases, s);
  results::LayoutLogGrid(*logGrid, bases, 1, true);
  results::LayoutDetailGrid(*detailGrid, bases, 0, true);

  CliOperator view(model, s, *resultGrid, acq.IPAdressText, o.json);
  results::CycleCsvFile cycles;
  if (!o.cyclesPath.empty()) {
    // Opened before the run, so a failure here ends the command without starting an acquisition.
    if (!cycles.open(o.cyclesPath)) {
      std::cerr << "pulsemeter-cli: acquire: " << cycles.error() << "\n";
      return 1;
    }
    view.cycles = &cycles;
  }
  link::DsoLink link;
  link::DsoContext ctx(link, model, s, acq, state, view);
  link::Acquisition run(ctx, {*resultGrid, *logGrid, *detailGrid, bases}, o.resultsPath,
                        o.encoderPath);
  // Declared after run, whose reference the callback holds, and therefore destroyed before it. It
  // must exist before the start below, so that a signal during the series reaches Stop_Click.
  const StopSignals stopSignals([&run] { run.Stop_Click(); });
  // The series is over when this returns, whether completed, stopped or failed; lastRun then tells
  // which.
  run.WFStartCommand_Click();
  link.close();
#ifdef PM_HAVE_RECORDS
  // Placed before the status is worked out, so the recorder is finished on every way out below.
  if (recorder) recorder->finish();
#endif

  const link::RunOutcome& r = run.lastRun();
  // A signal takes precedence over the run's own failure. The status follows the shell convention:
  // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
  if (const int signo = stopSignals.received()) {
    std::cerr << "pulsemeter-cli: acquire: stopped by " << (signo == SIGINT ? "SIGINT" : "SIGTERM")
              << " after " << r.analysed << " acquisition" << (r.analysed == 1 ? "" : "s") << "\n";
    return 128 + signo;
  }
  int status = 0;
  // A failed run and file errors do not exclude each other, so all of them are printed and any one
  // sets the status to 1.
  if (!r.failure.empty()) {
    std::cerr << "pulsemeter-cli: acquire: " << r.failure << "\n";
    status = 1;
  }
  for (const std::string& e : r.fileErrors) {
    std::cerr << "pulsemeter-cli: acquire: " << e << "\n";
    status = 1;
  }
  // The cycles of the repetitions that were analysed are kept, also when the run broke off.
  // Without a single analysis an older file stays as it is.
  if (!o.cyclesPath.empty() && cycles.analyses() > 0 && !cycles.commit()) {
    std::cerr << "pulsemeter-cli: acquire: " << cycles.error() << "\n";
    status = 1;
  }
  return status;
}

}  // namespace pm::cli
