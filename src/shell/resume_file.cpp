// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/resume_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/atomic_file.h"
#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "sources/csv_line.h"

namespace pm::shell {
namespace {

// Writes the settings record as a Shift_JIS text file of labelled lines and reads it back by line
// order, not by label. Saving goes from SaveResumeParam through resumeFileBytes, where Writer
// collects the text and notes, to an atomic write. Loading goes from LoadResumeParam through
// readWholeFile to readRecord, which pulls lines through Reader and stores the values of a line
// once that line has passed, so a failure keeps what was read before it. The writer and the reader
// must therefore handle the same lines in the same order.
constexpr size_t kMaxFileBytes = kMaxResumeFileBytes;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCommentEnd = "//";
// Lines after the "//" that closes the comment in a complete file: the design's nine, the
// encoder lines that follow them in files written since, and the main window's size after those.
constexpr size_t kLinesAfterComment = 9;
constexpr size_t kEncoderLines = 4;
constexpr size_t kSizeLines = 1;
// The station, database and keep-cycles lines. A line added or removed after the comment needs
// these counts changed too, since readRecord finds the closing "//" by counting back from the end
// of the file.
constexpr size_t kRecordLines = 3;
constexpr std::string_view kSizeLabel = "Main Window Size,";  // for a human reader only

// Written after "Ch1" to "Ch4" in this order. The reader takes six lines per channel in the same
// order and does not look at the labels.
constexpr std::string_view kChannelLabels[6] = {" 信号タイプ,", " のバック色,", " の文字色,",
                                                " V倍率,",      " 信号名称,",   " 表示off,"};

std::string quoted(std::string_view t) { return "\"" + std::string(t) + "\""; }

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// ---- writing ------------------------------------------------------------------------------

class Writer {
 public:
  // A label brings its own comma, so the first value becomes field 1 when the line is split.
  void line(std::string_view label, std::string_view values = {}) {
    text_.append(label).append(values).append(kCrLf);
  }
  // A one-line text value; line breaks become spaces.
  std::string one(std::string_view value, const std::string& field) {
    std::string out;
    out.reserve(value.size());
    bool changed = false;
    for (size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '\r' || c == '\n') {
        // CR LF counts as one break and becomes one space.
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        out.push_back(' ');
        changed = true;
      } else {
        out.push_back(c);
      }
    }
    if (changed) brokenFields_.push_back(field);
    return out;
  }
  static std::string num(int64_t v) { return core::printText(v); }
  std::string place(float v) {
    // strictFloat refuses a value that is not finite, and the load would stop at that line, so 0
    // is written instead and noted.
    if (!std::isfinite(v)) {
      badPlace_ = true;
      v = 0;
    }
    return core::printText(v);
  }
  // Each line break of the comment starts a new file line; the comment always gets a closing
  // line end, so one that ends in a line break leaves an empty last comment line.
  void comment(std::string_view c) {
    for (size_t i = 0; i < c.size(); ++i) {
      if (c[i] == '\r') {
        if (i + 1 < c.size() && c[i + 1] == '\n') ++i;
        text_.append(kCrLf);
      } else if (c[i] == '\n') {
        text_.append(kCrLf);
      } else {
        text_.push_back(c[i]);
      }
    }
    // Keeps the closing "//" on a line of its own. An empty comment thus still takes one empty
    // line in the file.
    text_.append(kCrLf);
  }

  const std::string& text() const { return text_; }
  // Joins the two kinds of note with "; ". The text is empty when nothing had to be altered, which
  // callers use to leave the note out.
  std::string notes() const {
    std::string n;
    if (!brokenFields_.empty()) {
      n += "line breaks in ";
      for (size_t i = 0; i < brokenFields_.size(); ++i)
        n += (i ? ", " : "") + brokenFields_[i];
      n += " written as spaces";
    }
    if (badPlace_) n += std::string(n.empty() ? "" : "; ") + "a window position that is not a number written as 0";
    return n;
  }

