// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_bytes.h"
#include "shell/resume_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "core/text_codec.h"

namespace pm::shell {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so a fixture's file name can be appended directly. The build has to define
// PM_TEST_DATA_DIR as a string literal.
const std::string kFixtures = std::string(PM_TEST_DATA_DIR) + "/resume/";

using pm::testing::readBytes;

// The stream closes when the function returns, so the bytes are in the file before a caller loads
// it. Binary mode keeps CR, LF and NUL as given, which the line-end and damage tests depend on. A
// failed write is not reported here; it would show up in the load that follows.
void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// File lines (UTF-8, without their CR LF) of a file's bytes, and back.
std::vector<std::string> linesOf(std::string_view bytes) {
  // Splitting happens after the conversion to UTF-8, so the expected texts can be written as
  // ordinary literals in this source. A lone CR or LF does not end a line here.
  std::vector<std::string> lines;
  std::string text = core::fromShiftJis(bytes);
  size_t start = 0;
  for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(text.substr(start, p - start));
  // start stands just past the last CR LF found, so it equals the text's size only if nothing
  // follows that break. Empty input gives no lines and passes, since both are 0.
  EXPECT_EQ(start, text.size()) << "the file does not end in CR LF";
  return lines;
}

// The inverse of linesOf: each line gets its CR LF back, the last one too. An empty list gives no
// bytes, which the cut case that keeps 0 lines uses as an empty file.
std::string bytesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return core::toShiftJis(text);
}

// A record in which every value differs from its design value.
ResumeRecord richRecord() {
  // Many tests name positions in the file this record produces. Its comment has four lines, one of
  // them empty, which gives 56 lines in total; a longer or shorter comment would move every index
  // after it.
  ResumeRecord r;
  r.MaxCycles = "25000";
  r.Histerisis = "12.5";
  r.SampleNo = "ロット7 A";
  r.SampleIndex = "42";
  r.IPAdressText = "127.0.0.5";
  r.ZoomRate = "250";
  r.SaveWavesCheck = kTickTicked;
  r.SaveScreenCheck = kTickGrey;
  r.SmoothingNo = "5";
  r.RepeatCheck = kTickTicked;
  r.TotalRepeats = "16000";
  // Positions in the signal lists: 0 is the first entry, 8 the last one that channels 1 to 3
  // accept, and 9 (Gate) is valid for channel 4 alone.
  const int16_t types[4] = {0, 8, 4, 9};
  for (int c = 0; c < 4; ++c) {
    ResumeChannel& rc = r.ch[static_cast<size_t>(c)];
    rc.ChInputSignal = types[c];
    // The high bit makes the signed value negative: 0x8000000F becomes -2147483633, the text
    // expected on the Ch2 back colour line. The other channels get small positive colours that
    // differ by channel, so swapped channels would be noticed.
    rc.BackColor = c == 1 ? static_cast<int32_t>(0x8000000Fu) : 0x00123456 + c;  // system colour
    rc.ForeColor = c == 2 ? static_cast<int32_t>(0x80000008u) : 0x00FFFFFF - c;
    rc.VRate = c == 3 ? "0.5" : "10";
    rc.SigName = "エンコーダ相" + std::to_string(c + 1);
    // Covers the three tick states over the four channels: ticked, clear, clear, grey. Channel 4's
    // grey tick also serves the settings copy test, where a plain flag cannot express it.
    rc.DispOffCheck = c == 0 ? kTickTicked : c == 3 ? kTickGrey : kTickClear;
  }
  // The empty line and the indented one have to survive as they are, and the comma must not split
  // the comment as it would a value line.
  r.Comment = "第1行: 周期測定\nline two, with a comma\n\n  indented line four";
  r.LimitPoints = "0.25";
  r.OmitRangeEffect = kTickTicked;
  r.RejectStart = 4700;
  // The largest 32-bit signed number, so the reject range is tested at the top of its type.
  r.RejectEnd = 2147483647;
  r.RejectRangeSet = true;
  // The fractions used in the window places are exact in binary (.5, .75), so writing them as text
  // and reading them back can be compared for equality.
  r.MainForm = {-120.0f, 45.5f};
  r.WaveForm = {1234.75f, 2000.0f};
  r.WaveFormAll = {9397.5f, -3352.5f};
  r.ComparatorFilePath = "/home/op/比較器/limits,lot 7.csv";  // the whole line, commas and all
  r.DDSaveCheck = kTickTicked;
  r.DetailDataFolder = "/home/op/詳細";
  r.DetailDataFile = "run5.csv";
  r.DetailDataName = "run5";
  r.WaveDataName = "run5_Wave";
  r.WDSaveCheck = kTickTicked;
  r.DaqCheck = kTickClear;
  r.PLevel = "45";
  r.EncoderA = 3;
  r.EncoderB = 1;
  r.EncoderZ = 0;
  r.EncoderPPR = "1024";
  r.EncoderPhaseLow = "-100";
  r.EncoderPhaseHigh = "-80";
  r.EncoderStateLow = "15";
  r.EncoderStateHigh = "35";
  r.MainFormSize = {20000, 9000.5f};
  r.RecordStation = "ライン2 局3";
  r.RecordDatabase = "postgresql://line2@db.lan:5433/lot_records";
  r.KeepCycles = kTickTicked;
  return r;
}

// A record in which every value differs from both the start values and the rich record.
ResumeRecord scribbled() {
  // Used as the record to load into, so that a setting the reader fails to store stays
  // recognisable. The record station, the database and the keep-cycles tick are left at
  // richRecord's values.
  ResumeRecord r = richRecord();
  r.MaxCycles = r.Histerisis = r.SampleNo = r.SampleIndex = r.IPAdressText = r.ZoomRate = "x";
  r.SmoothingNo = r.TotalRepeats = r.LimitPoints = r.PLevel = r.Comment = "x";
  // 7 is no valid tick state, so a tick that still holds it after a load was not set by the file.
  r.SaveWavesCheck = r.SaveScreenCheck = r.RepeatCheck = r.OmitRangeEffect = r.DDSaveCheck =
      r.WDSaveCheck = r.DaqCheck = 7;
  // The braces fill a channel by position: signal type, back colour, fore colour, V rate, signal
  // name, display-off tick.
  for (auto& c : r.ch) c = {5, 7, 7, "x", "x", 7};
  r.RejectStart = r.RejectEnd = 7;
  r.RejectRangeSet = true;
  r.MainForm = r.WaveForm = r.WaveFormAll = {7, 7};
  r.MainFormSize = {7, 7};
  r.ComparatorFilePath = r.DetailDataFolder = r.DetailDataFile = r.DetailDataName =
      r.WaveDataName = "x";
  r.EncoderA = r.EncoderB = r.EncoderZ = 4;
  r.EncoderPPR = r.EncoderPhaseLow = r.EncoderPhaseHigh = r.EncoderStateLow = r.EncoderStateHigh =
      "x";
  return r;
}

// Gives each test a private folder with a Parameter subfolder and the resume path inside it. The
// parameterised suites below derive from it, so their cases do not share files either.
class ResumeFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the six X characters in place and creates the folder, so the template must be
  // a writable string and dir_ can be taken from it only after the call. resumeFilePath only names
  // the file; its Parameter folder is created here, because saving does not create missing
  // folders.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pm_resume_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = resumeFilePath(dir_);
    fs::create_directory(dir_ + "/Parameter");
  }
  // The read-only folder test takes away the write permission of Parameter, and without giving it
  // back an ordinary account could not delete the files inside. Errors go to ec, so a failed
  // clean-up does not throw out of the fixture.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ + "/Parameter", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // Lists what a save left in the folder. The failure tests compare it with the single resume file
  // name, so a forgotten temporary file fails them.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ + "/Parameter"))
      names.push_back(e.path().filename().string());
    return names;
  }
  // Writes the bytes to path_ and reads them into a fresh record, so a setting that was not read
  // shows its start value. The result is handed out only when res is given. Tests that need other
  // values beforehand call LoadResumeParam themselves.
  ResumeRecord load(std::string_view bytes, ResumeResult* res = nullptr) {
    writeBytes(path_, bytes);
    ResumeRecord r;
    ResumeResult got = LoadResumeParam(path_, r);
    if (res) *res = got;
    return r;
  }

  // Has no slash at the end; the tests append "/Parameter" and the like.
  std::string dir_;
  std::string path_;
};

