// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/acquisition.h"

#include <QUuid>

#include <array>
#include <chrono>

#include "core/atomic_file.h"
#include "core/cycle_scan.h"
#include "core/drivers.h"
#include "core/log.h"
#include "core/number_text.h"
#include "results/log_detail.h"
#include "results/result_display.h"
#include "results/test_results.h"
#include "shell/data_folder.h"
#include "shell/helpers.h"
#include "shell/input_from_file.h"
#include "shell/results_line.h"
#include "link/dso_reject_read.h"
#include "sources/dso_reply.h"
#include "sources/dso_setup.h"
#include "link/dso_wave_trans.h"
#include "sources/wave_file.h"

namespace pm::link {
using namespace pm::sources;  // the pure protocol half: replies, blocks, decoding
namespace {

// Takes a callable that builds the text, so a call site hands over the work of joining strings
// instead of a finished string.
template <class Make>
void logStep(Make&& make) {
  core::log(core::LogTopic::Acquisition, make);
}

// AnalysisCommon's hand-over: the repaint refreshes the result grid before the view redraws.
struct AnalysisSink : core::AnalysisOutput {
  AcquisitionView& view;
  results::Grid& grid;
  const core::Model& model;
  const core::Settings& settings;
  AnalysisSink(AcquisitionView& v, results::Grid& g, const core::Model& m,
               const core::Settings& s)
      : view(v), grid(g), model(m), settings(s) {}
  void status(const std::string& t) override {
    last = t;
    view.status(t);
  }
  // The latest status text. When the analysis does not run, analyse() copies it into
  // analysisStatus_, and results() makes it part of the run's failure text.
  std::string last;
  void gateMessage() override { view.gateMessage(); }
  void resetSearchBars() override { view.resetSearchBars(); }
  void repaint() override {
    results::Disp_Result(grid, model, settings);
    view.repaint();
  }
};

}  // namespace

Acquisition::Acquisition(DsoContext& c, AcquisitionGrids grids, std::string resultsPath,
                         std::string encoderPath)
    : c_(c), g_(grids), resultsPath_(std::move(resultsPath)), encoderPath_(std::move(encoderPath)) {}

// Worked out at each call rather than in the constructor, so without an explicit path the file
// follows a DataFolder that changes between runs.
std::string Acquisition::resultsPath() const {
  return resultsPath_.empty() ? shell::resultsFilePath(c_.state.DataFolder) : resultsPath_;
}

std::string Acquisition::encoderPath() const {
  return encoderPath_.empty() ? shell::encoderFilePath(c_.state.DataFolder) : encoderPath_;
}

// The texts the analysis reads strictly are checked before anything is sent, so that a run
// never loads a wave set it cannot analyse.
bool Acquisition::analysisTextsValid() {
  // The checks form an else-if chain: the first text that cannot be read sets the caption and the
  // rest are not tried. A null caption at the end means that all three passed.
  const core::Settings& s = c_.settings;
  const char* caption = nullptr;
  if (!core::maxCyclesFromText(s.MaxCycles))
    caption = core::kCaptionMaxPeriods.data();
  else if (!core::readStrict(s.LimitPoints))
    caption = core::kCaptionMargin.data();
  else if (!core::readStrict(s.PLevel))
    caption = core::kCaptionLevel.data();
  if (!caption) return true;
  outcome_.failure = core::notANumberMessage(caption);
  c_.view.status(outcome_.failure);
  return false;
}

// Sample name, index and signal names go into the files unquoted.
bool Acquisition::namesValid() {
  const auto refused = shell::fileBreakingName(c_.settings);
  if (!refused) return true;
  outcome_.failure = *refused;
  c_.view.status(outcome_.failure);
  return false;
}

std::string acquisitionTimeoutMessage(double seconds) {
  return "DSO did not complete the acquisition in " + core::generalText(seconds) + " s.";
}

int Acquisition::AcquireSingle() {
  // Forgets an earlier Stop, so that the flag tested in the loop stands for a press during this
  // wait.
  StopRequested = false;
  std::string reply;
  // The reply to this first TESR? is not examined; completion is judged from replies read after
  // WSGL has been sent. The chain ends at the first command that fails, and the result then tells
  // an interrupted link (-1) from a failed one (-2).
  if (!send(c_, "*ESE 255") || !query(c_, "TESR?", kIdentityReplyMax, reply) ||
      !send(c_, "WSGL"))
    return c_.link.interrupted() ? -1 : -2;
  using Clock = std::chrono::steady_clock;
  // A steady clock, so setting the system time during the wait neither shortens nor extends the
  // limit.
  const Clock::time_point start = Clock::now();
  const double limit = c_.acq.acquireTimeoutS;
  int64_t shown = 0;
  while (true) {
    c_.view.letEventsRun();
    // Tested straight after the events have run, because handling them is what lets a press of
    // Stop reach the flag.
    if (StopRequested) return -1;
    if (!query(c_, "TESR?", kIdentityReplyMax, reply)) return c_.link.interrupted() ? -1 : -2;
    // Comes before the time limit: an acquisition found complete in the same pass in which the
    // limit is reached still counts as complete.
    if (acquisitionComplete(reply)) return 0;
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    if (limit > 0 && waited >= limit) {
      // Puts the timeout text into c_.failure, from where endRun() takes it as the reason the run
      // ended. The link stays open.
      commandFailed(c_, acquisitionTimeoutMessage(limit));
      return -3;
    }
    // Reports a whole second once, although the loop polls many times within it. With shown = 1, a
    // wait of 1.98 s truncates to 1 and is passed over, while 2.01 s gives 2 and is reported.
    // After a slow reply seconds can be skipped: from 1.9 s to 4.2 s the view hears 4 next.
    if (static_cast<int64_t>(waited) > shown) {
      shown = static_cast<int64_t>(waited);
      c_.view.acquisitionWaiting(static_cast<int>(std::min<int64_t>(shown, INT32_MAX)));
    }
    DsoLink::pause(kStatusPollMs);  // Stop can be pressed meanwhile
  }
}

void Acquisition::Abort() {
  StopRequested = true;
  // The interrupt is raised just while a command is running, because that command's closing steps
  // lift it again with resume(). Raised at another time, it would still be set when the next
  // command starts.
  if (running_) c_.link.interrupt();
}

bool Acquisition::stopDisplay() {
  // A model that needs no display stop returns true here without anything being sent.
  return !needsDisplayStop(c_.identity.model) || send(c_, "STOP;ROLL OFF;DISP OFF");
}

Acquisition::Acquired Acquisition::newAcquisition() {
  // Without "New Acquisition" the record already in the instrument is used, which counts as
  // acquired.
  if (!c_.acq.DaqCheck) return Acquired::Yes;
  c_.view.status(kAcquiring);
  logStep([] { return std::string("new single acquisition"); });
  const int r = AcquireSingle();
  logStep([&] {
    return r == 0 ? "acquisition complete" : r == -1 ? "stopped" : r == -3 ? "timed out" : "failed";
  });
  switch (r) {
    case 0: return Acquired::Yes;
    case -1:
      c_.view.status(kAcquisitionAborted);
      return Acquired::Stopped;
    // Covers both the failed link (-2) and the time limit (-3). In both cases c_.failure already
    // holds the reason, which the caller passes on through endRun().
    default: return Acquired::Failed;
  }
}

// Stop during the wait: the instrument's record is not the one asked for, so nothing of it is
// transferred or stored.
bool Acquisition::stopped() {
  outcome_.stopped = true;
  c_.view.status(kStoppedInWait);
  return false;
}

bool Acquisition::transfer() {
  if (WaveTransFromDso(c_) != 0) {
    logStep([&] { return "transfer failed: " + c_.failure; });
    return false;
  }
  core::Model& m = c_.model;
  logStep([&] { return "transferred " + std::to_string(m.setup.Points) + " points a channel"; });
  // InputKind and WavesLoaded must be set before analyse(), which hands both to the analysis as
  // its context.
  c_.state.InputKind = "DSO";
  c_.state.WavesLoaded = true;
  // The new waves are drawn as the whole record, from 0 to Points, so the expanded state of the
  // previous view must not survive.
  m.setup.ExpandedView = false;
  c_.view.drawWaves(0, m.setup.Points, m.setup.TimePerDiv);
  return true;
}

bool Acquisition::analyse() {
  AnalysisSink sink(c_.view, g_.ResultGrid1, c_.model, c_.settings);
  const core::DriverContext ctx{c_.state.InputKind, c_.state.WavesLoaded};
  const bool ran =
      core::RunAnalysis(core::Driver::AnalysisCommon, c_.model, c_.settings, ctx, sink) ==
      core::DriverResult::Ran;
  if (!ran) analysisStatus_ = sink.last;
  logStep([&] { return ran ? std::string("analysed") : "not analysed: " + sink.last; });
  return ran;
}

void Acquisition::ReadRejectRange_Click() {
  // Marks the command as running so that Abort() can interrupt its waits on the instrument.
  running_ = true;
  if (ReadRejectRange(c_)) analyse();
  // The interrupt is lifted and the link closed, as in endLink() but without a "GTL". LinkOpen is
  // cleared so that the next command connects afresh.
  if (c_.link.interrupted()) {
    c_.link.resume();
    c_.link.close();
    c_.state.LinkOpen = false;
  }
  running_ = false;
}

// The reject range, the analysis, the log row and the detail grid of this repetition. The
// analysis runs once, after the reject range, whether or not the range was read. A link that
// fails during the reject range still leaves a complete wave set, which is analysed; the run
// then ends.
Acquisition::Analysed Acquisition::results() {
  ReadRejectRange(c_);
  // Both conditions are needed: a reject range that failed on a live link also leaves a failure
  // text, but the run may go on.
  const bool linkLost = !c_.failure.empty() && !c_.linkAlive();
  const std::string rejectFailure = c_.failure;
  if (!analyse()) {
    outcome_.failure = "The analysis did not run: " + analysisStatus_;
    return Analysed::No;
  }
  // Must follow analyse(): the row is copied from ResultGrid1, which the sink's repaint()
  // refreshes.
  results::CopyResultToLog(RepeatCount, g_.ResultGrid1, g_.LogGrid, c_.settings);
  const int32_t n = core::GetMaxPeriod(c_.model);
  results::DispDetailData(g_.DetailDataGrid, g_.bases, n, c_.model, c_.settings);
  // Counted before the link is looked at, since a repetition whose link failed late has still been
  // analysed.
  ++outcome_.analysed;
  if (!linkLost) return Analysed::Yes;
  outcome_.failure = rejectFailure;
  return Analysed::LinkLost;
}

bool Acquisition::endRun() {
  // Takes over the reason left by the command that failed, with the general link text when there
  // is none. The fixed false lets a caller record the failure and leave in one statement.
  outcome_.failure = c_.failure.empty() ? std::string(kLinkLost) : c_.failure;
  return false;
}

// Detail and wave files come first, and a failure there is noted while the saving goes on. A
// results line or a record that cannot be written returns false, which ends the run.
bool Acquisition::saveFiles(const std::string& detailPath, const std::string& wavePath) {
  const auto fileFailed = [&](const std::string& text, const std::string& path) {
    outcome_.fileErrors.push_back(text + " (" + path + ")");
    c_.view.status(text);
  };
  // The design's text, then the system's reason.
  const auto because = [](const char* text, const std::string& why) {
    return why.empty() ? std::string(text) : std::string(text) + " " + core::reasonSentence(why);
  };
  std::string why;
  if (c_.acq.DDSaveCheck && !results::SaveDetailData(detailPath, g_.DetailDataGrid, &why))
    fileFailed(because(results::kDetailSaveFailed, why), detailPath);
  if (c_.acq.WDSaveCheck) {
    const core::Model& m = c_.model;
    const float* waves[4] = {m.ChWave(0), m.ChWave(1), m.ChWave(2), m.ChWave(3)};
    std::array<bool, 4> off{};
    for (int ch = 0; ch < 4; ++ch) off[ch] = c_.settings.ch[ch].DispOff;
    // The same string served the detail file; without clearing it, that file's reason could appear
    // behind a wave file failure.
    why.clear();
    if (AppendWaveCsv(wavePath, waves, m.WavePoints, off, &why) != 0)
      fileFailed(because(kWaveSaveFailed, why), wavePath);
  }
  const std::string path = resultsPath();
  const results::SaveOutcome saved =
      shell::SaveResultsLine(path, c_.model, c_.settings, c_.state, shell::IndexUse::NewRecord);
  if (saved.ok) {
    c_.view.settingsRewritten();  // the index of the line just written
    c_.view.status(saved.status);
    // The encoder-data line of the same record, under the index the results line took.
    const std::string encoder = encoderPath();
    // An empty result means there is nothing to report. A failed encoder line is listed among the
    // file errors but does not end the run, because the results line is already written.
    if (const auto enc = shell::SaveEncoderLine(encoder, c_.model, c_.settings); enc && !enc->ok)
      fileFailed(enc->status, encoder);
    if (c_.state.recorder) {
      shell::RecordContext ctx;
      ctx.reason = shell::RecordReason::Acquisition;
      ctx.seriesId = seriesId_;
      ctx.repeat = RepeatCount;
      ctx.seriesTotal = seriesTotal_;
      ctx.inputKind = c_.state.InputKind;
      ctx.instrumentId = c_.identity.reply;
      ctx.instrumentAddress = c_.acq.IPAdressText;
      ctx.resultsPath = path;
      // The record names a detail or wave file only when its save option is on; otherwise the path
      // keeps its default.
      if (c_.acq.DDSaveCheck) ctx.detailPath = detailPath;
      if (c_.acq.WDSaveCheck) ctx.wavePath = wavePath;
      const std::string e = c_.state.recorder->record(c_.model, c_.settings, ctx);
      if (!e.empty()) {
        // As a results line that could not be written: said in a message box, and a series
        // does not run on with its records lost. The results line itself is written.
        const std::string failed = shell::recordFailedText(e);
        outcome_.fileErrors.push_back(failed);
        c_.view.status(failed);
        std::string text = failed;
        if (c_.acq.RepeatCheck) text += "\n" + std::string(kSeriesStopped);
        c_.view.message(text, MessageButtons::OK, kRecordTitle);
        outcome_.failure = failed;
        return false;
      }
    }
    return true;
  }
  fileFailed(saved.status, path);
  // The run must not go on while its results are lost. The status carries the reason.
  std::string text = saved.status + "\n" + path;
  if (c_.acq.RepeatCheck) text += "\n" + std::string(kSeriesStopped);
  c_.view.message(text, MessageButtons::OK, kResultsFileTitle);
  outcome_.failure = saved.status + " (" + path + ")";
  return false;
}

void Acquisition::runSingle() {
  c_.view.status2("");
  if (!stopDisplay()) return (void)endRun();
  switch (newAcquisition()) {
    case Acquired::Yes: break;
    case Acquired::Stopped: return (void)stopped();
    case Acquired::Failed: return (void)endRun();
  }
  c_.view.status(kTransferingSingle);
  // Set by hand because no loop counts here: the log row, the record and the view all read
  // RepeatCount.
  RepeatCount = 1;
  if (!transfer()) return (void)endRun();
  const Analysed done = results();
  // Without an analysis there are no results to store, so no file is written. results() has
  // already set the failure text.
  if (done == Analysed::No) return;
  const shell::MainState& st = c_.state;
  const bool saved = saveFiles(st.DetailDataFolder + "/" + st.DetailDataFile,
                               st.DetailDataFolder + "/" + st.WaveDataName + ".csv");
  c_.view.repetitionDone(RepeatCount);
  if (!saved) return;
  if (done == Analysed::LinkLost) return;
  c_.view.status(kCompletedTransfer);
  c_.view.letEventsRun();
}

void Acquisition::runSeries(int32_t total) {
  const shell::MainState& st = c_.state;
  // The member itself is the loop counter, since results(), saveFiles() and the view use it as the
  // current repetition. After an early end it keeps the number of the repetition reached; after a
  // full series of 3 it stands at 4.
  for (RepeatCount = 1; RepeatCount <= total; ++RepeatCount) {
    const std::string n = std::to_string(RepeatCount);
    c_.view.status2(kRepeatCount + n);
    logStep([&] { return "acquisition " + n + " of " + std::to_string(total); });
    if (!stopDisplay()) return (void)endRun();
    switch (newAcquisition()) {
      case Acquired::Yes: break;
      case Acquired::Stopped: return (void)stopped();
      case Acquired::Failed: return (void)endRun();
    }
    if (!transfer()) return (void)endRun();
    const Analysed done = results();
    if (done == Analysed::No) return;
    const bool saved =
        saveFiles(st.DetailDataFolder + "/" + st.DetailDataName + "_" + n + ".csv",
                  st.DetailDataFolder + "/" + st.WaveDataName + "_" + n + ".csv");
    c_.view.repetitionDone(RepeatCount);
    // Checked after saving, so a Stop pressed during the transfer or analysis still leaves this
    // repetition stored. Without "New Acquisition" the series ends after one pass, as another
    // would read the instrument's existing record again.
    if (!saved || done == Analysed::LinkLost || StopRequested || !c_.acq.DaqCheck) return;
  }
}

// The instrument goes back to its front panel, unless the link has gone. After an interrupted
// wait the replies still on their way would be taken for later ones: the link is closed.
void Acquisition::endLink() {
  // Read before resume(), which lifts the interrupt; the "GTL" below needs it lifted, while the
  // closing at the end still depends on whether it was set.
  const bool interrupted = c_.link.interrupted();
  c_.link.resume();
  // A failed "GTL" becomes the run's failure only when there is no earlier one, so the first cause
  // is kept.
  if (c_.linkAlive() && !send(c_, "GTL") && outcome_.failure.empty()) endRun();
  if (interrupted) {
    c_.link.close();
    c_.state.LinkOpen = false;
  }
}

void Acquisition::WFStartCommand_Click() {
  // Reset before the checks, so a refused start leaves a fresh outcome with started false and the
  // reason in failure.
  outcome_ = {};
  if (!analysisTextsValid() || !namesValid()) return;
  // Set before connecting, so that Abort() can also interrupt the attempt to open the link.
  running_ = true;
  const bool open = openLink(c_, LinkUse::Acquisition);
  if (!open) {
    running_ = false;
    outcome_.failure = c_.failure.empty() ? std::string(kNotConnected) : c_.failure;
    if (c_.link.interrupted()) endLink();
    return;
  }
  outcome_.started = true;
  c_.view.setStartEnabled(false);

  core::Settings& s = c_.settings;
  s.SmoothingNo = core::NormaliseCountText(s.SmoothingNo);
  c_.state.SmoothCount = core::smoothCountFromText(s.SmoothingNo);
  c_.acq.TotalRepeats = shell::ClampIntText(c_.acq.TotalRepeats, 1, 16000);
  // The number is read back from the limited text, so the count that runs and the text shown
  // agree; 1 stands in if it does not convert.
  const int32_t total = core::toInt32(core::readLenient(c_.acq.TotalRepeats)).value_or(1);
  c_.view.settingsRewritten();
  g_.LogGrid.clearTexts();
  results::LayoutLogGrid(g_.LogGrid, g_.bases, total, false);
  StopRequested = false;
  seriesId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  seriesTotal_ = c_.acq.RepeatCheck ? total : 1;

  // An old text left here would be reported by endRun() as this run's reason, and results() uses a
  // non-empty text as one sign of a lost link.
  c_.failure.clear();
  logStep([&] {
    return (c_.acq.RepeatCheck ? "series of " + std::to_string(total) : std::string("single")) +
           (c_.acq.DaqCheck ? ", new acquisitions" : ", the instrument's record") +
           (s.OmitRangeEffect ? ", reject range" : "");
  });
  if (c_.acq.RepeatCheck)
    runSeries(total);
  else
    runSingle();

  // Every early return of runSingle() and runSeries() arrives here, so the instrument is released
  // and the start button enabled again in this one place.
  endLink();
  running_ = false;
  logStep([&] {
    return "run ended: " + std::to_string(outcome_.analysed) + " analysed" +
           (outcome_.stopped ? std::string(", stopped") : std::string()) +
           (outcome_.failure.empty() ? std::string() : ", " + outcome_.failure);
  });
  c_.view.setStartEnabled(true);
}

}  // namespace pm::link