 private:
  std::string text_;
  std::vector<std::string> brokenFields_;
  bool badPlace_ = false;
};

// ---- reading ------------------------------------------------------------------------------

// Lines of the file without their ends (CR LF, LF or CR); a last line without an end counts.
std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    // Without this step a CR LF would yield an extra empty line and shift each line after it.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Bytes that finish with a line end add no empty last line, so counting lines back from the end
  // gives the same result with or without that end.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Conversions of one field; each returns nullopt and sets why when the field does not do.
std::optional<double> strictNumber(std::string_view t, std::string& why) {
  auto v = core::readStrict(t);
  if (!v) why = quoted(t) + " is not a number";
  return v;
}

std::optional<int16_t> strictInt16(std::string_view t, std::string& why) {
  auto v = strictNumber(t, why);
  if (!v) return std::nullopt;
  auto n = core::toInt16(*v);
  if (!n) why = quoted(t) + " is out of the 16-bit range";
  return n;
}

std::optional<int32_t> strictInt32(std::string_view t, std::string& why) {
  auto v = strictNumber(t, why);
  if (!v) return std::nullopt;
  auto n = core::toInt32(*v);
  if (!n) why = quoted(t) + " is out of the 32-bit range";
  return n;
}

// Used for the save and repeat ticks: the text goes through readLenient, so the one refusal made
// here is for a number that toInt16 does not take.
std::optional<int16_t> lenientInt16(std::string_view t, std::string& why) {
  auto n = core::toInt16(core::readLenient(t));
  if (!n) why = quoted(t) + " is out of the 16-bit range";
  return n;
}

// Passes a nullopt through with why as the conversion set it, so it can be wrapped around
// strictInt16 or lenientInt16 and still report the first cause.
std::optional<int16_t> checkTick(std::optional<int16_t> v, std::string& why) {
  if (v && (*v < kTickClear || *v > kTickGrey)) {
    why = "tick " + std::to_string(*v) + " is not 0, 1 or 2";
    return std::nullopt;
  }
  return v;
}

std::optional<float> strictFloat(std::string_view t, std::string& why) {
  auto v = strictNumber(t, why);
  if (!v) return std::nullopt;
  // The check has to follow the narrowing: 1e300 is a finite double but has no finite float.
  const float f = static_cast<float>(*v);
  if (!std::isfinite(f)) {
    why = quoted(t) + " is out of the single-precision range";
    return std::nullopt;
  }
  return f;
}

std::optional<bool> strictFlag(std::string_view t, std::string& why) {
  std::string w;
  // Spaces and tabs are dropped wherever they stand and ASCII letters are lowered, so " TRUE"
  // passes; an empty text matches neither word and is refused.
  for (char c : t)
    if (c != ' ' && c != '\t') w.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (w == "true") return true;
  if (w == "false") return false;
  why = quoted(t) + " is neither True nor False";
  return std::nullopt;
}

class Reader {
 public:
  // raw_ holds views into bytes, so the bytes must outlive the Reader. Lines are split at once but
  // decoded only when next takes them.
  explicit Reader(std::string_view bytes) : raw_(splitLines(bytes)) {}

  size_t lineCount() const { return raw_.size(); }
  size_t position() const { return at_; }
  void seek(size_t index) { at_ = index; }
  // Undecoded and without a bounds check: the caller keeps index below lineCount().
  std::string_view rawLine(size_t index) const { return raw_[index]; }

  // The next line, decoded; false (and the result set) at the end of the file.
  bool next(std::string_view what, std::string& line) {
    if (at_ >= raw_.size()) {
      // at_ counts from 0, so at_ + 1 is the number of the absent line counted from 1.
      res_.line = static_cast<int>(at_ + 1);
      res_.status = "the file ends before line " + std::to_string(at_ + 1) + " (" +
                    std::string(what) + ")";
      return false;
    }
    // at_ moves past the line here, so afterwards it equals the number of the line just read,
    // counted from 1. fail relies on this.
    line = core::fromShiftJis(raw_[at_++]);
    return true;
  }
  bool fields(std::string_view what, std::vector<std::string>& f) {
    std::string line;
    if (!next(what, line)) return false;
    f = sources::SplitCsvLine(line);
    return true;
  }
  // The line read last failed.
  ResumeResult fail(std::string_view what, const std::string& why) {
    res_.line = static_cast<int>(at_);
    res_.status = "line " + std::to_string(at_) + " (" + std::string(what) + "): " + why;
    return res_;
  }
  // Meaningful after next or fields has returned false, when it holds the end-of-file message.
  ResumeResult result() const { return res_; }