// The fixture depends on this layout: it creates dir_ + "/Parameter" itself and expects path_ to
// lie inside it.
TEST(ResumeFilePath, ParameterFolderAndVersionCode) {
  EXPECT_EQ(resumeFilePath("/data/Ostrevan"), "/data/Ostrevan/Parameter/Resume340.txt");
}

// ---- the format ------------------------------------------------------------------------------

TEST_F(ResumeFileTest, DesignValuesGiveTheGoldenFileByteForByte) {
  // An empty result would mean the fixture was not found or not read, so that is ruled out before
  // any comparison.
  const std::string golden = readBytes(kFixtures + "design_values.txt");
  ASSERT_FALSE(golden.empty());
  // The fixture is Shift_JIS: "追番," is 92 C7 94 D4 2C, not its UTF-8 form.
  EXPECT_NE(golden.find("\x92\xC7\x94\xD4,1\r\n"), std::string::npos);

  // A default-constructed record holds the design values. The comparison is by bytes, so it also
  // covers the encoding, the line ends and the spaces around numbers.
  const ResumeResult res = SaveResumeParam(path_, ResumeRecord{});
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(res.code(), 0);
  EXPECT_EQ(readBytes(path_), golden);
  // 33 + 1 + 2 comment lines (the start comment ends in a line break) + 1 + 9 + 4 encoder lines
  // + the window size.
  EXPECT_EQ(linesOf(golden).size(), 54u);
}

// Older builds wrote the file without the encoder lines and the window size and stop reading
// after the level line: a file written now is such a file with those lines after it.
TEST_F(ResumeFileTest, EncoderLinesFollowAFileAnOlderBuildReadsWhole) {
  const std::string older = readBytes(kFixtures + "without_encoder_lines.txt");
  const std::string now = readBytes(kFixtures + "design_values.txt");
  ASSERT_FALSE(older.empty());
  // The shorter fixture has to be an exact prefix: nothing before the added lines may change, or a
  // build that stops after the level line would read something different.
  EXPECT_EQ(now.substr(0, older.size()), older);
  // Everything past the prefix is eight lines: four for the encoder, one for the window size and
  // three for the record settings.
  EXPECT_EQ(linesOf(now.substr(older.size())),
            (std::vector<std::string>{"エンコーダ A/B/Z, 1 , 2 , 3 ", "エンコーダ PPR,",
                                      "エンコーダ 位相リミット(°),80,100",
                                      "エンコーダ 状態幅リミット(%),20,30",
                                      "Main Window Size, 13425 , 6705 ", "Record Station,",
                                      "Record Database,", "Keep Cycles, 0 "}));
}

// A file of an older build reads whole; the encoder settings and the window size keep the values
// they had. Its comment may hold a "//" line four or five lines before the closing one, where the
// closing "//" of a file with encoder lines (and the size) would be.
TEST_F(ResumeFileTest, FileWithoutEncoderLinesReadsWhole) {
  // The inner "//" stands 4, 5 and 8 lines before the closing one in the last three comments.
  // After the closing mark 9 lines follow here, against 13 with the encoder lines, 14 with the
  // size and 17 in a full file, so the inner mark sits exactly where a longer file would have its
  // closing mark. Taking it for the end would cut the comment short.
  for (const char* comment :
       {"Periods/Encoder Pulses Analyzing\n", "a\n//\nb\nc\nd", "a\n//\nb\nc\nd\ne",
        "a\n//\nb\nc\nd\ne\nf\ng\nh"}) {
    SCOPED_TRACE(comment);
    ResumeRecord rich = richRecord();
    rich.Comment = comment;
    std::vector<std::string> lines = linesOf(resumeFileBytes(rich));
    lines.resize(lines.size() - 8);  // the encoder lines, the window size and the record lines
    writeBytes(path_, bytesOf(lines));
    // Loading over scribbled values shows the difference between a setting that was kept ("x", 4,
    // 7) and one that was reset to its start value.
    ResumeRecord r = scribbled();
    const ResumeResult res = LoadResumeParam(path_, r);
    ASSERT_TRUE(res.ok) << res.status;
    // A second, untouched copy to compare with, since r was changed by the load.
    const ResumeRecord x = scribbled();
    EXPECT_EQ(r.EncoderA, x.EncoderA);
    EXPECT_EQ(r.EncoderPPR, x.EncoderPPR);
    EXPECT_EQ(r.EncoderStateHigh, x.EncoderStateHigh);
    // The kept values have been checked, so they are now overwritten with the rich ones. The
    // single comparison at the end then covers the settings that the shorter file does carry.
    r.EncoderA = rich.EncoderA;
    r.EncoderB = rich.EncoderB;
    r.EncoderZ = rich.EncoderZ;
    r.EncoderPPR = rich.EncoderPPR;
    r.EncoderPhaseLow = rich.EncoderPhaseLow;
    r.EncoderPhaseHigh = rich.EncoderPhaseHigh;
    r.EncoderStateLow = rich.EncoderStateLow;
    r.EncoderStateHigh = rich.EncoderStateHigh;
    EXPECT_EQ(r.MainFormSize, x.MainFormSize);
    r.MainFormSize = rich.MainFormSize;
    // The record station, database and keep-cycles tick need no copying before this: scribbled()
    // starts them at richRecord's values, and the shortened file has no lines for them.
    EXPECT_EQ(r, rich);
  }
}

TEST_F(ResumeFileTest, GoldenFileReadsAsTheDesignValues) {
  writeBytes(path_, readBytes(kFixtures + "design_values.txt"));
  // A fresh record would pass even if nothing were read, since it already holds the expected
  // values; the scribbled one passes only if the file sets them.
  ResumeRecord r = scribbled();
  const ResumeResult res = LoadResumeParam(path_, r);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(res.line, 0);
  EXPECT_EQ(r, ResumeRecord{});
}

// A comment whose last line is "//" still comes back whole from a file with the window size,
// and a size line that is not two numbers stops the reading there, everything before it read.
TEST_F(ResumeFileTest, WindowSizeAfterTheEncoderLines) {
  ResumeRecord rich = richRecord();
  // The file then has two "//" lines in a row, the comment's own and the closing one. The reader
  // has to keep the first as text.
  rich.Comment = "first\n//";
  EXPECT_EQ(load(resumeFileBytes(rich)), rich);
  std::vector<std::string> lines = linesOf(resumeFileBytes(rich));
  // The last four lines are the window size, station, database and keep-cycles, so size() - 4 is
  // the index of the size line. Its 1-based number is size() - 3, the value expected in res.line.
  lines[lines.size() - 4] = "Main Window Size, wide , 6705 ";
  ResumeResult res;
  const ResumeRecord r = load(bytesOf(lines), &res);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.line, static_cast<int>(lines.size()) - 3);
  EXPECT_NE(res.status.find("main window size"), std::string::npos) << res.status;
  // The level line comes before the size line, so its value is kept although the load as a whole
  // fails.
  EXPECT_EQ(r.PLevel, rich.PLevel);
  EXPECT_EQ(r.MainFormSize, ResumeRecord{}.MainFormSize);
}

