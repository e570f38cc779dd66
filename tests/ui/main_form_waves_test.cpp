// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls of the waveform windows: the waves drawn after "Input from File"
// and after an acquisition, "Expand", "Source", the display type, closing a waveform window,
// the channel colours, "Select Data File Path" and "Do".
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ui/sim_process.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/waveform_all.h"
#include "ui/waveform_canvas.h"
#include "ui/waveform_each.h"
#include "ui/window_acquisition.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// Drives the waveform windows through the main window's own controls and reads the outcome from
// the model's setup, the window state and the files written. WaveFixture adds shortcuts for
// loading a generated wave, clicking buttons and choosing the display type. Most view checks need
// loadWave first, because "Expand" does nothing before waves are drawn. File and colour dialogs
// take their answers from lists filled beforehand, and a simulator process plays the instrument
// where one is needed.
struct WaveFixture : FormFixture {
  WaveFixture() : FormFixture(false) {}
  void loadWave() {
    const std::string wave = (dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
    // A failed check in this helper returns from the helper alone; the calling test is marked as
    // failed but carries on.
    QVERIFY(form->inputFromFile(wave));
  }
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  void option(int i) {
    QTest::mouseClick(find<QRadioButton>(("DispType(" + std::to_string(i) + ")").c_str()), Qt::LeftButton);
  }
  // Returns a reference to the live model, so a read after a click sees the values that click has
  // set.
  pm::core::WaveSetup& setup() { return form->model().setup; }
};

// Pixels of the picture that are not its most common colour (the background).
int tracePixels(const QImage& img) {
  if (img.isNull()) return 0;
  // The top-left pixel is taken as the background, so a trace must not run through that corner.
  // Each differing pixel adds one to the count.
  const QRgb back = img.pixel(0, 0);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != back;
  return n;
}

}  // namespace

class MainFormWavesTest : public QObject {
  Q_OBJECT

 private slots:
  void inputFromFileDrawsTheWaves() {
    WaveFixture f;
    QVERIFY(f.form->waveFormAll().isHidden());
    // Taken before loading as a baseline, so that any frame or grid lines already in the picture
    // don't count as a wave.
    const QImage before = f.form->waveFormAll().dsoWave().picture();
    f.loadWave();
    QVERIFY(f.form->waveFormAll().isVisible());
    QVERIFY(f.form->waveForm().isHidden());
    QVERIFY(f.form->state().WavesDrawn);
    QCOMPARE(f.setup().ViewStart, 0);
    QCOMPARE(f.setup().ViewEnd, 10000);
    QVERIFY(tracePixels(f.form->waveFormAll().dsoWave().picture()) > tracePixels(before));
  }

  void expandAndSourceFromTheZoomFrame() {
    WaveFixture f;
    f.click("Expand");  // nothing drawn yet: nothing happens
    QVERIFY(!f.setup().ExpandedView);
    f.loadWave();
    // The record has 10000 points, so a factor of 10 shows 1000 of them; centre 0 is point 5000,
    // which gives 4500 to 5500.
    f.find<QLineEdit>("ZoomRate")->setText("10");
    f.find<QLineEdit>("ExpCenter")->setText("0");
    f.click("Expand");
    QVERIFY(f.setup().ExpandedView);
    QCOMPARE(f.setup().ViewStart, 4500);
    QCOMPARE(f.setup().ViewEnd, 5500);
    QCOMPARE(f.setup().ViewTimeDiv, 1e-4f);
    // The texts are limited and written back.
    f.find<QLineEdit>("ZoomRate")->setText("5000");
    f.find<QLineEdit>("ExpCenter")->setText("-9");
    f.click("Expand");
    QCOMPARE(f.find<QLineEdit>("ZoomRate")->text(), QStringLiteral("2000"));
    QCOMPARE(f.find<QLineEdit>("ExpCenter")->text(), QStringLiteral("-5"));
    // A view around centre -5 would begin before the record, so its start is held at 0.
    QCOMPARE(f.setup().ViewStart, 0);
    f.find<QLineEdit>("ZoomRate")->setText("4");
    f.find<QLineEdit>("ExpCenter")->setText("5");
    f.click("Expand");
    // A factor of 4 gives a width of 2500. Centred on the right edge it would run past the end, so
    // it is shifted back to 7499 to 9999 with its width kept.
    QCOMPARE(f.setup().ViewStart, 7499);
    QCOMPARE(f.setup().ViewEnd, 9999);
    f.click("XReset");
    QVERIFY(!f.setup().ExpandedView);
    QCOMPARE(f.setup().ViewStart, 0);
    QCOMPARE(f.setup().ViewEnd, 10000);
  }