 private:
  std::vector<std::string_view> raw_;
  size_t at_ = 0;
  ResumeResult res_;
};

// Returns a copy of its own, so the text outlives f, which the next line read replaces.
std::string field(const std::vector<std::string>& f, size_t i) {
  return std::string(sources::CsvField(f, i));
}

// The encoder channels of A, B and Z: 0 (none) or 1..4 each.
std::optional<int16_t> encoderChannel(const std::string& text, std::string& why) {
  auto v = strictInt16(text, why);
  if (v && (*v < 0 || *v > core::kChannels)) {
    why = "channel " + std::to_string(*v) + " is not 1 to 4 or 0 (none)";
    return std::nullopt;
  }
  return v;
}

// Whether a file line is the encoder channel line.
bool encoderChannelLine(std::string_view raw) {
  const std::vector<std::string> f = sources::SplitCsvLine(core::fromShiftJis(raw));
  // The reason is dropped: a refusal here rules out one file layout in readRecord and is no error
  // of the file.
  std::string why;
  for (size_t i = 1; i <= 3; ++i)
    if (!encoderChannel(field(f, i), why)) return false;
  return true;
}

// Names an array element, as in "VRate(0)" for channel 1: c counts from 0 here, while the labels
// in the file count from 1.
std::string channelWhat(int c, std::string_view what) {
  return std::string(what) + "(" + std::to_string(c) + ")";
}

// ---- file access ---------------------------------------------------------------------------

enum class ReadFile { Ok, Missing, Failed, TooLarge };

// Reads a regular file of at most kMaxFileBytes into out. why is set for Missing and Failed but
// not for TooLarge, and once the file is open each way out closes fd.
ReadFile readWholeFile(const std::string& path, std::string& out, std::string& why) {
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
    // check below then turns away.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = errnoText(errno);
    return errno == ENOENT ? ReadFile::Missing : ReadFile::Failed;
  }
  struct stat st {};
  // A folder can be opened read-only as well, so the type is checked before the first read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return ReadFile::Failed;
  }
  // Spares reading a file that is too large already. The loop checks the limit again because the
  // file can grow after fstat.
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return ReadFile::TooLarge;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal came before any byte was read, so the read is simply repeated.
      if (errno == EINTR) continue;
      why = errnoText(errno);
      ::close(fd);
      return ReadFile::Failed;
    }
    if (n == 0) break;
    // Tested before the append, so out does not grow past the limit.
    if (out.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      ::close(fd);
      return ReadFile::TooLarge;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadFile::Ok;
}

}  // namespace

// The version code is part of the name, so versions with different codes use separate files.
std::string resumeFilePath(const std::string& dataFolder) {
  return dataFolder + "/Parameter/Resume" + kVersionCode + ".txt";
}