TEST_F(ResumeFileTest, RichRecordLinesInTheirPlaces) {
  const std::vector<std::string> lines = linesOf(resumeFileBytes(richRecord()));
  ASSERT_EQ(lines.size(), 33u + 1 + 4 + 1 + 9 + 4 + 1 + 3);
  EXPECT_EQ(lines[lines.size() - 4], "Main Window Size, 20000 , 9000.5 ");
  EXPECT_EQ(lines[lines.size() - 3], "Record Station,ライン2 局3");
  EXPECT_EQ(lines[lines.size() - 2], "Record Database,postgresql://line2@db.lan:5433/lot_records");
  EXPECT_EQ(lines.back(), "Keep Cycles, 1 ");
  // Numbers carry a space on both sides, and a minus sign takes the place of the leading one, as
  // in "-2147483633 ". Texts are written bare, as the "16000" of the repeat line shows.
  EXPECT_EQ(lines[6], "格納選択, 1 , 2 ");
  EXPECT_EQ(lines[8], "繰返し, 1 ,16000");
  // A channel takes six lines, and channel 1 starts at index 9. The signal types of channels 2, 3
  // and 4 are therefore at 15, 21 and 27.
  EXPECT_EQ(lines[15], "Ch2 信号タイプ, 8 ");
  EXPECT_EQ(lines[16], "Ch2 のバック色,-2147483633 ");
  EXPECT_EQ(lines[23], "Ch3 の文字色,-2147483640 ");
  EXPECT_EQ(lines[27], "Ch4 信号タイプ, 9 ");
  EXPECT_EQ(lines[30], "Ch4 V倍率,0.5");
  EXPECT_EQ(lines[32], "Ch4 表示off, 2 ");
  EXPECT_EQ(lines[34], "第1行: 周期測定");
  EXPECT_EQ(lines[36], "");
  EXPECT_EQ(lines[38], "//");
  // The flag at the end is written as a word, unlike the ticks, which are numbers.
  EXPECT_EQ(lines[40], "除外チェック/範囲, 1 , 4700 , 2147483647 ,True");
  EXPECT_EQ(lines[41], "Screen Layout,-120 , 45.5 , 1234.75 , 2000 , 9397.5 ,-3352.5 ");
  // This line has no label. The path takes up the whole line, so a comma in it does no harm,
  // whereas the folder in the detail path line is cut at one.
  EXPECT_EQ(lines[42], "/home/op/比較器/limits,lot 7.csv");
  EXPECT_EQ(lines[44], "詳細データ格納パス,/home/op/詳細,run5.csv,run5");
  EXPECT_EQ(lines[45], "波形データ格納ファイルヘッダ/チェック,run5_Wave, 1 ");
  EXPECT_EQ(lines[47], "センタレベル,45");
  EXPECT_EQ(lines[48], "エンコーダ A/B/Z, 3 , 1 , 0 ");
  EXPECT_EQ(lines[49], "エンコーダ PPR,1024");
  EXPECT_EQ(lines[50], "エンコーダ 位相リミット(°),-100,-80");
  EXPECT_EQ(lines[51], "エンコーダ 状態幅リミット(%),15,35");
}

// ---- round trips ---------------------------------------------------------------------------

TEST_F(ResumeFileTest, RoundTripRestoresEverySetting) {
  const ResumeRecord rich = richRecord();
  ASSERT_TRUE(SaveResumeParam(path_, rich).ok);
  // Starts from design values, which the rich record differs from, so equality has to come from
  // the file.
  ResumeRecord back;
  const ResumeResult res = LoadResumeParam(path_, back);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(back, rich);
  // The file carries Shift_JIS: "回" of a signal name would be 89 F1.
  EXPECT_NE(readBytes(path_).find(core::toShiftJis("エンコーダ相1")), std::string::npos);
}

// Puts the breaks between the lines and none after the last; 300 lines hold 299 breaks. The
// numbers make a lost or swapped line visible.
std::string numberedLines(int n) {
  std::string c;
  for (int i = 1; i <= n; ++i) c += (i > 1 ? "\n" : "") + ("コメント行 " + std::to_string(i));
  return c;
}

// One comment to save and the text expected after loading. The two differ only where the line
// breaks are normalised to LF.
struct CommentCase {
  // Also becomes the end of the test's name, so it must be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  std::string comment;
  std::string back;  // what the reader gives
};
// GoogleTest finds this by argument lookup and uses it to print the parameter, so reports show the
// case name and not a dump of the struct.
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class CommentRoundTrip : public ResumeFileTest, public ::testing::WithParamInterface<CommentCase> {};

// The comment has no fixed length in the file, so a wrong guess of where it ends would also shift
// the lines behind it. That is why the whole record is compared and not just the comment.
TEST_P(CommentRoundTrip, ComesBackAndTheLinesAfterItToo) {
  ResumeRecord rich = richRecord();
  rich.Comment = GetParam().comment;
  ASSERT_TRUE(SaveResumeParam(path_, rich).ok);
  ResumeRecord back;
  const ResumeResult res = LoadResumeParam(path_, back);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(back.Comment, GetParam().back);
  // The comment may rightly differ after loading, as with CR LF breaks, so it is made equal before
  // the rest is compared.
  back.Comment = rich.Comment;
  EXPECT_EQ(back, rich);  // the margin, reject range, positions and the rest after the comment
}

