// SPDX-License-Identifier: GPL-3.0-or-later
// "Copy Screens", "Select Data File Path" and "Do": the files they write, read back with real
// decoders, and every failure reported as one.
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "sources/wave_file.h"
#include "waveform_test_support.h"

namespace pm::ui::testing {
namespace {

namespace fs = std::filesystem;

// A picture with four coloured quarters, so a decoded copy can be told from another picture.
QImage quarters(int w, int h) {
  // A new QImage holds unset pixels, so the four rectangles must cover all of it. The right and
  // bottom ones take w - w / 2 and h - h / 2 for that: at a width of 5 the left part is 2 wide and
  // the right part 3.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
  p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
  return img;
}

// Encodes in memory: the buffer writes straight into bytes, so no file is needed to play the
// instrument's answer.
QByteArray pngOf(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// Decodes a file with the decoder its contents call for; a null image when it is none.
QImage decode(const fs::path& p, QByteArray* format = nullptr) {
  QImageReader reader(QString::fromStdString(p.string()));
  // The file's extension is ignored from here on, so a JPEG stored under a .png name is reported
  // as "jpeg" and fails the format checks.
  reader.setDecideFormatFromContent(true);
  // Asked before read(), while the reader still stands at the start of the picture. It is empty
  // when no decoder recognizes the contents.
  if (format) *format = reader.format();
  return reader.read();
}

// Runs the save commands in a temporary folder with the screen, the question box and the
// instrument replaced by hooks. Each hook records its call in a member and answers from another,
// so a test changes an answer between two commands without installing the hook again.
class WaveformSave : public WaveformTest {
 protected:
  WaveformSave() {
    rig.state.DataFolder = dir.str();
    fs::create_directories(dir.path() / "OutputData");
    // A reference, so the assignments below reach the commands object itself; single tests replace
    // or clear a hook later in the same way.
    WaveformHooks& h = rig.commands.hooks();
    h.status = [this](const QString& t) { statusTexts.push_back(t.toStdString()); };
    // Visibility is noted at the moment of the grab, because the windows are shown again by the
    // time the command returns and a later look could not tell which one was hidden.
    h.grabScreen = [this] {
      ++grabs;
      visibleAtGrab.push_back({mainWindow.isVisible(), rig.all.isVisible()});
      return QPixmap::fromImage(screen);
    };
    // The hook receives the text before the title, but the record is joined as title|text.
    h.askYesNo = [this](QWidget*, const QString& text, const QString& title) {
      asked.push_back((title + "|" + text).toStdString());
      return answerYes;
    };
    h.dsoScreen = [this] {
      ++dsoAsks;
      return dsoAnswer;
    };
    // The window has to be visible at first, or the checks that it is hidden for one grab and
    // shown again afterwards would mean nothing.
    mainWindow.resize(200, 100);
    mainWindow.show();
  }
  std::string lastStatus() const { return statusTexts.empty() ? "" : statusTexts.back(); }
  // Square waves with 100 samples to a level, starting low. The amplitude grows with the channel,
  // up to 4 * 4096 = 16384 for the last one, which still fits int16_t.
  void loadWaves() {
    rig.load(3000, [](int ch, int32_t i) { return int16_t((i / 100 % 2 ? 4096 : -4096) * (ch + 1)); });
  }

  // Declared before rig and therefore destroyed after it, so the folder object outlives the state
  // that holds its path.
  TempDir dir;
  WaveRig rig;
  QWidget mainWindow;
  // The quarters meet at (160, 100); the tests sample points well away from these edges.
  QImage screen = quarters(320, 200);
  int grabs = 0;
  // Whether the main window and the all-channel waveform window were visible during one grab.
  struct Visible {
    bool main, wave;
  };
  std::vector<Visible> visibleAtGrab;
  std::vector<std::string> statusTexts;
  std::vector<std::string> asked;
  bool answerYes = true;
  int dsoAsks = 0;
  // The picture's bytes, then an error text. Bytes with an empty text stand for a screen that was
  // received.
  DsoScreen dsoAnswer{pngOf(quarters(64, 48)), {}};
};

TEST_F(WaveformSave, CopyScreensWritesNumberedJpegsThatDecode) {
  loadWaves();  // the all-channel window is open
  // The same name twice: the running copy count goes into the file name, so the second call writes
  // Sample1_1_* beside Sample1_0_* instead of replacing it.
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  EXPECT_EQ(rig.state.ScreenCopyCount, 2);
  for (const char* name : {"Sample1_0_Main.jpg", "Sample1_0_Wave.jpg", "Sample1_1_Main.jpg",
                           "Sample1_1_Wave.jpg"}) {
    QByteArray format;
    const QImage img = decode(dir.path() / "OutputData" / name, &format);
    ASSERT_FALSE(img.isNull()) << name;
    EXPECT_EQ(format, "jpeg") << name;
    EXPECT_EQ(img.size(), screen.size()) << name;
    // Lossy, but each quarter keeps its colour.
    const QColor tl = img.pixelColor(40, 40), br = img.pixelColor(280, 160);
    // High red with low green tells the red quarter from the white one, which is high in all three
    // colours.
    EXPECT_GT(tl.red(), 200) << name;
    EXPECT_LT(tl.green(), 60) << name;
    // High blue together with high green holds for the white quarter alone; red, green and blue
    // each lack at least one of them.
    EXPECT_GT(br.blue(), 200) << name;
    EXPECT_GT(br.green(), 200) << name;
  }
  // The main picture without the waveform window, the waveform picture without the main
  // window; both visible again afterwards.
  ASSERT_EQ(visibleAtGrab.size(), 4u);
  // Entries 0 and 1 come from the first command, the main picture before the waveform picture; 2
  // and 3 come from the second.
  EXPECT_TRUE(visibleAtGrab[0].main);
  EXPECT_FALSE(visibleAtGrab[0].wave);
  EXPECT_FALSE(visibleAtGrab[1].main);
  EXPECT_TRUE(visibleAtGrab[1].wave);
  EXPECT_TRUE(mainWindow.isVisible());
  EXPECT_TRUE(rig.all.isVisible());
  // A copy that succeeds reports nothing, so any text here would be a failure.
  EXPECT_TRUE(statusTexts.empty());
}

// No waves are loaded, so the waveform window was not opened. The copy count still rises by one,
// just as it does for a pair of pictures.
TEST_F(WaveformSave, CopyScreensWithoutAWaveformWindowWritesTheMainPictureOnly) {
  rig.commands.SaveWave_Click(&mainWindow, "Run", "7");
  EXPECT_TRUE(fs::exists(dir.path() / "OutputData" / "Run7_0_Main.jpg"));
  EXPECT_FALSE(fs::exists(dir.path() / "OutputData" / "Run7_0_Wave.jpg"));
  EXPECT_EQ(grabs, 1);
  EXPECT_EQ(rig.state.ScreenCopyCount, 1);
}

TEST_F(WaveformSave, CopyScreensReportsAScreenThatCannotBeGrabbed) {
  rig.commands.hooks().grabScreen = [] { return QPixmap(); };
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  EXPECT_EQ(lastStatus(),
            "Failed to copy the screen to Sample1_0_Main.jpg. The screen could not be grabbed.");
  EXPECT_FALSE(fs::exists(dir.path() / "OutputData" / "Sample1_0_Main.jpg"));
  // The main window has to come back on the failure path too, or the user would be left without
  // it.
  EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(WaveformSave, CopyScreensReportsAFileThatCannotBeWritten) {
  // Replacing the folder by a plain file makes both creating the folder and writing into it
  // impossible, without depending on access rights, which would not stop a test run as root.
  fs::remove_all(dir.path() / "OutputData");
  { std::ofstream(dir.path() / "OutputData") << "a file where the folder belongs"; }
  loadWaves();
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  ASSERT_FALSE(statusTexts.empty());
  // The full stop right after "screen" matters: this text names no file, unlike the one for a
  // failed grab, which goes on with "to Sample1_0_Main.jpg".
  EXPECT_NE(lastStatus().find("Failed to copy the screen."), std::string::npos) << lastStatus();
  EXPECT_TRUE(mainWindow.isVisible());
  EXPECT_TRUE(rig.all.isVisible());
}

TEST_F(WaveformSave, CopyScreensCreatesAMissingOutputFolder) {
  // The fixture made this folder, so it has to go first.
  fs::remove_all(dir.path() / "OutputData");
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  EXPECT_FALSE(decode(dir.path() / "OutputData" / "Sample1_0_Main.jpg").isNull());
}

// On the offscreen platform no window covers the whole screen, so the real grab has nothing
// to give: the command says so instead of writing a file.
TEST_F(WaveformSave, CopyScreensWithTheRealGrab) {
  rig.commands.hooks().grabScreen = nullptr;
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  const fs::path file = dir.path() / "OutputData" / "Sample1_0_Main.jpg";
  // Which branch runs depends on the platform. Both rule out a file that does not decode and a
  // failure that goes unreported.
  if (fs::exists(file)) {
    EXPECT_FALSE(decode(file).isNull());
    EXPECT_TRUE(statusTexts.empty());
  } else {
    EXPECT_EQ(lastStatus(),
              "Failed to copy the screen to Sample1_0_Main.jpg. The screen could not be grabbed.");
  }
}

TEST_F(WaveformSave, DoStoresTheWavesAndTheInstrumentScreen) {
  loadWaves();
  // The first flag asks for the waves, the second for the instrument's screen.
  rig.commands.WaveSave_Click("Sample", "1", true, true);
  const fs::path csv = dir.path() / "Data" / "Sample1.csv";
  const fs::path png = dir.path() / "VScreen" / "Sample1.png";
  ASSERT_TRUE(fs::exists(csv)) << "the Data folder is created";
  core::Model back;
  // The reader fills the tables of back through these pointers, so the comparison below is with a
  // separate model and not with the one that was saved.
  float* ch[4] = {back.ChWave(0), back.ChWave(1), back.ChWave(2), back.ChWave(3)};
  std::string reason;
  ASSERT_EQ(sources::ReadWaveFile(csv.string(), back.setup, ch, nullptr, reason), 0) << reason;
  EXPECT_EQ(back.setup.Points, 3000);
  // Sample 150 lies in the second run of 100, the high level, and channel index 1 has twice the
  // base amplitude, so a swapped channel or a shifted row would show.
  EXPECT_FLOAT_EQ(back.ChWave(1)[150], rig.model->ChWave(1)[150]);

  QByteArray format;
  const QImage img = decode(png, &format);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(format, "png");
  EXPECT_EQ(img.size(), QSize(64, 48));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
  const std::vector<std::string> texts = {"Stored the Data to the File.",
                                          "Storing the DSO's Screen.",
                                          "Copmpleted Storing the DSO's Screen."};
  EXPECT_EQ(statusTexts, texts);
}

// Answering No ends the whole command, including the screen that was asked for as well; answering
// Yes replaces the file.
TEST_F(WaveformSave, DoAsksBeforeOverwritingAndNoStoresNothing) {
  loadWaves();
  fs::create_directories(dir.path() / "Data");
  { std::ofstream(dir.path() / "Data" / "Sample1.csv") << "older file"; }
  answerYes = false;
  rig.commands.WaveSave_Click("Sample", "1", true, true);
  EXPECT_EQ(asked, std::vector<std::string>{"Confirmation|May I Overwrite?"});
  EXPECT_EQ(statusTexts, std::vector<std::string>{"Aborted Storing the Data to the File."});
  EXPECT_EQ(dsoAsks, 0) << "the instrument screen is not stored either";
  EXPECT_FALSE(fs::exists(dir.path() / "VScreen"));
  std::ifstream in(dir.path() / "Data" / "Sample1.csv");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "older file");

  answerYes = true;
  // Without the screen this time, so that the last status text is the one about the waves.
  rig.commands.WaveSave_Click("Sample", "1", true, false);
  EXPECT_EQ(lastStatus(), "Stored the Data to the File.");
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(WaveformSave, DoReportsAWaveFileThatWasNotStored) {
  struct Case {
    const char* what;
    bool waves;                // a wave set is loaded
    // The path is relative to the case's own data folder; null puts nothing in the way.
    const char* dataInTheWay;  // a file where the Data folder or the wave file belongs
    // Null checks the common beginning alone, a text starting with a dot is compared with the end
    // of the message, and any other with the whole of it.
    const char* status;
  };
  const Case cases[] = {
      {"no waves", false, nullptr, "Failed to store the Data to the File. No waves are loaded."},
      {"Data is a file", true, "Data", nullptr},
      {"the wave file is a folder", true, "Data/Sample1.csv/x",
       ".csv cannot be written: renaming failed: Is a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that what one case puts in the way cannot disturb the next.
    TempDir folder;
    rig.state.DataFolder = folder.str();
    rig.state.WavesLoaded = c.waves;
    if (c.dataInTheWay) {
      const fs::path p = folder.path() / c.dataInTheWay;
      // For "Data/Sample1.csv/x" this makes Sample1.csv a folder that is not empty, so the
      // finished file cannot be renamed over it. For "Data" the parent is there already and Data
      // itself becomes the file.
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
    }
    statusTexts.clear();
    answerYes = true;
    rig.commands.WaveSave_Click("Sample", "1", true, false);
    ASSERT_EQ(statusTexts.size(), 1u);
    // rfind with position 0 tests whether the message starts with this text.
    EXPECT_EQ(statusTexts[0].rfind("Failed to store the Data to the File. ", 0), 0u)
        << statusTexts[0];
    if (c.status) {
      // The whole text, or its end: the folder is a new one each time.
      const std::string status = c.status;
      EXPECT_EQ(status[0] == '.' ? statusTexts[0].substr(statusTexts[0].size() - status.size())
                                 : statusTexts[0],
                status);
    }
    // Asks for a regular file because in the last case a folder of this name exists on purpose.
    EXPECT_FALSE(fs::is_regular_file(folder.path() / "Data" / "Sample1.csv"));
  }
}

TEST_F(WaveformSave, DoReportsAnInstrumentScreenThatFailed) {
  struct Case {
    const char* what;
    DsoScreen answer;
    const char* status;
  };
  const Case cases[] = {
      {"link failed", {{}, "The instrument does not answer."},
       "Failed to store the DSO's Screen. The instrument does not answer."},
      {"not a PNG", {QByteArray("GIF89a...."), {}},
       "Failed to store the DSO's Screen. The instrument sent no PNG picture."},
      {"empty", {{}, {}}, "Failed to store the DSO's Screen. The instrument sent no PNG picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statusTexts.clear();
    dsoAnswer = c.answer;
    rig.commands.WaveSave_Click("Sample", "1", false, true);
    // The progress text comes first even when the storing then fails.
    const std::vector<std::string> texts = {"Storing the DSO's Screen.", c.status};
    EXPECT_EQ(statusTexts, texts);
    EXPECT_FALSE(fs::exists(dir.path() / "VScreen" / "Sample1.png"));
  }
  rig.commands.hooks().dsoScreen = nullptr;  // no acquisition side installed
  rig.commands.WaveSave_Click("Sample", "1", false, true);
  EXPECT_EQ(lastStatus(), "Failed to store the DSO's Screen. No instrument link is installed.");
}

TEST_F(WaveformSave, AFailedScreenLeavesAnOlderPictureWhole) {
  // Stores the fixture's 64 x 48 picture, the older one that the failing second call must leave
  // alone.
  rig.commands.WaveSave_Click("Sample", "1", false, true);
  const fs::path png = dir.path() / "VScreen" / "Sample1.png";
  const auto size = fs::file_size(png);
  dsoAnswer = {{}, "The instrument does not answer."};
  rig.commands.WaveSave_Click("Sample", "1", false, true);
  EXPECT_EQ(fs::file_size(png), size);
  EXPECT_FALSE(decode(png).isNull());
}

TEST_F(WaveformSave, SelectDataFilePath) {
  rig.state.DetailDataFolder = dir.str() + "/Outputdata";
  rig.state.DetailDataFile = "Sample1_Detail.csv";
  rig.state.DetailDataName = "Sample1_Detail";
  rig.state.WaveDataName = "Sample1_Wave";
  std::vector<std::string> asks;
  QString answer = "/x/run5.csv";
  // Captures by reference, so a new value of answer takes effect at the next click.
  rig.commands.hooks().saveFileName = [&](QWidget*, const QString& title, const QString& folder,
                                          const QString& proposed, const QString& filter) {
    asks.push_back((title + "|" + folder + "|" + proposed + "|" + filter).toStdString());
    fs::current_path(fs::temp_directory_path());  // a dialog may move the current directory
    return answer;
  };

  EXPECT_TRUE(rig.commands.SelDataSaveFile_Click());
  EXPECT_EQ(asks.at(0), "Select Path to store Detail Data.|" + dir.str() +
                            "/Outputdata|Sample1_Detail.csv|*.csv");
  EXPECT_EQ(rig.state.DetailDataFolder, "/x");
  EXPECT_EQ(rig.state.DetailDataFile, "run5.csv");
  // The name is the file without its last four characters, and the wave name adds "_Wave" to that:
  // run5.csv gives run5 and run5_Wave.
  EXPECT_EQ(rig.state.DetailDataName, "run5");
  EXPECT_EQ(rig.state.WaveDataName, "run5_Wave");
  // The hook moved the current directory away, so the command itself must have brought it back.
  // The Cancel case below checks the same.
  EXPECT_EQ(fs::current_path(), dir.path());
  EXPECT_TRUE(statusTexts.empty());

  answer = "/x/日本語.csv";  // the last four characters, not bytes
  EXPECT_TRUE(rig.commands.SelDataSaveFile_Click());
  // The file name has 7 characters but 13 bytes in UTF-8. Dropping four characters leaves three,
  // which take 9 bytes; a length of 7 - 4 = 3 applied to bytes would keep just the first.
  EXPECT_EQ(rig.state.DetailDataName, "日本語");

  answer.clear();  // Cancel
  EXPECT_FALSE(rig.commands.SelDataSaveFile_Click());
  EXPECT_EQ(lastStatus(), "Canceled.");
  // Cancel keeps the file and the name of the previous answer.
  EXPECT_EQ(rig.state.DetailDataFile, "日本語.csv");
  EXPECT_EQ(rig.state.DetailDataName, "日本語");
  EXPECT_EQ(fs::current_path(), dir.path());
}


// A full disk (a file-size limit on this process, SIGXFSZ ignored, while the two commands run):
// "Do" and "Copy Screens" report the failure, the pictures stored before stay byte for byte,
// and no partial picture or temporary file is left behind.
TEST_F(WaveformSave, FullDiskIsReportedAndKeepsEarlierPicturesWhole) {
  loadWaves();
  rig.commands.WaveSave_Click("Sample", "1", false, true);
  rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
  ASSERT_TRUE(statusTexts.empty() || lastStatus().find("Failed") == std::string::npos)
      << lastStatus();
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path png = dir.path() / "VScreen" / "Sample1.png";
  const fs::path jpg = dir.path() / "OutputData" / "Sample1_0_Main.jpg";
  const std::string pngBefore = bytes(png), jpgBefore = bytes(jpg);
  ASSERT_FALSE(pngBefore.empty());
  ASSERT_FALSE(jpgBefore.empty());
  // Cleared so that the four texts counted below all come from the commands run under the limit.
  statusTexts.clear();
  dsoAnswer = {pngOf(quarters(640, 480)), {}};  // another, larger picture this time
  {
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. With it ignored, a write past the limit fails with
    // EFBIG instead, whose text is the "File too large" expected below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered, so the process may raise it again without privileges. 64
    // bytes are too few for any of the pictures written here.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    rig.commands.WaveSave_Click("Sample", "1", false, true);
    rig.commands.SaveWave_Click(&mainWindow, "Sample", "1");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
  }
  std::string all;
  for (const std::string& t : statusTexts) all += t + "\n";
  // Storing, its failure, and the failure of each of the two pictures of the copy.
  ASSERT_EQ(statusTexts.size(), 4u) << all;
  // The design's text, the file and the system's reason.
  const std::string tooLarge = " cannot be written: File too large.";
  EXPECT_EQ(statusTexts[1], "Failed to store the DSO's Screen. " + png.string() + tooLarge) << all;
  // The copy made before the limit used number 0, hence the 1 here. A main picture that fails does
  // not keep the waveform picture from being tried.
  EXPECT_EQ(statusTexts[2], "Failed to copy the screen to Sample1_1_Main.jpg. " +
                                (dir.path() / "OutputData" / "Sample1_1_Main.jpg").string() +
                                tooLarge)
      << all;
  EXPECT_EQ(statusTexts[3], "Failed to copy the screen to Sample1_1_Wave.jpg. " +
                                (dir.path() / "OutputData" / "Sample1_1_Wave.jpg").string() +
                                tooLarge)
      << all;
  EXPECT_EQ(bytes(png), pngBefore);
  EXPECT_EQ(bytes(jpg), jpgBefore);
  for (const char* folder : {"VScreen", "OutputData"})
    for (const auto& e : fs::directory_iterator(dir.path() / folder)) {
      SCOPED_TRACE(e.path().string());
      // A temporary file left behind would show by its extension, and a cut-off picture by failing
      // to decode.
      EXPECT_EQ(e.path().extension() == ".png" || e.path().extension() == ".jpg", true);
      EXPECT_FALSE(decode(e.path()).isNull());  // nothing partial
    }
}
}  // namespace
}  // namespace pm::ui::testing