// Builds the whole file in the order readRecord expects. notes may be null; otherwise it is
// overwritten with what could not be written as it stood, and is empty when all could.
std::string resumeFileBytes(const ResumeRecord& r, std::string* notes) {
  Writer w;
  w.line("Max周期数,", w.one(r.MaxCycles, "MaxCycles"));
  w.line("ヒステリシス,", w.one(r.Histerisis, "Histerisis"));
  w.line("サンプル名称,", w.one(r.SampleNo, "SampleNo"));
  w.line("追番,", w.one(r.SampleIndex, "SampleIndex"));
  w.line("IPアドレス,", w.one(r.IPAdressText, "IPAdressText"));
  w.line("拡大倍率,", w.one(r.ZoomRate, "ZoomRate"));
  w.line("格納選択,", Writer::num(r.SaveWavesCheck) + "," + Writer::num(r.SaveScreenCheck));
  w.line("移動平均回数,", w.one(r.SmoothingNo, "SmoothingNo"));
  w.line("繰返し,", Writer::num(r.RepeatCheck) + "," + w.one(r.TotalRepeats, "TotalRepeats"));
  for (int c = 0; c < core::kChannels; ++c) {
    const ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    const std::string ch = "Ch" + std::to_string(c + 1);
    w.line(ch + std::string(kChannelLabels[0]), Writer::num(rc.ChInputSignal));
    w.line(ch + std::string(kChannelLabels[1]), Writer::num(rc.BackColor));
    w.line(ch + std::string(kChannelLabels[2]), Writer::num(rc.ForeColor));
    w.line(ch + std::string(kChannelLabels[3]), w.one(rc.VRate, channelWhat(c, "VRate")));
    w.line(ch + std::string(kChannelLabels[4]), w.one(rc.SigName, channelWhat(c, "SigName")));
    w.line(ch + std::string(kChannelLabels[5]), Writer::num(rc.DispOffCheck));
  }
  // The heading carries no values. The reader passes over it unchecked and takes the next line as
  // the first of the comment.
  w.line("コメント");
  w.comment(r.Comment);
  // The comment may hold a line "//" of its own, which is why the reader looks for this one from
  // the end of the file first.
  w.line(kCommentEnd);
  w.line("範囲マージン(div),", w.one(r.LimitPoints, "LimitPoints"));
  w.line("除外チェック/範囲,", Writer::num(r.OmitRangeEffect) + "," + Writer::num(r.RejectStart) +
                                     "," + Writer::num(r.RejectEnd) + "," +
                                     (r.RejectRangeSet ? "True" : "False"));
  w.line("Screen Layout,", w.place(r.MainForm.Left) + "," + w.place(r.MainForm.Top) + "," +
                               w.place(r.WaveForm.Left) + "," + w.place(r.WaveForm.Top) + "," +
                               w.place(r.WaveFormAll.Left) + "," + w.place(r.WaveFormAll.Top));
  // The path is the whole line, with no label before it. The reader takes the line whole too, so
  // commas in the path survive.
  w.line(w.one(r.ComparatorFilePath, "ComparatorFilePath"));
  w.line("詳細データ格納する/しない,", Writer::num(r.DDSaveCheck));
  w.line("詳細データ格納パス,", w.one(r.DetailDataFolder, "DetailDataFolder") + "," +
                                    w.one(r.DetailDataFile, "DetailDataFile") + "," +
                                    w.one(r.DetailDataName, "DetailDataName"));
  w.line("波形データ格納ファイルヘッダ/チェック,",
         w.one(r.WaveDataName, "WaveDataName") + "," + Writer::num(r.WDSaveCheck));
  w.line("トリガチェック,", Writer::num(r.DaqCheck));
  w.line("センタレベル,", w.one(r.PLevel, "PLevel"));
  w.line("エンコーダ A/B/Z,", Writer::num(r.EncoderA) + "," + Writer::num(r.EncoderB) + "," +
                                  Writer::num(r.EncoderZ));
  w.line("エンコーダ PPR,", w.one(r.EncoderPPR, "EncoderPPR"));
  w.line("エンコーダ 位相リミット(°),", w.one(r.EncoderPhaseLow, "EncoderPhaseLow") + "," +
                                            w.one(r.EncoderPhaseHigh, "EncoderPhaseHigh"));
  w.line("エンコーダ 状態幅リミット(%),", w.one(r.EncoderStateLow, "EncoderStateLow") + "," +
                                              w.one(r.EncoderStateHigh, "EncoderStateHigh"));
  w.line(kSizeLabel, w.place(r.MainFormSize.Width) + "," + w.place(r.MainFormSize.Height));
  w.line("Record Station,", w.one(r.RecordStation, "RecordStation"));
  w.line("Record Database,", w.one(r.RecordDatabase, "RecordDatabase"));
  w.line("Keep Cycles,", Writer::num(r.KeepCycles));

  std::string bytes = core::toShiftJis(w.text());
  if (notes) {
    *notes = w.notes();
    // Decoding the bytes again and comparing them with the source text shows whether the
    // conversion lost a character, without a check of each one.
    if (core::fromShiftJis(bytes) != w.text())
      *notes += std::string(notes->empty() ? "" : "; ") +
                "characters that Shift_JIS cannot hold written as \"?\"";
  }
  return bytes;
}