// An empty comment and one that is a single line break have to stay distinct, and so do comments
// with and without a final break. The last two cases put the closing mark inside the comment and
// at its end.
INSTANTIATE_TEST_SUITE_P(
    Comments, CommentRoundTrip,
    ::testing::Values(
        CommentCase{"SeveralLines", "one\ntwo\nthree", "one\ntwo\nthree"},
        CommentCase{"EndsInLineBreak", "one\ntwo\n", "one\ntwo\n"},
        CommentCase{"Empty", "", ""},
        CommentCase{"OnlyALineBreak", "\n", "\n"},
        CommentCase{"CrLfBreaksComeBackAsLf", "a\r\nb\rc", "a\nb\nc"},
        CommentCase{"ThreeHundredLines", numberedLines(300), numberedLines(300)},
        CommentCase{"ALineThatIsTheClosingMark", "before\n//\nafter", "before\n//\nafter"},
        CommentCase{"EndsWithTheClosingMark", "x\n//", "x\n//"}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// The file stores list positions, so a typed text has none and is saved as -1; the text itself is
// lost. On loading, the negative position becomes 0 and not the start value 1, which shows that
// the line was applied.
TEST_F(ResumeFileTest, TypedSignalTypeIsWrittenAsMinusOneAndReadAsFirstEntry) {
  core::Settings s;
  s.ch[2].InputSignal = "Perio";  // typed, not a list entry
  ResumeRecord r;
  copySettingsToRecord(s, r);
  EXPECT_EQ(r.ch[2].ChInputSignal, -1);
  const std::vector<std::string> lines = linesOf(resumeFileBytes(r));
  EXPECT_EQ(lines[21], "Ch3 信号タイプ,-1 ");
  ResumeRecord back = load(resumeFileBytes(r));
  EXPECT_EQ(back.ch[2].ChInputSignal, 0);  // "P.W.(%)"
}

// Values are written without quoting, so a comma inside one acts as a separator. The damage stays
// within its line, because fields are counted afresh on the next.
TEST_F(ResumeFileTest, CommasInTextValuesCutTheValueButNotTheLinesAfterIt) {
  ResumeRecord r = richRecord();
  r.SampleNo = "Lot,7";
  r.ch[1].SigName = "A,B,C";
  r.DetailDataFolder = "/runs/a,b";
  ResumeResult res;
  ResumeRecord back = load(resumeFileBytes(r), &res);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(back.SampleNo, "Lot");
  EXPECT_EQ(back.ch[1].SigName, "A");
  // The line reads "/runs/a,b,run5.csv,run5". Its first field is "/runs/a", the second "b", and
  // "run5.csv" moves to the third place.
  EXPECT_EQ(back.DetailDataFolder, "/runs/a");
  EXPECT_EQ(back.DetailDataFile, "b");  // the folder's tail shifts into the next field
  EXPECT_EQ(back.ch[1].DispOffCheck, r.ch[1].DispOffCheck);
  EXPECT_EQ(back.PLevel, r.PLevel);
}

// A break written as it is would add a line to the file and shift the meaning of those after it.
// Replacing it by a space keeps the line count, and the save still succeeds with a status that
// names the changed fields.
TEST_F(ResumeFileTest, LineBreaksInOneLineTextsAreWrittenAsSpaces) {
  ResumeRecord r = richRecord();
  r.ch[0].SigName = "two\nlines";
  r.ComparatorFilePath = "/a\r\nb";
  const ResumeResult saved = SaveResumeParam(path_, r);
  ASSERT_TRUE(saved.ok) << saved.status;
  // The channel in the status counts from 0, so channel 1 appears as SigName(0).
  EXPECT_NE(saved.status.find("SigName(0)"), std::string::npos) << saved.status;
  EXPECT_NE(saved.status.find("ComparatorFilePath"), std::string::npos) << saved.status;
  ResumeRecord back;
  ASSERT_TRUE(LoadResumeParam(path_, back).ok);
  EXPECT_EQ(back.ch[0].SigName, "two lines");
  // A CR LF pair becomes a single space, not two.
  EXPECT_EQ(back.ComparatorFilePath, "/a b");
  EXPECT_EQ(back.ch[0].DispOffCheck, r.ch[0].DispOffCheck);
  EXPECT_EQ(back.PLevel, r.PLevel);
}

// The substitution does not fail the save; it is mentioned in the status. The character's four
// UTF-8 bytes turn into one question mark, not four.
TEST_F(ResumeFileTest, CharacterWithoutShiftJisFormIsWrittenAsQuestionMarkAndSaid) {
  ResumeRecord r;
  r.SampleNo = "Lot\xF0\x9F\x98\x80";  // U+1F600
  const ResumeResult saved = SaveResumeParam(path_, r);
  ASSERT_TRUE(saved.ok);
  EXPECT_NE(saved.status.find("Shift_JIS"), std::string::npos) << saved.status;
  ResumeRecord back;
  ASSERT_TRUE(LoadResumeParam(path_, back).ok);
  EXPECT_EQ(back.SampleNo, "Lot?");
}

// The reader goes by a line's position and by what follows its first comma, so the wording of the
// labels does not matter.
TEST_F(ResumeFileTest, HandEditedLabelsReadLikeTheWrittenOnes) {
  const ResumeRecord rich = richRecord();
  std::vector<std::string> lines = linesOf(resumeFileBytes(rich));
  const size_t n = lines.size();
  for (size_t i = 0; i < n; ++i) {
    // With 56 lines, n - 18 is index 38, the closing "//", and n - 14 is index 42, the comparator
    // path. These lines have no label to replace: the comment block is text or a mark, and the
    // path is a whole line.
    const bool commentBlock = i >= 33 && i <= n - 18;  // heading, comment lines, "//"
    const bool comparatorLine = i == n - 14;
    if (commentBlock || comparatorLine) continue;
    // Keeps everything from the first comma on, so only the label changes. The lines left after
    // the skip all contain a comma; without one, find would return npos and substr would throw.
    lines[i] = "ラベル" + std::to_string(i) + lines[i].substr(lines[i].find(','));
  }
  ResumeResult res;
  EXPECT_EQ(load(bytesOf(lines), &res), rich);
  EXPECT_TRUE(res.ok) << res.status;
}

struct LineEndCase {
  const char* name;
  const char* end;
};
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ResumeFileTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, ReadLikeCrLf) {
  const ResumeRecord rich = richRecord();
  std::string text;
  // linesOf strips the CR LF, and the case's own line end is put in its place, after the last line
  // as well.
  for (const auto& l : linesOf(resumeFileBytes(rich))) text += l + GetParam().end;
  ResumeResult res;
  EXPECT_EQ(load(core::toShiftJis(text), &res), rich);
  EXPECT_TRUE(res.ok) << res.status;
}

INSTANTIATE_TEST_SUITE_P(Ends, LineEnds,
                         ::testing::Values(LineEndCase{"Lf", "\n"}, LineEndCase{"Cr", "\r"}),
                         [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(ResumeFileTest, LinesAfterTheLastAreIgnored) {
  const ResumeRecord rich = richRecord();
  ResumeResult res;
  // The record's bytes already end in CR LF, so this adds an empty line and then one with a value.
  // Both stand after the keep-cycles line and must not change the result.
  EXPECT_EQ(load(resumeFileBytes(rich) + "\r\nextra,1\r\n", &res), rich);
  EXPECT_TRUE(res.ok) << res.status;
}

// ---- values on reading ---------------------------------------------------------------------

struct MaxCyclesCase {
  const char* text;
  const char* back;  // nullptr: reading stops at line 1
};
void PrintTo(const MaxCyclesCase& c, std::ostream* os) { *os << c.text; }

class MaxCyclesOnReading : public ResumeFileTest,
                           public ::testing::WithParamInterface<MaxCyclesCase> {};

TEST_P(MaxCyclesOnReading, LimitOrStop) {
  std::vector<std::string> lines = linesOf(resumeFileBytes(richRecord()));
  lines[0] = std::string("Max周期数,") + GetParam().text;
  ResumeResult res;
  const ResumeRecord r = load(bytesOf(lines), &res);
  if (GetParam().back) {
    EXPECT_TRUE(res.ok) << res.status;
    EXPECT_EQ(r.MaxCycles, GetParam().back);
  } else {
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.line, 1);
    EXPECT_EQ(r, ResumeRecord{});  // nothing else read either
  }
}

// The limit is checked on the rounded number while the text is what gets stored: 499998.5 rounds
// to 499998 and stays as typed, 750000 is replaced by the limit. There is no lower limit, as -3
// shows. 3000000000, above the 32-bit signed range, stops the reading and is not limited.
INSTANTIATE_TEST_SUITE_P(Texts, MaxCyclesOnReading,
                         ::testing::Values(MaxCyclesCase{"750000", "500000"},
                                           MaxCyclesCase{"500000", "500000"},
                                           MaxCyclesCase{"499999.5", "500000"},  // rounds to even
                                           MaxCyclesCase{"499998.5", "499998.5"},
                                           MaxCyclesCase{" 12.5 ", " 12.5 "},  // text as it stands
                                           MaxCyclesCase{"-3", "-3"},
                                           MaxCyclesCase{"abc", nullptr},
                                           MaxCyclesCase{"", nullptr},
                                           MaxCyclesCase{"3000000000", nullptr}));

// Tick and text lines tolerate missing fields, giving 0 or an empty text. Other lines do not: an
// empty colour or a missing encoder channel stops the reading.
TEST_F(ResumeFileTest, MissingValuesOfTickAndTextLinesReadAsEmpty) {
  std::vector<std::string> lines = linesOf(resumeFileBytes(richRecord()));
  lines[1] = "ヒステリシス";      // no comma at all: empty text
  lines[6] = "格納選択,";         // both ticks read as 0
  lines[8] = "繰返し, 1 ";        // tick 1, empty count text
  lines[44] = "詳細データ格納パス,/only";
  ResumeResult res;
  const ResumeRecord r = load(bytesOf(lines), &res);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(r.Histerisis, "");
  EXPECT_EQ(r.SaveWavesCheck, 0);
  EXPECT_EQ(r.SaveScreenCheck, 0);
  EXPECT_EQ(r.RepeatCheck, 1);
  EXPECT_EQ(r.TotalRepeats, "");
  EXPECT_EQ(r.DetailDataFolder, "/only");
  EXPECT_EQ(r.DetailDataFile, "");
  EXPECT_EQ(r.DetailDataName, "");
}

// On these two lines a tick is taken from the number at the start of its field: "2x" gives 2,
// "abc" has none and gives 0, and 0.6 is rounded to 1. A number that is no tick state still stops
// the reading, as the TickThree case shows.
TEST_F(ResumeFileTest, LenientTicksTakeTheLeadingNumber) {
  std::vector<std::string> lines = linesOf(resumeFileBytes(richRecord()));
  lines[6] = "格納選択,2x,abc";
  lines[8] = "繰返し, 0.6 ,20";
  ResumeResult res;
  const ResumeRecord r = load(bytesOf(lines), &res);
  ASSERT_TRUE(res.ok) << res.status;
  EXPECT_EQ(r.SaveWavesCheck, 2);
  EXPECT_EQ(r.SaveScreenCheck, 0);
  EXPECT_EQ(r.RepeatCheck, 1);
}

// The start value is 1, so a 0 here comes from the line itself. Only the lower end is forgiven; a
// position past the end of the list stops the reading.
TEST_F(ResumeFileTest, NegativeSignalTypeBecomesTheFirstEntry) {
  std::vector<std::string> lines = linesOf(resumeFileBytes(richRecord()));
  lines[9] = "Ch1 信号タイプ, -3 ";
  ResumeResult res;
  EXPECT_EQ(load(bytesOf(lines), &res).ch[0].ChInputSignal, 0);
  EXPECT_TRUE(res.ok) << res.status;
}

// ---- damaged files -----------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  size_t line;  // 1-based line replaced
  std::string text;
  // Checks that the failing line was not applied (the record started at its start values).
  std::function<void(const ResumeRecord&)> notApplied;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedLine : public ResumeFileTest, public ::testing::WithParamInterface<DamageCase> {};

// Lines before the damaged one must be applied, and the damaged one and those after it must not.
// Since load starts from a fresh record, "not applied" means that the start value is still there.
TEST_P(DamagedLine, StopsThereKeepingEarlierAndLaterValuesApart) {
  const DamageCase& c = GetParam();
  const ResumeRecord rich = richRecord();
  std::vector<std::string> lines = linesOf(resumeFileBytes(rich));
  // c.line counts from 1, as the reader's messages do, while the vector counts from 0.
  lines[c.line - 1] = c.text;
  ResumeResult res;
  const ResumeRecord r = load(bytesOf(lines), &res);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.code(), -1);
  EXPECT_EQ(res.line, static_cast<int>(c.line)) << res.status;
  EXPECT_NE(res.status.find("line " + std::to_string(c.line)), std::string::npos) << res.status;
  EXPECT_EQ(r.MaxCycles, rich.MaxCycles);        // line 1, before every damaged line
  if (c.line < 48) {
    EXPECT_EQ(r.PLevel, ResumeRecord{}.PLevel);  // the level line, after it
    EXPECT_EQ(r.DaqCheck, ResumeRecord{}.DaqCheck);
  }
  EXPECT_EQ(r.EncoderStateHigh, ResumeRecord{}.EncoderStateHigh);  // the last line
  c.notApplied(r);
}

// The same start values that load() begins with; a field equal to them after a failed load was not
// touched.
const ResumeRecord kDesign{};

// Several cases put a valid value before the bad one on the same line, such as tick 1 before tick
// 3. The valid one must not be stored, so a line has to be parsed whole before any of it is
// applied.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedLine,
    ::testing::Values(
        DamageCase{"TickThree", 7, "格納選択, 1 , 3 ",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.SaveWavesCheck, kDesign.SaveWavesCheck); }},
        DamageCase{"TickBeyond16Bits", 9, "繰返し,99999,5",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.TotalRepeats, kDesign.TotalRepeats); }},
        DamageCase{"SignalTypeBeyondList", 10, "Ch1 信号タイプ, 9 ",  // Gate is channel 4's only
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[0].ChInputSignal, 1); }},
        DamageCase{"SignalTypeBeyondGate", 28, "Ch4 信号タイプ, 10 ",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[3].ChInputSignal, 1); }},
        DamageCase{"SignalTypeNotANumber", 16, "Ch2 信号タイプ,Period",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[1].ChInputSignal, 1); }},
        DamageCase{"ColourInHex", 11, "Ch1 のバック色,&HFFFF",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[0].BackColor, 65535); }},
        DamageCase{"ColourBeyond32Bits", 18, "Ch2 の文字色, 4294967295 ",
                   [](const ResumeRecord& r) {
                     // 4294967295 is 0xFFFFFFFF. It must be refused and not wrapped to -1, so the
                     // channel keeps its start colour.
                     EXPECT_EQ(r.ch[1].ForeColor, core::kColorButtonText);
                   }},
        DamageCase{"EmptyColour", 23, "Ch3 のバック色,",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[2].BackColor, 16776960); }},
        DamageCase{"DispOffTickMinusOne", 15, "Ch1 表示off,-1 ",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.ch[0].DispOffCheck, 0); }},
        DamageCase{"RejectFlagNotAWord", 41, "除外チェック/範囲, 1 , 4700 , 5200 ,Yes",
                   [](const ResumeRecord& r) {
                     EXPECT_EQ(r.OmitRangeEffect, 0);  // nothing of the line applied
                     EXPECT_EQ(r.RejectStart, 0);
                     EXPECT_FALSE(r.RejectRangeSet);
                     EXPECT_EQ(r.LimitPoints, "0.25");  // the line before it
                   }},
        DamageCase{"RejectEndNotANumber", 41, "除外チェック/範囲, 1 , 4700 ,end,True",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.RejectStart, 0); }},
        DamageCase{"FivePositions", 42, "Screen Layout, 1 , 2 , 3 , 4 , 5 ",
                   [](const ResumeRecord& r) {
                     // Three windows with two coordinates each need six numbers. With five, even
                     // the first window, whose pair is complete, keeps its place.
                     EXPECT_EQ(r.MainForm, kDesign.MainForm);
                     EXPECT_TRUE(r.RejectRangeSet);  // the line before it
                   }},
        DamageCase{"PositionBeyondSinglePrecision", 42,
                   "Screen Layout, 1 , 2 , 3 , 4 , 5 , 1E39 ",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.WaveFormAll, kDesign.WaveFormAll); }},
        DamageCase{"DetailSaveTickWord", 44, "詳細データ格納する/しない,True",
                   [](const ResumeRecord& r) {
                     // Ticks are numbers; the word "True" is accepted for the reject range flag
                     // but not here.
                     EXPECT_EQ(r.DDSaveCheck, 0);
                     EXPECT_EQ(r.ComparatorFilePath, "/home/op/比較器/limits,lot 7.csv");
                   }},
        DamageCase{"WaveSaveTickMissing", 46, "波形データ格納ファイルヘッダ/チェック,run5_Wave",
                   [](const ResumeRecord& r) {
                     EXPECT_EQ(r.WaveDataName, "");  // the name on the failing line is not taken
                     EXPECT_EQ(r.DetailDataName, "run5");
                   }},
        DamageCase{"EncoderChannelFive", 49, "エンコーダ A/B/Z, 3 , 5 , 0 ",
                   [](const ResumeRecord& r) {
                     // The first channel, 3, is valid, but the second, 5, is beyond the highest
                     // channel, 4. EncoderA must therefore stay at its start value as well.
                     EXPECT_EQ(r.EncoderA, kDesign.EncoderA);  // nothing of the line applied
                     EXPECT_EQ(r.EncoderPPR, kDesign.EncoderPPR);
                   }},
        DamageCase{"EncoderChannelMissing", 49, "エンコーダ A/B/Z, 3 , 1 ",
                   [](const ResumeRecord& r) { EXPECT_EQ(r.EncoderZ, kDesign.EncoderZ); }}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// A file cut after `keep` complete lines (or, with `partial`, followed by a part of the next).
