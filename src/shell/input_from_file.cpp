#include "shell/input_from_file.h"

#include "core/number_text.h"
#include "results/encoder_file.h"
#include "results/test_results.h"
#include "sources/wave_trans_file.h"

namespace pm::shell {

std::string advancedIndex(const std::string& indexText) {
  const double v = core::roundHalfEven(core::readLenient(indexText)) + 1;
  const auto n = core::toInt16(v);
  return n ? std::to_string(*n) : indexText;  // an index that would overflow stays as it is
}

std::optional<results::SaveOutcome> SaveEncoderLine(const std::string& encoderPath,
                                                    const core::Model& m,
                                                    const core::Settings& s) {
  if (encoderPath.empty() || !m.Encoder.measured) return std::nullopt;
  return results::SaveEncoderData(encoderPath, m.Encoder, s);
}

FileInputResult InputFromFile(core::Model& m, core::Settings& s, MainState& state,
                              const std::string& path, const std::string& resultsPath,
                              FileInputView& view, const std::string& encoderPath) {
  FileInputResult result;
  s.SmoothingNo = core::NormaliseCountText(s.SmoothingNo);
  state.SmoothCount = core::smoothCountFromText(s.SmoothingNo);
  m.setup.SmoothCount = state.SmoothCount;
  state.InputKind = "FILE";
  state.InputFileName = path;
  if (state.IndexAdvancePending) s.SampleIndex = advancedIndex(s.SampleIndex);

  const sources::FileTransResult trans = sources::WaveTransFromFile(m, path);
  view.status(trans.statusText);
  if (trans.status != 0) {
    result.readError = trans.statusText;
    return result;
  }
  m.setup.SmoothCount = state.SmoothCount;  // the setup record keeps the box's count
  state.WavesLoaded = true;
  state.IndexAdvancePending = true;
  view.drawWaves();

  // The test-results line is appended at the end of the driver run, with its own status.
  struct Tail : core::AnalysisOutput {
    FileInputView& v;
    const core::Model& model;
    const core::Settings& settings;
    const std::string& file;
    const std::string& encoderFile;
    FileInputResult& r;
    const MainState& st;
    Tail(FileInputView& view_, const core::Model& m_, const core::Settings& s_,
         const std::string& f, const std::string& e, FileInputResult& res,
         const MainState& state_)
        : v(view_), model(m_), settings(s_), file(f), encoderFile(e), r(res), st(state_) {}
    void status(const std::string& t) override { v.status(t); }
    void gateMessage() override { v.gateMessage(); }
    void resetSearchBars() override { v.resetSearchBars(); }
    void repaint() override { v.repaint(); }
    void saveTestResults() override {
      if (!file.empty()) {
        const results::SaveOutcome o = results::SaveTestResults(file, model, settings);
        r.saved = o.ok;
        r.saveStatus = o.status;
        v.status(o.status);
      }
      if (const auto enc = SaveEncoderLine(encoderFile, model, settings)) {
        r.encoderFailed = !enc->ok;
        r.encoderSaveStatus = enc->status;
        if (!enc->ok || file.empty()) v.status(enc->status);
      }
      // A record goes with every results line written.
      if (!r.saved || !st.recorder) return;
      RecordContext ctx;
      ctx.reason = RecordReason::FileInput;
      ctx.inputKind = st.InputKind;
      ctx.sourcePath = st.InputFileName;
      ctx.resultsPath = file;
      r.recordError = st.recorder->record(model, settings, ctx);
      if (!r.recordError.empty()) v.status(recordFailedText(r.recordError));
    }
  } tail(view, m, s, resultsPath, encoderPath, result, state);

  core::DriverContext ctx{state.InputKind, state.WavesLoaded};
  const core::DriverResult ran = core::RunAnalysis(core::Driver::FileAnalysis, m, s, ctx, tail);
  result.loaded = ran == core::DriverResult::Ran;
  return result;
}

}  // namespace pm::shell