namespace {

// Fills r step by step in file order. At the first line that is absent or refused it returns that
// line's number and reason: r then holds new values for the lines before it and its previous
// values for the settings after it. note is set only when the comment was cut.
ResumeResult readRecord(std::string_view bytes, ResumeRecord& r, std::string& note) {
  Reader rd(bytes);
  // Shared by the steps below: each line split into fields replaces f, and why holds the latest
  // refusal.
  std::vector<std::string> f;
  std::string why;

  // One-line text settings: field 1 as it stands.
  auto text = [&](std::string_view what, std::string& dst) {
    if (!rd.fields(what, f)) return false;
    dst = field(f, 1);
    return true;
  };
  // A line holding one strictly read tick in field 1.
  auto tickLine = [&](std::string_view what, int16_t& dst) -> std::optional<ResumeResult> {
    // The result works the other way round from text: nullopt means go on, and a value is the
    // result to stop with.
    if (!rd.fields(what, f)) return rd.result();
    auto t = checkTick(strictInt16(field(f, 1), why), why);
    if (!t) return rd.fail(what, why);
    dst = *t;
    return std::nullopt;
  };

  {
    constexpr std::string_view what = "MaxCycles";
    if (!rd.fields(what, f)) return rd.result();
    const std::string t = field(f, 1);
    auto n = strictInt32(t, why);
    if (!n) return rd.fail(what, why);
    // A number at or above core::kMaxPeriods is replaced by that limit; a smaller one keeps the
    // text it had in the file instead of being formatted again.
    r.MaxCycles = *n >= core::kMaxPeriods ? std::to_string(core::kMaxPeriods) : t;
  }
  if (!text("Histerisis", r.Histerisis)) return rd.result();
  if (!text("SampleNo", r.SampleNo)) return rd.result();
  if (!text("SampleIndex", r.SampleIndex)) return rd.result();
  if (!text("IPAdressText", r.IPAdressText)) return rd.result();
  if (!text("ZoomRate", r.ZoomRate)) return rd.result();
  {
    constexpr std::string_view what = "SaveWavesCheck, SaveScreenCheck";
    if (!rd.fields(what, f)) return rd.result();
    auto waves = checkTick(lenientInt16(field(f, 1), why), why);
    if (!waves) return rd.fail(what, why);
    auto screen = checkTick(lenientInt16(field(f, 2), why), why);
    if (!screen) return rd.fail(what, why);
    // Stored only after both ticks have passed, so a refused line changes neither.
    r.SaveWavesCheck = *waves;
    r.SaveScreenCheck = *screen;
  }
  if (!text("SmoothingNo", r.SmoothingNo)) return rd.result();
  {
    constexpr std::string_view what = "RepeatCheck, TotalRepeats";
    if (!rd.fields(what, f)) return rd.result();
    auto repeat = checkTick(lenientInt16(field(f, 1), why), why);
    if (!repeat) return rd.fail(what, why);
    r.RepeatCheck = *repeat;
    // The number of repeats stays text and is not checked here, unlike the tick before it.
    r.TotalRepeats = field(f, 2);
  }
  for (int c = 0; c < core::kChannels; ++c) {
    ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    {
      const std::string what = channelWhat(c, "ChInputSignal");
      if (!rd.fields(what, f)) return rd.result();
      auto pos = strictInt16(field(f, 1), why);
      if (!pos) return rd.fail(what, why);
      // Channel 4 (c is 3) has one more entry: its positions run from 0 to 9, those of the other
      // channels from 0 to 8.
      const int16_t listSize = c == 3 ? 10 : 9;
      if (*pos >= listSize)
        return rd.fail(what, "list position " + std::to_string(*pos) +
                                 " is beyond the channel's list of " + std::to_string(listSize));
      // A negative position is not refused but becomes 0, so the stored value is always within the
      // list.
      rc.ChInputSignal = *pos < 0 ? int16_t{0} : *pos;
    }
    // The two colour lines differ only in their target: the first goes to BackColor, the second to
    // ForeColor, in the order they are written.
    for (int which = 0; which < 2; ++which) {
      const std::string what =
          channelWhat(c, "EachChTypeFrame") + (which == 0 ? " back colour" : " text colour");
      if (!rd.fields(what, f)) return rd.result();
      auto colour = strictInt32(field(f, 1), why);
      if (!colour) return rd.fail(what, why);
      (which == 0 ? rc.BackColor : rc.ForeColor) = *colour;
    }
    if (!text(channelWhat(c, "VRate"), rc.VRate)) return rd.result();
    if (!text(channelWhat(c, "SigName"), rc.SigName)) return rd.result();
    if (auto stop = tickLine(channelWhat(c, "DispOffCheck"), rc.DispOffCheck)) return *stop;
  }

  {
    std::string heading;
    if (!rd.next("the comment heading", heading)) return rd.result();
    // The "//" that closes the block: as many lines before the end as a complete file has after
    // it — with the encoder lines and the window size, with the encoder lines alone (their
    // channel line in its place each time), or without them as older files are — otherwise the
    // first one after the heading.
    const size_t start = rd.position();
    const size_t n = rd.lineCount();
    // n stands for "not found yet", as a real closing line has an index below n. Both searches
    // below stop on end != n.
    size_t end = n;
    constexpr size_t kWithEncoder = kLinesAfterComment + kEncoderLines;
    // The longest layout is tried first: 17, 14, 13 and then 9 lines after the closing "//".
    for (size_t after : {kWithEncoder + kSizeLines + kRecordLines, kWithEncoder + kSizeLines,
                         kWithEncoder, kLinesAfterComment}) {
      // The length test comes before the subtraction: it keeps n - after - 1 from wrapping below
      // zero and at or above start, so a "//" before the comment block cannot match.
      if (end != n || n < start + after + 1 || rd.rawLine(n - after - 1) != kCommentEnd) continue;
      // In the three longer layouts the encoder channel line is the tenth after the "//": with 17
      // lines after it, that is index n - 8. If that line does not hold three channels from 0 to
      // 4, the "//" is taken as part of the comment and the next layout is tried.
      if (after > kLinesAfterComment &&
          !encoderChannelLine(rd.rawLine(n - kEncoderLines - (after - kWithEncoder))))
        continue;
      // A file written with an empty comment has 53 lines: 33 settings lines, the heading, one
      // empty comment line, the "//" and 17 more. end is then 53 - 17 - 1 = 35, counted from 0.
      end = n - after - 1;
    }
    // Reached with end still n when no layout fits, as in a file that was cut short. If there is
    // no "//" at all, end stays n and the whole rest counts as comment.
    for (size_t i = start; i < n && end == n; ++i)
      if (rd.rawLine(i) == kCommentEnd) end = i;
    // Up to kMaxCommentBytes of it, cut at a character boundary; the lines after the cut are
    // passed over without being decoded.
    std::string comment;
    for (size_t i = start; i < end; ++i) {
      // Lines are joined by LF, whatever ended them in the file. The lines "a" and "" give "a"
      // with a line break after it, so a comment that ended in a break gets it back.
      std::string piece = i > start ? "\n" : "";
      piece += core::fromShiftJis(rd.rawLine(i));
      if (comment.size() + piece.size() > kMaxCommentBytes) {
        // keep is the room left, which is less than the size of piece, so piece[keep] exists.
        // Stepping back while it is a UTF-8 continuation byte (binary 10xxxxxx) puts the cut
        // before a whole character.
        size_t keep = kMaxCommentBytes - comment.size();
        while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) --keep;
        comment.append(piece, 0, keep);
        note = "the comment is longer than " + std::to_string(kMaxCommentBytes >> 10) +
               " KiB: its first " + std::to_string(kMaxCommentBytes >> 10) +
               " KiB are kept and the rest is dropped";
        break;
      }
      comment += piece;
    }
    // Stored before the closing line is looked for, so a file that ends inside the comment still
    // hands over the text it has.
    r.Comment = std::move(comment);
    // Moves to the closing "//" past the comment lines, including those a cut left unread. With
    // end equal to n the next read reports the end of the file.
    rd.seek(end);
    std::string close;
    if (!rd.next("the \"//\" closing the comment", close)) return rd.result();
  }