struct CutCase {
  const char* name;
  size_t keep;
  const char* partial;
  int stopLine;
  // Gets the record that was read and the full one, so a case can say which values arrived and
  // which kept their start values.
  std::function<void(const ResumeRecord&, const ResumeRecord&)> check;  // (read, rich)
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutFile : public ResumeFileTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFile, RestoresUpToTheCut) {
  const CutCase& c = GetParam();
  const ResumeRecord rich = richRecord();
  std::vector<std::string> lines = linesOf(resumeFileBytes(rich));
  lines.resize(c.keep);
  // The partial text is added without a line end, as a write stopped in the middle of a line would
  // leave it.
  std::string bytes = bytesOf(lines) + core::toShiftJis(c.partial);
  ResumeResult res;
  const ResumeRecord r = load(bytes, &res);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.line, c.stopLine) << res.status;
  EXPECT_FALSE(res.status.empty());
  c.check(r, rich);
}

// The cuts fall at the start, around the screen layout, inside the comment, before the level and
// among the encoder lines. Each case checks a value just before the cut and one just after it.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutFile,
    ::testing::Values(
        CutCase{"Empty", 0, "", 1,
                [](const ResumeRecord& r, const ResumeRecord&) { EXPECT_EQ(r, kDesign); }},
        CutCase{"AfterScreenLayoutLine", 42, "", 43,
                [](const ResumeRecord& r, const ResumeRecord& rich) {
                  EXPECT_EQ(r.MainForm, rich.MainForm);
                  EXPECT_EQ(r.WaveForm, rich.WaveForm);
                  EXPECT_EQ(r.WaveFormAll, rich.WaveFormAll);
                  EXPECT_EQ(r.RejectEnd, rich.RejectEnd);
                  EXPECT_EQ(r.Comment, rich.Comment);
                  EXPECT_EQ(r.ComparatorFilePath, "");
                  EXPECT_EQ(r.DDSaveCheck, kDesign.DDSaveCheck);
                  EXPECT_EQ(r.DetailDataFolder, "");
                  EXPECT_EQ(r.WDSaveCheck, kDesign.WDSaveCheck);
                  EXPECT_EQ(r.DaqCheck, kDesign.DaqCheck);
                  EXPECT_EQ(r.PLevel, kDesign.PLevel);
                }},
        CutCase{"RightAfterScreenLayoutLabel", 41, "Screen Layout,", 42,
                [](const ResumeRecord& r, const ResumeRecord& rich) {
                  EXPECT_EQ(r.RejectStart, rich.RejectStart);
                  EXPECT_EQ(r.MainForm, kDesign.MainForm);
                  EXPECT_EQ(r.WaveFormAll, kDesign.WaveFormAll);
                  EXPECT_EQ(r.ComparatorFilePath, "");
                }},
        CutCase{"InsideTheComment", 35, "", 36,
                [](const ResumeRecord& r, const ResumeRecord& rich) {
                  EXPECT_EQ(r.ch[3].DispOffCheck, rich.ch[3].DispOffCheck);
                  // No closing "//" was found, so the load fails, yet the comment lines read so
                  // far are kept: here the first of four.
                  EXPECT_EQ(r.Comment, "第1行: 周期測定");  // what was there
                  EXPECT_EQ(r.LimitPoints, kDesign.LimitPoints);
                }},
        CutCase{"BeforeTheLevelLine", 47, "", 48,
                [](const ResumeRecord& r, const ResumeRecord& rich) {
                  EXPECT_EQ(r.DaqCheck, rich.DaqCheck);
                  EXPECT_EQ(r.PLevel, kDesign.PLevel);
                  EXPECT_EQ(r.EncoderA, kDesign.EncoderA);
                }},
        CutCase{"AmongTheEncoderLines", 50, "", 51,
                [](const ResumeRecord& r, const ResumeRecord& rich) {
                  EXPECT_EQ(r.PLevel, rich.PLevel);
                  EXPECT_EQ(r.EncoderZ, rich.EncoderZ);
                  EXPECT_EQ(r.EncoderPPR, rich.EncoderPPR);
                  EXPECT_EQ(r.EncoderPhaseLow, kDesign.EncoderPhaseLow);
                }}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// Every cut fails, except within the level line or right after it (where a file of an older
// build ends), within the encoder's last line (texts), right after it (a file written before
// the window size), within the height, right after the size line (a file written before the
// record settings) and within the last tick.
TEST_F(ResumeFileTest, EveryCutOfAFileFailsWithoutReadingPastIt) {
  const std::string full = resumeFileBytes(richRecord());
  // lineStart - 2 is where the break that ends the previous line begins. Searching backwards from
  // one byte earlier skips it and finds the break before that line, and adding 2 gives the line's
  // first byte.
  const auto lineBefore = [&](size_t lineStart) { return full.rfind("\r\n", lineStart - 3) + 2; };
  // The search text includes the breaks on both sides, so it matches only a whole line. Adding 2
  // steps over the leading break.
  const size_t levelLine = full.find(core::toShiftJis("\r\nセンタレベル,45\r\n")) + 2;
  const size_t levelEnd = full.find("\r\n", levelLine) + 2;
  const size_t keepLine = full.rfind("\r\n", full.size() - 3) + 2;  // "Keep Cycles", last
  const size_t databaseLine = lineBefore(keepLine);
  const size_t stationLine = lineBefore(databaseLine);
  const size_t sizeLine = lineBefore(stationLine);                    // the window size
  const size_t stateLine = lineBefore(sizeLine);                      // the encoder's last line
  // A cut at this offset keeps the comma and the space but no digit, so the field is blank and the
  // load must fail. From one byte later the number has begun, and the loop makes no demand there.
  const size_t heightField = full.rfind(',', stationLine) + 2;        // the space before the height
  const size_t keepField = full.rfind(',') + 2;                       // the space before the tick
  for (size_t cut = 0; cut < full.size(); ++cut) {
    ResumeRecord r;
    // Reads from memory, without a file, because this runs once for each byte of the record.
    const ResumeResult res = readResumeBytes(std::string_view(full).substr(0, cut), r);
    // Cuts that match neither branch lie inside the encoder's last line, the height or the last
    // tick. A shortened value there can still look valid, so just the call itself is exercised.
    if ((cut > levelLine && cut <= levelEnd) || cut == sizeLine || cut == stationLine) {
      ASSERT_TRUE(res.ok) << "cut at byte " << cut << ": " << res.status;
    } else if (cut <= stateLine || (cut > sizeLine && cut <= heightField) ||
               (cut > stationLine && cut <= keepField)) {
      ASSERT_FALSE(res.ok) << "cut at byte " << cut;
      ASSERT_GE(res.line, 1);
      ASSERT_FALSE(res.status.empty());
    }
    if (cut == sizeLine) {
      ASSERT_TRUE(res.ok) << res.status;
      EXPECT_EQ(r.MainFormSize, ResumeRecord{}.MainFormSize);
    }
    // A file that ends after the size line is complete, and the record settings simply keep their
    // start values.
    if (cut == stationLine) {
      ASSERT_TRUE(res.ok) << res.status;
      EXPECT_EQ(r.RecordDatabase, "");
      EXPECT_EQ(r.KeepCycles, kTickClear);
    }
  }
}

TEST_F(ResumeFileTest, RandomBytesNeverCrashAndNeverClaimAFullRead) {
  // A fixed seed makes a failure repeatable, and the use of plain remainders keeps the sequence
  // independent of the library's distributions.
  std::mt19937 rng(12345);
  const std::string full = resumeFileBytes(richRecord());
  for (int round = 0; round < 300; ++round) {
    std::string bytes = full;
    // Overwrite a few bytes with anything, NUL, CR, LF and commas included.
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int h = 0; h < hits; ++h) bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xFF);
    ResumeRecord r;
    const ResumeResult res = readResumeBytes(bytes, r);
    // Success is allowed here, because the changed bytes may fall inside a text value. A failure
    // must come with a message.
    if (!res.ok) {
      ASSERT_FALSE(res.status.empty());
    }
  }
  for (int round = 0; round < 50; ++round) {
    // Pure noise of 0 to 4095 bytes. Unlike the damaged copies it must fail in each round, and
    // that includes a length of 0.
    std::string noise(rng() % 4096, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng() & 0xFF);
    ResumeRecord r;
    EXPECT_FALSE(readResumeBytes(noise, r).ok);
  }
}

