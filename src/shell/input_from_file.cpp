// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/input_from_file.h"

#include "core/number_text.h"
#include "results/encoder_file.h"
#include "shell/results_line.h"
#include "sources/wave_trans_file.h"

namespace pm::shell {

// Takes a chosen wave file through reading, drawing, analysis and saving. InputFromFile prepares
// the state and has the model filled, then gives RunAnalysis a local output object, Tail, which
// passes display calls on to the view and does the saving when saveTestResults is called. There
// the results line comes first, and both the encoder line and the record depend on its outcome.
// What happened is gathered in one FileInputResult, which Tail fills by reference.
std::optional<results::SaveOutcome> SaveEncoderLine(const std::string& encoderPath,
                                                    const core::Model& m,
                                                    const core::Settings& s) {
  if (encoderPath.empty() || !m.Encoder.measured) return std::nullopt;
  return results::SaveEncoderData(encoderPath, m.Encoder, s);
}

// "file is short" and "2 values are bad" give "File is short; 2 values are bad."; the early return
// for an empty list avoids a lone full stop.
std::string warningsText(const std::vector<std::string>& warnings) {
  std::string t;
  for (const std::string& w : warnings) {
    if (!t.empty()) t += "; ";
    t += w;
  }
  if (t.empty()) return t;
  if (t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t + ".";
}

FileInputResult InputFromFile(core::Model& m, core::Settings& s, MainState& state,
                              const std::string& path, const std::string& resultsPath,
                              FileInputView& view, const std::string& encoderPath) {
  FileInputResult result;
  // The text is normalised before the count is read, so that the count follows the form kept in
  // the settings.
  s.SmoothingNo = core::NormaliseCountText(s.SmoothingNo);
  state.SmoothCount = core::smoothCountFromText(s.SmoothingNo);
  m.setup.SmoothCount = state.SmoothCount;
  state.InputKind = "FILE";
  state.InputFileName = path;

  const sources::FileTransResult trans = sources::WaveTransFromFile(m, path);
  view.status(trans.statusText);
  // A failed read leaves before drawing and analysis, and WavesLoaded keeps the value it had.
  if (trans.status != 0) {
    result.readError = trans.statusText;
    return result;
  }
  result.warnings = trans.warnings;
  m.setup.SmoothCount = state.SmoothCount;  // the setup record keeps the box's count
  state.WavesLoaded = true;
  view.drawWaves();

  // The test-results line is appended at the end of the driver run, with its own status; it
  // uses up the next sample index (also when no file was asked for: the line is reported).
  struct Tail : core::AnalysisOutput {
    // These are references, so whatever they name must outlive the driver run; tail lives no
    // longer than this call.
    FileInputView& v;
    const core::Model& model;
    core::Settings& settings;
    MainState& state;
    const std::string& file;
    const std::string& encoderFile;
    FileInputResult& r;
    std::string last;  // the last status text shown
    Tail(FileInputView& view_, const core::Model& m_, core::Settings& s_, MainState& st_,
         const std::string& f, const std::string& e, FileInputResult& res)
        : v(view_), model(m_), settings(s_), state(st_), file(f), encoderFile(e), r(res) {}
    void status(const std::string& t) override {
      // Remembered so that the warnings can be joined to it after the run.
      last = t;
      v.status(t);
    }
    void gateMessage() override { v.gateMessage(); }
    void resetSearchBars() override { v.resetSearchBars(); }
    void repaint() override { v.repaint(); }
    void saveTestResults() override {
      const results::SaveOutcome o =
          SaveResultsLine(file, model, settings, state, IndexUse::NewRecord);
      // With a file, success and failure are both shown; without one, a success is not shown here
      // and saved stays false.
      if (!file.empty()) {
        r.saved = o.ok;
        r.saveStatus = o.status;
        status(o.status);
      } else if (!o.ok) {
        status(o.status);
      }
      // The encoder-data line of the same record, under the index the results line took.
      if (!o.ok) return;
      if (const auto enc = SaveEncoderLine(encoderFile, model, settings)) {
        r.encoderFailed = !enc->ok;
        r.encoderSaveStatus = enc->status;
        // A good encoder line stays quiet when a results file was asked for, so that file's status
        // remains on show.
        if (!enc->ok || file.empty()) status(enc->status);
      }
      // A record goes with every results line written.
      if (!r.saved || !state.recorder) return;
      // Without a results file saved is false, so nothing is recorded.
      RecordContext ctx;
      ctx.reason = RecordReason::FileInput;
      ctx.inputKind = state.InputKind;
      ctx.sourcePath = state.InputFileName;
      ctx.resultsPath = file;
      // An empty answer means success. A failure leaves saved true, since the results line is
      // already written.
      r.recordError = state.recorder->record(model, settings, ctx);
      if (!r.recordError.empty()) status(recordFailedText(r.recordError));
    }
  } tail(view, m, s, state, resultsPath, encoderPath, result);
  // The read's status went straight to view, past tail, so it is set here; the warnings then have
  // a text to follow even if the run shows none.
  tail.last = trans.statusText;

  core::DriverContext ctx{state.InputKind, state.WavesLoaded};
  const core::DriverResult ran = core::RunAnalysis(core::Driver::FileAnalysis, m, s, ctx, tail);
  result.loaded = ran == core::DriverResult::Ran;
  // Shown after the run, so that no status text of the analysis or the saving comes after the
  // warnings.
  if (!result.warnings.empty()) {
    const std::string w = warningsText(result.warnings);
    view.status(tail.last.empty() ? w : tail.last + " " + w);
  }
  return result;
}

}  // namespace pm::shell