  if (!text("LimitPoints", r.LimitPoints)) return rd.result();
  {
    constexpr std::string_view what = "OmitRangeEffect, RejectStart, RejectEnd, RejectRangeSet";
    if (!rd.fields(what, f)) return rd.result();
    auto omit = checkTick(strictInt16(field(f, 1), why), why);
    if (!omit) return rd.fail(what, why);
    auto start = strictInt32(field(f, 2), why);
    if (!start) return rd.fail(what, why);
    auto end = strictInt32(field(f, 3), why);
    if (!end) return rd.fail(what, why);
    auto set = strictFlag(field(f, 4), why);
    if (!set) return rd.fail(what, why);
    // The four values are stored together once all have passed, so the range and its flag cannot
    // come from different files.
    r.OmitRangeEffect = *omit;
    r.RejectStart = *start;
    r.RejectEnd = *end;
    r.RejectRangeSet = *set;
  }
  {
    constexpr std::string_view what = "window positions";
    if (!rd.fields(what, f)) return rd.result();
    // Three pairs of left and top, in the order of the "Screen Layout" line. One bad number leaves
    // all three windows where they were.
    float v[6];
    for (size_t i = 0; i < 6; ++i) {
      auto p = strictFloat(field(f, i + 1), why);
      if (!p) return rd.fail(what, why);
      v[i] = *p;
    }
    r.MainForm = {v[0], v[1]};
    r.WaveForm = {v[2], v[3]};
    r.WaveFormAll = {v[4], v[5]};
  }
  // Taken with next and not split into fields, since the whole line is the path.
  if (!rd.next("ComparatorFilePath", r.ComparatorFilePath)) return rd.result();
  if (auto stop = tickLine("DDSaveCheck", r.DDSaveCheck)) return *stop;
  {
    constexpr std::string_view what = "DetailDataFolder, DetailDataFile, DetailDataName";
    if (!rd.fields(what, f)) return rd.result();
    r.DetailDataFolder = field(f, 1);
    r.DetailDataFile = field(f, 2);
    r.DetailDataName = field(f, 3);
  }
  {
    constexpr std::string_view what = "WaveDataName, WDSaveCheck";
    if (!rd.fields(what, f)) return rd.result();
    // The tick is field 2, after the name, but is checked first so that a refused line leaves the
    // name unchanged too.
    auto t = checkTick(strictInt16(field(f, 2), why), why);
    if (!t) return rd.fail(what, why);
    r.WaveDataName = field(f, 1);
    r.WDSaveCheck = *t;
  }
  if (auto stop = tickLine("DaqCheck", r.DaqCheck)) return *stop;
  if (!text("PLevel", r.PLevel)) return rd.result();
  // The encoder lines; a file written before them ends here and is complete.
  if (rd.position() < rd.lineCount()) {
    {
      constexpr std::string_view what = "EncoderA, EncoderB, EncoderZ";
      if (!rd.fields(what, f)) return rd.result();
      // Collected first, so that a refusal of Z does not leave new values in A and B.
      int16_t ch[3];
      for (size_t i = 0; i < 3; ++i) {
        const auto v = encoderChannel(field(f, i + 1), why);
        if (!v) return rd.fail(what, why);
        ch[i] = *v;
      }
      r.EncoderA = ch[0];
      r.EncoderB = ch[1];
      r.EncoderZ = ch[2];
    }
    if (!text("EncoderPPR", r.EncoderPPR)) return rd.result();
    // One body reads both limit lines, phase before state as they are written. The pointers lead
    // straight into r, and the limits stay text with no number check here.
    for (auto [what, lo, hi] : {std::tuple{"EncoderPhaseLow, EncoderPhaseHigh", &r.EncoderPhaseLow,
                                           &r.EncoderPhaseHigh},
                                std::tuple{"EncoderStateLow, EncoderStateHigh", &r.EncoderStateLow,
                                           &r.EncoderStateHigh}}) {
      if (!rd.fields(what, f)) return rd.result();
      *lo = field(f, 1);
      *hi = field(f, 2);
    }
  }