// The record is filled beforehand, so the test shows that a failed load leaves values alone and
// does not reset them.
TEST_F(ResumeFileTest, MissingFileKeepsEverySetting) {
  ResumeRecord r = richRecord();
  const ResumeResult res = LoadResumeParam(dir_ + "/Parameter/none.txt", r);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.code(), -1);
  EXPECT_NE(res.status.find("No resume file"), std::string::npos) << res.status;
  EXPECT_EQ(r, richRecord());
}

// A comment longer than 64 KiB keeps its first 64 KiB, cut at a character boundary; the rest is
// dropped with a note, and every setting after the comment is read as usual. Shapes: one line
// without a space, one line of three-byte characters, many lines.
TEST_F(ResumeFileTest, LongCommentIsCutAt64KiBAndTheLinesAfterItStillRead) {
  // The sizes are above the comment limit but well below the 1 MiB limit of the file, so the load
  // reaches the cutting and is not refused beforehand. The longest has 8960 lines of 80 bytes,
  // about 709 KiB with the added CRs.
  const struct {
    const char* name;
    std::string comment;
  } cases[] = {
      {"one line of 300 KB", std::string(300 << 10, 'x')},
      {"one line of Japanese", [] {
         std::string t;
         while (t.size() < (200 << 10)) t += "周期";
         return t;
       }()},
      {"lines of 80", [] {
         std::string t;
         for (int i = 0; t.size() < (700 << 10); ++i) t += std::string(79, 'a' + i % 26) + "\n";
         return t;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeRecord rich = richRecord();
    rich.Comment = c.comment;
    ResumeResult res;
    const ResumeRecord back = load(resumeFileBytes(rich), &res);
    EXPECT_TRUE(res.ok) << res.status;
    ASSERT_LE(back.Comment.size(), kMaxCommentBytes);
    // A cut at a character boundary may lose up to two bytes. For three-byte characters 65536
    // leaves a remainder of 1, so 65535 bytes are kept, which is 21845 characters.
    EXPECT_GT(back.Comment.size(), kMaxCommentBytes - 3);
    EXPECT_EQ(c.comment.compare(0, back.Comment.size(), back.Comment), 0);
    // Half a character has no Shift_JIS form and would be written as a question mark, and the test
    // comments contain none of their own.
    EXPECT_EQ(core::toShiftJis(back.Comment).find('?'), std::string::npos) << "a split character";
    EXPECT_EQ(res.note, "the comment is longer than 64 KiB: its first 64 KiB are kept and the "
                        "rest is dropped");
    // The status repeats the note as a sentence of its own after the success message, so both
    // texts must change together.
    EXPECT_EQ(res.status, "Restored the settings from " + path_ +
                              ". The comment is longer than 64 KiB: its first 64 KiB are kept "
                              "and the rest is dropped.");
    ResumeRecord expect = rich;
    expect.Comment = back.Comment;
    EXPECT_EQ(back, expect);  // the margin, positions, paths and the rest after the comment
  }
  // 64 KiB exactly is kept whole, without a note.
  ResumeRecord rich = richRecord();
  // The limit itself is still allowed; the cut starts with the first byte above it.
  rich.Comment = std::string(kMaxCommentBytes, 'y');
  ResumeResult res;
  EXPECT_EQ(load(resumeFileBytes(rich), &res), rich);
  EXPECT_EQ(res.note, "");
}

// A resume file over 1 MiB is not read at all: every setting keeps its value and the status
// says why. One of 1 MiB is read.
TEST_F(ResumeFileTest, FileOverOneMebibyteIsNotRead) {
  ResumeRecord big = richRecord();
  // The comment alone is as large as the limit, so the other lines push the file over it.
  big.Comment = std::string(kMaxResumeFileBytes, 'z');
  ResumeResult res;
  EXPECT_EQ(load(resumeFileBytes(big), &res), ResumeRecord{});
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.status, "The resume file " + path_ +
                            " is larger than 1 MiB and is not read; the settings keep their "
                            "previous values.");
  std::string fits = resumeFileBytes(richRecord());
  // The first "//" followed by a break is the closing mark, as the rich comment has no such line
  // and the slashes of the database address are followed by more text. The filler becomes one more
  // comment line, and the 2 stands for its CR LF, so the file ends up exactly at the limit.
  fits.insert(fits.find("//\r\n"),
              std::string(kMaxResumeFileBytes - fits.size() - 2, 'z') + "\r\n");
  ASSERT_EQ(fits.size(), kMaxResumeFileBytes);
  load(fits, &res);
  // The comment is now far above 64 KiB and gets cut, which still counts as a successful load.
  EXPECT_TRUE(res.ok) << res.status;
}

TEST_F(ResumeFileTest, FolderInPlaceOfTheFileIsReportedAndKeepsEverySetting) {
  // A folder exists at the path but cannot be read as a file, so the message must differ from the
  // one for a missing file.
  fs::create_directory(path_);
  ResumeRecord r = richRecord();
  const ResumeResult res = LoadResumeParam(path_, r);
  EXPECT_FALSE(res.ok);
  EXPECT_NE(res.status.find("Cannot read"), std::string::npos) << res.status;
  EXPECT_EQ(r, richRecord());
}

// ---- writing failures ------------------------------------------------------------------------

// Runs fn in a child process and returns its exit code and the text it wrote to the pipe.
std::pair<int, std::string> inChild(const std::function<int(int fd)>& fn) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return {-1, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    ::_exit(fn(pipeFd[1]));
  }
  ::close(pipeFd[1]);
  // Reading ends when the last write end of the pipe is closed, so the parent must have closed its
  // own copy first. Waiting comes after reading; a child with much to write could otherwise block
  // on a full pipe while the parent waits for it.
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no test accepts as its expected
  // result.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The code is 0 when the save failed, which is what the callers expect, and 1 when it claims
// success. The message travels through the pipe, as the child's memory is not visible to the
// parent.
int saveAndReport(int fd, const std::string& path) {
  const ResumeResult res = SaveResumeParam(path, richRecord());
  (void)!::write(fd, res.status.data(), res.status.size());
  return res.ok ? 1 : 0;
}

// Differs from the 0 and 1 of saveAndReport, so a failed set-up in the child is not mistaken for a
// result of the save. It is used for the size limit too.
constexpr int kCannotDropRights = 3;

TEST_F(ResumeFileTest, ReadOnlyFolderKeepsThePreviousFile) {
  const std::string previous = readBytes(kFixtures + "design_values.txt");
  writeBytes(path_, previous);
  // mkdtemp makes the folder accessible to its owner alone. Another account needs the execute
  // permission to get through it to Parameter; without that the save would fail for the wrong
  // reason.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir_ + "/Parameter", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  // The groups and the group id are given up before the user id, because after setuid the process
  // no longer has the right to change them.
  auto [code, status] = inChild([&](int fd) {
    // The super-user writes into read-only folders: act as an ordinary account.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return kCannotDropRights;
    return saveAndReport(fd, path_);
  });
  if (code == kCannotDropRights) GTEST_SKIP() << "cannot act as an ordinary account here";
  EXPECT_EQ(code, 0) << "a failed write was reported as success: " << status;
  EXPECT_NE(status.find("Failed to save"), std::string::npos) << status;
  EXPECT_EQ(readBytes(path_), previous);
  // Neither the temporary file nor anything else may appear next to the old file.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"Resume340.txt"});
}

TEST_F(ResumeFileTest, WriteFailingHalfwayKeepsThePreviousFileAndLeavesNoTemporary) {
  const std::string previous = readBytes(kFixtures + "design_values.txt");
  writeBytes(path_, previous);
  auto [code, status] = inChild([&](int fd) {
    // Files may grow to 300 bytes only: the write stops in the middle of the file.
    ::signal(SIGXFSZ, SIG_IGN);
    // Ignoring SIGXFSZ makes a write beyond the limit fail with an error; by default the signal
    // would end the child before it could report. The limit applies to regular files, so the
    // message still gets through the pipe.
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    // Only the soft limit is lowered. The hard one stays as getrlimit returned it, so no special
    // rights are needed.
    lim.rlim_cur = 300;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return kCannotDropRights;
    return saveAndReport(fd, path_);
  });
  ASSERT_NE(code, kCannotDropRights);
  EXPECT_EQ(code, 0) << "a failed write was reported as success: " << status;
  EXPECT_NE(status.find("writing failed"), std::string::npos) << status;
  EXPECT_EQ(readBytes(path_), previous);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"Resume340.txt"});
}

