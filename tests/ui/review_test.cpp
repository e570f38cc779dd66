// SPDX-License-Identifier: GPL-3.0-or-later
// Reviewing saved waves: a wave file dropped on the main window and Ctrl+O (a file dialog in
// the output folder) run the file-input sequence of "Input from File" on it.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "results/grid.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

struct ReviewFixture : FormFixture {
  std::string wave;
  ReviewFixture() : FormFixture(false) {
    fs::create_directories(data() / "OutputData");
    wave = (data() / "OutputData" / "saved.csv").string();
    writeEncoderWave(wave);
  }
  fs::path results() const { return data() / "OutputData" / "ResultData.csv"; }
  // A drag of urls entering the window and dropped on it; whether the window took the drop.
  bool drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(form->width() / 2.0, form->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent d(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &d);
    return d.isAccepted();
  }
};

}  // namespace

class ReviewTest : public QObject {
  Q_OBJECT

 private slots:
  void aDroppedWaveFileIsReadDrawnAnalysedAndStored() {
    ReviewFixture f;
    QVERIFY(f.form->acceptDrops());
    QVERIFY(f.drop({QUrl::fromLocalFile(QString::fromStdString(f.wave))}));
    QCOMPARE(f.form->resultGrid().text(2, 7), std::string("99"));
    QCOMPARE(f.form->state().InputFileName, f.wave);
    QCOMPARE(f.form->state().InputKind, std::string("FILE"));
    QCOMPARE(fileLines(f.results()).size(), size_t{3});
    QVERIFY(f.dialogs.fileAsks.empty());  // no dialog for a dropped file
    // Two files at once: two file inputs in turn, the index advancing before the second.
    QVERIFY(f.drop({QUrl::fromLocalFile(QString::fromStdString(f.wave)),
                    QUrl::fromLocalFile(QString::fromStdString(f.wave))}));
    const auto lines = fileLines(f.results());
    QCOMPARE(lines.size(), size_t{5});
    QVERIFY(lines[3].rfind("Sample2,", 0) == 0);
    QVERIFY(lines[4].rfind("Sample3,", 0) == 0);
    // What is not a local file is not taken; a file that is no wave file says why and keeps the
    // wave set.
    QVERIFY(!f.drop({QUrl(QStringLiteral("https://example.invalid/wave.csv"))}));
    const fs::path junk = f.data() / "junk.csv";
    std::ofstream(junk) << "not a wave file\r\n";
    QVERIFY(f.drop({QUrl::fromLocalFile(QString::fromStdString(junk.string()))}));
    QVERIFY2(f.form->statusText(1).startsWith(QStringLiteral("Failed")), qPrintable(f.form->statusText(1)));
    QCOMPARE(f.form->resultGrid().text(2, 7), std::string("99"));
    QCOMPARE(fileLines(f.results()).size(), size_t{5});
  }

  void ctrlOOpensTheOutputFolder() {
    ReviewFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.dialogs.fileAnswers << QString::fromStdString(f.wave);
    QTest::keyClick(f.form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.dialogs.fileAsks.size(), size_t{1});
    QCOMPARE(f.dialogs.fileAsks[0].folder, QString::fromStdString((f.data() / "OutputData").string()));
    QCOMPARE(f.dialogs.fileAsks[0].title, QStringLiteral("Select Input data file."));
    QCOMPARE(f.dialogs.fileAsks[0].proposed, QStringLiteral("Sample1.csv"));
    QCOMPARE(f.form->resultGrid().text(2, 7), std::string("99"));
    // Cancelled: nothing read.
    QTest::keyClick(f.form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.form->statusText(1), QStringLiteral("Input from File canceled."));
    QCOMPARE(fileLines(f.results()).size(), size_t{3});
  }
};

PM_UI_TEST(ReviewTest);
#include "review_test.moc"