  // The window size after them; a file written before it ends here and is complete.
  if (rd.position() < rd.lineCount()) {
    constexpr std::string_view what = "main window size";
    if (!rd.fields(what, f)) return rd.result();
    // Width and height are both read before either is stored, so a size is replaced as a pair or
    // not at all.
    auto width = strictFloat(field(f, 1), why);
    if (!width) return rd.fail(what, why);
    auto height = strictFloat(field(f, 2), why);
    if (!height) return rd.fail(what, why);
    r.MainFormSize = {*width, *height};
  }

  // The record settings after it; a file written before them ends here and is complete.
  if (rd.position() < rd.lineCount()) {
    // Once one record line is present all three are needed: a file that ends after the station
    // line is reported as ending too early, with the new station already stored.
    if (!text("RecordStation", r.RecordStation)) return rd.result();
    if (!text("RecordDatabase", r.RecordDatabase)) return rd.result();
    if (auto stop = tickLine("KeepCycles", r.KeepCycles)) return *stop;
  }

  // Built anew because the Reader's own result is meant for failures; status is replaced by the
  // caller that knows the path.
  ResumeResult ok;
  ok.ok = true;
  ok.status = "all settings read";
  return ok;
}

}  // namespace

// Adds the note in one place after readRecord, so that a cut comment is reported whichever return
// was taken, even when a later line failed.
ResumeResult readResumeBytes(std::string_view bytes, ResumeRecord& r) {
  std::string note;
  ResumeResult res = readRecord(bytes, r, note);
  res.note = std::move(note);
  return res;
}