// Saving does not create the folder: it is still absent afterwards, which is why the fixture makes
// Parameter itself.
TEST_F(ResumeFileTest, MissingFolderFailsAndSaysSo) {
  const ResumeResult res = SaveResumeParam(dir_ + "/NoSuchFolder/Resume340.txt", ResumeRecord{});
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.code(), -1);
  EXPECT_NE(res.status.find("Failed to save"), std::string::npos) << res.status;
  EXPECT_FALSE(fs::exists(dir_ + "/NoSuchFolder"));
}

TEST_F(ResumeFileTest, SaveReplacesALongerFileWholeAndKeepsItsPermissions) {
  // Much longer than the saved file, so any leftover of the old content would show in the byte
  // comparison.
  writeBytes(path_, std::string(100000, 'x'));
  // An unusual set of permissions, so that keeping them can be told from creating the file anew
  // with default ones.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveResumeParam(path_, ResumeRecord{}).ok);
  EXPECT_EQ(readBytes(path_), readBytes(kFixtures + "design_values.txt"));
  EXPECT_EQ(fs::status(path_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"Resume340.txt"});
}

// ---- the record and the analysis snapshot ------------------------------------------------------

TEST(ResumeRecordSettings, CopiesTheSharedValuesBothWays) {
  const ResumeRecord rich = richRecord();
  core::Settings s;
  copyRecordToSettings(rich, s);
  EXPECT_EQ(s.PLevel, "45");
  EXPECT_EQ(s.Histerisis, "12.5");
  EXPECT_EQ(s.SmoothingNo, "5");
  EXPECT_EQ(s.MaxCycles, "25000");
  EXPECT_EQ(s.LimitPoints, "0.25");
  // The snapshot holds plain flags where the record holds tick states; ticked becomes true, clear
  // and grey become false.
  EXPECT_TRUE(s.OmitRangeEffect);
  EXPECT_EQ(s.SampleNo, "ロット7 A");
  EXPECT_EQ(s.SampleIndex, "42");
  EXPECT_EQ(s.ch[0].InputSignal, "P.W.(%)");
  EXPECT_EQ(s.ch[1].InputSignal, "Min");
  EXPECT_TRUE(s.isGate(3));
  EXPECT_TRUE(s.ch[0].DispOff);
  EXPECT_FALSE(s.ch[3].DispOff);  // grey is not ticked
  EXPECT_EQ(s.ch[1].BackColor, rich.ch[1].BackColor);
  EXPECT_EQ(s.ch[2].ForeColor, rich.ch[2].ForeColor);
  EXPECT_EQ(s.ch[3].VRate, "0.5");
  EXPECT_EQ(s.ch[2].SigName, "エンコーダ相3");
  // The snapshot's numbers are one less than the record's: 3 becomes 2, 1 becomes 0, and 0, no
  // channel chosen, becomes -1.
  EXPECT_EQ(s.Encoder.A, 2);
  EXPECT_EQ(s.Encoder.B, 0);
  EXPECT_EQ(s.Encoder.Z, -1);  // "—"
  EXPECT_EQ(s.Encoder.PPR, "1024");
  EXPECT_EQ(s.Encoder.PhaseLow, "-100");
  EXPECT_EQ(s.Encoder.StateHigh, "35");

  // Starts as a copy of the rich record and not as a fresh one, because the snapshot carries only
  // part of the settings; the others must come through the copy untouched.
  ResumeRecord back = rich;
  copySettingsToRecord(s, back);
  // Channel 4 is grey and its flag false. As grey already counts as not ticked, the tick is left
  // as it is and not changed to clear.
  EXPECT_EQ(back, rich);  // the grey tick survives the way through the flag
}