  void offThenOnKeepsTheExpandedView() {
    WaveFixture f;
    f.loadWave();
    f.click("Expand");  // design texts: x10 around the middle
    f.option(0);
    QVERIFY(f.form->waveFormAll().isHidden());
    QVERIFY(f.form->waveForm().isHidden());
    f.option(1);
    QVERIFY(f.form->waveFormAll().isVisible());
    // The view lives in the model's setup and not in the window, so hiding and showing the window
    // leaves it unchanged.
    QCOMPARE(f.setup().ViewStart, 4500);
    QCOMPARE(f.setup().ViewEnd, 5500);
    f.form->DispType_Click(2);  // "Each" is not visible on the window, but works
    QVERIFY(f.form->waveForm().isVisible());
    QVERIFY(f.form->waveFormAll().isHidden());
  }

  void closingTheWaveformWindowSelectsOff() {
    WaveFixture f;
    f.loadWave();
    QVERIFY(f.form->waveFormAll().close());
    QVERIFY(f.find<QRadioButton>("DispType(0)")->isChecked());
    QVERIFY(f.form->waveFormAll().isHidden());
    f.click("XReset");  // "Off": the view is stored, no window comes back
    QVERIFY(f.form->waveFormAll().isHidden());
    f.option(1);
    QVERIFY(f.form->waveFormAll().isVisible());
  }

  void channelColours() {
    WaveFixture f;
    // The answers are used in order: first red, since the lowest byte holds red, then nullopt for
    // a cancelled dialog.
    f.dialogs.colourAnswers = {0x0000FF, std::nullopt};
    f.click("ColorSet(1)");
    QCOMPARE(f.form->channelBack(1), 0x0000FF);
    f.click("ColorSet(1)");  // cancelled: unchanged
    QCOMPARE(f.form->channelBack(1), 0x0000FF);
    // The cancelled click must also have opened the dialog; otherwise the unchanged colour above
    // would prove nothing.
    QCOMPARE(f.dialogs.colourAsks, 2);
    const int32_t fore = f.form->channelFore(1);
    f.click("ColorInit");
    QCOMPARE(f.form->channelBack(0), 65535);
    // 16711935 is 0xFF00FF, magenta, and 16776960 is 0xFFFF00, which is cyan with red in the
    // lowest byte.
    QCOMPARE(f.form->channelBack(1), 16711935);
    QCOMPARE(f.form->channelBack(2), 16776960);
    QCOMPARE(f.form->channelBack(3), 65280);
    // "Initialize Color Setup" resets the background colours and leaves the foreground as it was.
    QCOMPARE(f.form->channelFore(1), fore);
  }