// The bytes are complete in memory before the file is touched. Both outcomes are logged, and the
// status is a full sentence in either case.
ResumeResult SaveResumeParam(const std::string& path, const ResumeRecord& r) {
  ResumeResult res;
  std::string notes;
  const std::string bytes = resumeFileBytes(r, &notes);
  std::string why;
  if (!core::WriteFileAtomically(path, bytes, why)) {
    res.status = "Failed to save the settings to " + path + ": " + why +
                 ". The previous file is kept.";
    core::logFileWrite("the resume file", path, false, why);
    return res;
  }
  core::logFileWrite("the resume file", path, true);
  res.ok = true;
  res.status = "Saved the settings to " + path + ".";
  // Altered characters do not make the save fail; the note only says what will read back
  // differently.
  if (!notes.empty()) res.status += " Note: " + notes + ".";
  return res;
}

// A file that is missing, unreadable or too large leaves r untouched. One that fails partway has
// already changed the settings before the failing line, and the status says where reading stopped.
ResumeResult LoadResumeParam(const std::string& path, ResumeRecord& r) {
  ResumeResult res;
  std::string bytes, why;
  switch (readWholeFile(path, bytes, why)) {
    case ReadFile::Missing:
      res.status = "No resume file " + path + "; the settings keep their previous values.";
      return res;
    case ReadFile::Failed:
      res.status = "Cannot read the resume file " + path + ": " + why +
                   "; the settings keep their previous values.";
      return res;
    // why is not set in this case, so the text gives the limit itself, shifted from bytes to MiB.
    case ReadFile::TooLarge:
      res.status = "The resume file " + path + " is larger than " +
                   std::to_string(kMaxFileBytes >> 20) +
                   " MiB and is not read; the settings keep their previous values.";
      return res;
    case ReadFile::Ok: break;
  }
  res = readResumeBytes(bytes, r);
  if (res.ok)
    res.status = "Restored the settings from " + path + ".";
  else
    res.status = "Resume file " + path + ", " + res.status +
                 ". Reading stopped there; the settings from that line on keep their previous "
                 "values.";
  if (!res.note.empty()) {
    std::string n = res.note;
    // Raises the first letter by ASCII arithmetic, which needs a to z there. The note that
    // readRecord sets begins with "the", so "t" becomes "T"; a new note must begin with a
    // lower-case letter too.
    n[0] = static_cast<char>(n[0] - 'a' + 'A');
    res.status += " " + n + ".";
  }
  return res;
}

}  // namespace pm::shell
