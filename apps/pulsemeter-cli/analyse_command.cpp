// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse_command.h"

#include <iostream>
#include <memory>

#include "cli_options.h"
#include "json_writer.h"
#include "core/model.h"
#include "report.h"
#include "results/cycle_csv.h"
#include "results/cycle_values.h"
#include "results/grid.h"
#include "results/grid_layout.h"
#include "results/result_display.h"
#include "shell/input_from_file.h"
#include "shell/data_folder.h"
#include "shell/main_state.h"
#ifdef PM_HAVE_RECORDS
#include "record_options.h"
#endif

namespace pm::cli {

// Carries out the analyse subcommand without a window: it parses the arguments, sets up a model, a
// result grid and the optional outputs, then passes the files one by one through
// shell::InputFromFile and prints a table or a JSON line for each analysis. CliView stands in for
// the window, keeping the last status text and refilling the grid that the report is built from.
// Model, settings and state are shared by the files, so their order matters. Results go to stdout
// and diagnostics to stderr, which keeps the JSON lines readable by a program.
const char* const kAnalyseHelp =
    "usage: pulsemeter-cli analyse [options] FILE...\n"
    "\n"
    "Reads each wave file and analyses it exactly as the program's \"Input from File\" does with\n"
    "the same settings, then prints the results. Several files behave as successive file inputs\n"
    "on one model: the sample index advances by one before every file after the first.\n"
    "\n"
    "Output: a table per file, or with --json one JSON object per file and line (UTF-8; bytes\n"
    "of a name that are not UTF-8 become U+FFFD; numbers in the shortest form that reads back\n"
    "the same; null for a value that is not a finite number). Fields:\n"
    "  schema        1, the form of these lines: raised when a field changes its meaning or\n"
    "                goes away, not when one is added\n"
    "  program       \"pulsemeter\" and the version; time: when the line was written, ISO 8601\n"
    "                with the offset from UTC (2026-12-18T10:00:00+09:00)\n"
    "  file          the wave file (acquire: \"host\", the instrument's address, and \"repeat\")\n"
    "  warnings      (a file) what its reader read leniently, one text each: \"12 values on\n"
    "                lines 40–52 are not numbers (read as 0 V)\", \"3 values on line 9 have\n"
    "                text after their number (the number is read)\", \"the file ends after\n"
    "                9995 of 10000 data rows\"; [] for none (also on stderr)\n"
    "  sample, index the sample name and index texts of the results line\n"
    "  points, ana_start, ana_end   samples per channel, the analysed window\n"
    "  channels      four objects: channel (1..4), type, analysed, kind (result row 0..6, null\n"
    "                for Gate), min, max, mean, sigma, count, unit (of mean and sigma: s, %, V,\n"
    "                Hz), min_max_unit (% for P.W.(%), else as unit), top, base, center (the\n"
    "                levels, V), grid (the Min, Max, Mean, sigma and Total Counts cells: \"—\"\n"
    "                for a channel without a measurement), note (why it has none: \"channel 3\n"
    "                is OFF\", \"... display off\", \"... was not transferred\", \"...: no cycle\n"
    "                found\"; else null)\n"
    "  results_line  the line appended to the test-results file\n"
    "  encoder       (left out when A or B is not set, --encoder off) the encoder measures:\n"
    "                a, b, z (channels), phase_deg: S, edge_separation_s: S,\n"
    "                edge_separation_min_pct, state_width_pct: {\"00\", \"01\", \"11\", \"10\": S},\n"
    "                direction (\"A leads\", \"B leads\", \"reverses\"), reversals, index: {count,\n"
    "                width_s: S, width_deg: S, pulses_per_index: S, state (\"00\" .. \"10\",\n"
    "                \"mixed\")} or null without Z, illegal_transitions, ppr_errors, verdicts:\n"
    "                {phase, state_width, ppr: \"Go\", \"NG\" or null}; S is {min, max, mean,\n"
    "                sigma, count}; seconds, degrees, percent; null where not measured\n"
    "  A file that cannot be read gives {schema, program, time, file, error}.\n"
    "Exit status: 0 every file read and analysed, 1 a file could not be read or analysed or its\n"
    "results not saved (stderr says why; the other files are still processed), 2 bad usage.\n"
    "\n";

namespace {

// The CLI's window: status texts go to stderr when asked, the repaint refreshes the grid.
struct CliView : shell::FileInputView {
  // The view owns none of these three; they must outlive it, as they do in runAnalyse.
  core::Model& m;
  core::Settings& s;
  results::Grid& grid;
  bool verbose;
  CliView(core::Model& model, core::Settings& settings, results::Grid& g, bool v)
      : m(model), s(settings), grid(g), verbose(v) {}
  // Kept even when not verbose, because runAnalyse prints it as the reason when a file was read
  // but not analysed.
  std::string lastStatus;
  void status(const std::string& t) override {
    lastStatus = t;
    if (verbose) std::cerr << t << "\n";
  }
  void repaint() override { results::Disp_Result(grid, m, s); }
};

}  // namespace

// Returns 0 or 1 and throws UsageError for bad arguments, so the caller must catch it. Arguments
// are parsed completely before an output is opened or a file is read.
int runAnalyse(const std::vector<std::string>& args) {
  AnalysisOptions o;
  std::vector<std::string> files;
#ifdef PM_HAVE_RECORDS
  RecordOptions ro;
#endif
  for (size_t i = 0; i < args.size(); ++i) {
    // Takes effect where the loop meets it: an unknown option before it throws first, and after
    // "--" it is a file name.
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kAnalyseHelp << kAnalysisOptionsHelp;
#ifdef PM_HAVE_RECORDS
      std::cout << "\n" << kRecordOptionsHelp;
#endif
      return 0;
    }
    if (parseAnalysisOption(args, i, o)) continue;
#ifdef PM_HAVE_RECORDS
    if (parseRecordOption(args, i, ro)) continue;
#endif
    // The size test lets a lone "-" through as a file name; "--" is left for the next test.
    if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "--")
      throw UsageError{"unknown option " + args[i]};
    if (args[i] == "--") {
      // After "--" nothing is read as an option, so "-- -a.csv b.csv" gives the two files -a.csv
      // and b.csv.
      files.insert(files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    files.push_back(args[i]);
  }
  if (files.empty()) throw UsageError{"analyse needs at least one wave file"};
  setupLogging(o.verbose);

  // The model outlives the call: its tables go back to the system with the process, in one
  // teardown of the address space, instead of one unmapping at a time while the pool's threads
  // live (each of which interrupts every core the process has run on). A second call in one
  // process ends the first one's model and starts from a fresh one, as the first did.
  static core::Model* kept = nullptr;
  // On the first call this deletes a null pointer, which does nothing. On a later one, references
  // to the earlier model end here, and two calls must not overlap because they share kept.
  delete kept;
  kept = new core::Model;
  core::Model& model = *kept;
  core::Settings& s = o.settings;
  // Declared outside the file loop, like the model, so that each file continues from what the one
  // before it left.
  shell::MainState state;
  results::GridBases bases;
  std::unique_ptr<results::Grid> gridPtr = results::makeResultGrid();
  results::Grid& grid = *gridPtr;
  results::LayoutResultGrid(grid, bases, s);
  CliView view(model, s, grid, o.verbose);
  results::CycleCsvFile cycles;
  results::RepetitionLog noSeries;
  results::ModelCycleSource cycleSource(model, noSeries);
  // Opened before the first file is read, so a path that cannot be used ends the command before
  // any analysis.
  if (!o.cyclesPath.empty() && !cycles.open(o.cyclesPath)) {
    std::cerr << "pulsemeter-cli: " << cycles.error() << "\n";
    return 1;
  }

  // Goes from 0 to 1 and never back: if the second of three files is unreadable, the other two are
  // still reported and the exit status is 1.
  int status = 0;
#ifdef PM_HAVE_RECORDS
  // Records go with test-results lines: without --results there is nothing to record.
  std::unique_ptr<CliRecorder> recorder;
  if (!o.resultsPath.empty() && !ro.off) {
    std::string error;
    recorder = CliRecorder::open(ro, shell::defaultDataFolder(), &error);
    if (!recorder) {
      std::cerr << "pulsemeter-cli: " << shell::recordFailedText(error) << "\n";
      return 1;
    }
    // InputFromFile gets the recorder through state; the object itself stays owned by the local
    // pointer, which must live through the loop.
    state.recorder = recorder->recorder();
  }
#endif
  for (const std::string& file : files) {
    // One call reads, analyses and saves. The checks below follow that order: without a reading or
    // an analysis the file is skipped, while a failed save still leaves results to print.
    const shell::FileInputResult r =
        shell::InputFromFile(model, s, state, file, o.resultsPath, view, o.encoderPath);
    if (!r.readError.empty()) {
      std::cerr << file << ": " << r.readError << "\n";
      // The error object takes the place of the report on stdout; the message on stderr appears in
      // both output forms.
      if (o.json) {
        JsonWriter j = beginJsonLine();
        j.key("file").value(file).key("error").value(r.readError).endObject();
        std::cout << j.str() << "\n";
      }
      status = 1;
      continue;
    }
    // A lenient read is never silent: each warning on stderr, and in the JSON line.
    for (const std::string& w : r.warnings) std::cerr << file << ": warning: " << w << "\n";
    if (!r.loaded) {
      std::cerr << file << ": not analysed: " << view.lastStatus << "\n";
      status = 1;
      continue;
    }
    // No continue here or in the two checks below: the analysis is valid although it was not
    // stored, so its report is printed and only the exit status changes. Without a results path,
    // r.saved is not looked at.
    if (!o.resultsPath.empty() && !r.saved) {
      std::cerr << file << ": " << r.saveStatus << " (" << o.resultsPath << ")\n";
      status = 1;
    }
    if (r.encoderFailed) {
      std::cerr << file << ": " << r.encoderSaveStatus << " (" << o.encoderPath << ")\n";
      status = 1;
    }
    if (!r.recordError.empty()) {
      std::cerr << file << ": " << shell::recordFailedText(r.recordError) << "\n";
      status = 1;
    }
    // Reads the grid as the view's repaint left it, so the report has to be made before the next
    // file goes through.
    Report rep{file, model, s, grid, true};
    rep.warnings = r.warnings;
    std::cout << (o.json ? reportJson(rep) + "\n" : reportTable(rep) + "\n");
    if (!o.cyclesPath.empty()) {
      // The source is brought up to this analysis before append reads from it. This happens within
      // the same round because the next file uses the same model. Files skipped above add nothing,
      // but one whose results could not be saved still adds its cycles.
      cycleSource.analysed(s);
      cycles.append(cycleSource);
    }
  }
  // Without a single analysis an older file stays as it is.
  if (!o.cyclesPath.empty() && cycles.analyses() > 0 && !cycles.commit()) {
    std::cerr << "pulsemeter-cli: " << cycles.error() << "\n";
    status = 1;
  }
#ifdef PM_HAVE_RECORDS
  // Reached even when some files failed; recorder is null when recording was not asked for or was
  // turned off.
  if (recorder) recorder->finish();
#endif
  return status;
}

}  // namespace pm::cli