  void selectDataFilePathTicksOrClearsTheSaveBox() {
    WaveFixture f;
    const fs::path chosen = f.dir.path() / "runs" / "run5.csv";
    // One answer is queued for two clicks, so the second click finds none and counts as cancelled.
    f.dialogs.saveAnswers << QString::fromStdString(chosen.string());
    f.click("SelDataSaveFile");
    QVERIFY(f.find<QCheckBox>("DDSaveCheck")->isChecked());
    QCOMPARE(f.form->state().DetailDataFile, std::string("run5.csv"));
    QCOMPARE(f.form->state().DetailDataName, std::string("run5"));
    QCOMPARE(f.form->state().WaveDataName, std::string("run5_Wave"));
    f.click("SelDataSaveFile");  // cancelled
    QVERIFY(!f.find<QCheckBox>("DDSaveCheck")->isChecked());
    QCOMPARE(f.form->statusText(1), QStringLiteral("Canceled."));
    // Cancelling clears the tick but keeps the file chosen earlier.
    QCOMPARE(f.form->state().DetailDataFile, std::string("run5.csv"));
  }

  void doStoresTheWavesAndTheInstrumentScreen() {
    WaveFixture f;
    Sim sim(f.dir.path() / "commands.log");
    QVERIFY(sim.start(110, {"--points", "5000"}));
    f.form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
    f.find<QLineEdit>("IPAdressText")->setText(sim.address());
    // Provides the waves to be saved; the simulator is needed for the screen picture.
    f.loadWave();
    f.find<QCheckBox>("SaveWavesCheck")->setChecked(true);
    f.find<QCheckBox>("SaveScreenCheck")->setChecked(true);
    fs::remove_all(f.data() / "VScreen");  // created again when missing
    // Called directly because the "Save" frame that goes with this button is hidden after
    // start-up.
    f.form->WaveSave_Click();
    QVERIFY(fs::exists(f.data() / "Data" / "Sample1.csv"));
    const std::string png = readFile(f.data() / "VScreen" / "Sample1.png");
    // A PNG file starts with an eight-byte signature, so a longer file holds more than that. The
    // check also makes the substr below meaningful.
    QVERIFY(png.size() > 8);
    QCOMPARE(png.substr(0, 4), std::string("\x89PNG"));
    QCOMPARE(sim.count("TSCRN? PNG"), 1L);
  }

  void doWithoutAnInstrumentSaysSo() {
    WaveFixture f;
    f.form->setAcquisition(pm::ui::makeWindowAcquisition({500, 500, 500, 500, 100}));
    f.find<QLineEdit>("IPAdressText")->setText(QString::fromStdString(pm::testing::loopbackAddress(111)));  // nobody listens
    f.find<QCheckBox>("SaveScreenCheck")->setChecked(true);
    f.form->WaveSave_Click();
    QVERIFY2(f.form->statusText(1).startsWith(QStringLiteral("Failed to store the DSO's Screen.")),
             qPrintable(f.form->statusText(1)));
    // A failed transfer must not leave a picture file behind.
    QVERIFY(!fs::exists(f.data() / "VScreen" / "Sample1.png"));
  }

  void acquisitionDrawsTheInstrumentsWaves() {
    WaveFixture f;
    Sim sim(f.dir.path() / "commands.log");
    QVERIFY(sim.start(112, {"--points", "5000"}));
    f.form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
    f.find<QLineEdit>("IPAdressText")->setText(sim.address());
    f.loadWave();
    f.click("Expand");
    // The checks follow the click without waiting, so the acquisition has to be complete when the
    // click returns.
    QTest::mouseClick(f.find<QPushButton>("WFStartCommand"), Qt::LeftButton);
    QCOMPARE(f.form->state().InputKind, std::string("DSO"));
    QVERIFY(!f.setup().ExpandedView);  // a new acquisition shows the whole record
    QCOMPARE(f.setup().ViewStart, 0);
    // The simulator was started with 5000 points, so an end of 5000 shows that its record has
    // replaced the 10000 points loaded from the file.
    QCOMPARE(f.setup().ViewEnd, 5000);
    QVERIFY(f.form->waveFormAll().isVisible());
    QVERIFY(tracePixels(f.form->waveFormAll().dsoWave().picture()) > 0);
  }
};

PM_UI_TEST(MainFormWavesTest);
#include "main_form_waves_test.moc"
#include "support/loopback.h"