TEST(ResumeRecordSettings, ListPositionsAndTicksAtTheEdges) {
  ResumeRecord r;
  r.ch[0].ChInputSignal = -1;  // no entry chosen: the snapshot keeps its text
  r.ch[1].ChInputSignal = 9;   // Gate is no entry of channel 2's list
  core::Settings s;
  // Set before the copy, to show that position -1 leaves the text alone and does not clear it.
  s.ch[0].InputSignal = "typed";
  copyRecordToSettings(r, s);
  EXPECT_EQ(s.ch[0].InputSignal, "typed");
  // Position 9 is refused for channel 2, so the snapshot keeps the "Period" it was constructed
  // with.
  EXPECT_EQ(s.ch[1].InputSignal, "Period");

  s.ch[1].InputSignal = "Gate";
  s.ch[3].InputSignal = "Gate";
  s.OmitRangeEffect = true;
  s.ch[2].DispOff = false;
  // Here the tick and the flag disagree: ticked in the record, false in the snapshot. The flag
  // wins and the tick becomes clear, in contrast to the grey tick, which agrees with false.
  r.ch[2].DispOffCheck = kTickTicked;
  copySettingsToRecord(s, r);
  EXPECT_EQ(r.ch[0].ChInputSignal, -1);
  // "Gate" has a position in channel 4's list alone, so the same text gives -1 for channel 2 and 9
  // for channel 4.
  EXPECT_EQ(r.ch[1].ChInputSignal, -1);
  EXPECT_EQ(r.ch[3].ChInputSignal, 9);
  EXPECT_EQ(r.OmitRangeEffect, kTickTicked);
  EXPECT_EQ(r.ch[2].DispOffCheck, kTickClear);
}

TEST(ResumeRecordState, DetailDataNamesBothWays) {
  ResumeRecord r = richRecord();
  MainState st;
  copyRecordToState(r, st);
  EXPECT_EQ(st.DetailDataFolder, "/home/op/詳細");
  EXPECT_EQ(st.WaveDataName, "run5_Wave");
  // One name is changed between the two copies, so the way back is shown to carry the new value
  // while the names next to it stay.
  st.DetailDataFile = "other.csv";
  copyStateToRecord(st, r);
  EXPECT_EQ(r.DetailDataFile, "other.csv");
  EXPECT_EQ(r.DetailDataName, "run5");
}

// The record and the snapshot each have their own default values, and this keeps the two sets in
// step. The window place at the end follows from the design size 13425 by 6705: 0.7 * 13425 is
// 9397.5 and 0.5 * 6705 is 3352.5.
TEST(ResumeRecordDefaults, DesignValuesOfTheWindow) {
  const ResumeRecord r;
  core::Settings s;
  copyRecordToSettings(r, s);
  const core::Settings design;
  EXPECT_EQ(s.PLevel, design.PLevel);
  EXPECT_EQ(s.MaxCycles, design.MaxCycles);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s.ch[c].InputSignal, "Period");
    EXPECT_EQ(s.ch[c].BackColor, design.ch[c].BackColor);
    EXPECT_EQ(s.ch[c].ForeColor, design.ch[c].ForeColor);
  }
  // The encoder numbers pass through the shift by one, so the record's defaults 1, 2 and 3 must
  // match the snapshot's 0, 1 and 2.
  EXPECT_EQ(s.Encoder, core::EncoderSettings{});
  // The all-channel waveform window sits at 0.7 and 0.5 of the main window from its corner.
  EXPECT_EQ(r.WaveFormAll, (WindowPlace{9397.5f, 3352.5f}));
}

}  // namespace
}  // namespace pm::shell
