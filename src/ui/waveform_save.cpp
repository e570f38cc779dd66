// SPDX-License-Identifier: GPL-3.0-or-later
// "Copy Screens", "Select Data File Path" and "Do" of WaveformCommands.
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>

#include <array>
#include <filesystem>
#include <limits>

#include "core/log.h"
#include "display/save_names.h"
#include "shell/helpers.h"
#include "sources/wave_file.h"
#include "ui/waveform_all.h"
#include "ui/waveform_commands.h"
#include "ui/waveform_each.h"

namespace pm::ui {
namespace {

// The failure texts are complete sentences because WaveSave_Click appends a space and the reason
// to them before they reach the status line.
const QString kStoredData = QStringLiteral("Stored the Data to the File.");
const QString kFailedData = QStringLiteral("Failed to store the Data to the File.");
const QString kAbortedData = QStringLiteral("Aborted Storing the Data to the File.");
const QString kStoringScreen = QStringLiteral("Storing the DSO's Screen.");
const QString kStoredScreen = QStringLiteral("Copmpleted Storing the DSO's Screen.");
const QString kFailedScreen = QStringLiteral("Failed to store the DSO's Screen.");

QString qpath(const std::string& p) { return QString::fromStdString(p); }

// Window 0 stands for the whole screen. Without a primary screen the result is a null pixmap,
// which CaptureScreen reports as a failed grab.
QPixmap grabPrimaryScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0) : QPixmap();
}

// Creates the folder when it is missing; false with the reason when there is none afterwards.
bool ensureFolder(const std::string& folder, QString& reason) {
  const QString f = qpath(folder);
  // mkpath also creates missing parent folders. A plain file of the same name is not a folder and
  // makes mkpath fail as well, so the caller gets the reason and nothing is replaced.
  if (QFileInfo(f).isDir() || QDir().mkpath(f)) return true;
  reason = QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(f));
  return false;
}

// Writes data to path through a temporary file that replaces path only when complete. mode may
// add QIODevice::Unbuffered for a writer that checks every write itself.
template <class Write>
bool writeWholeOnce(const std::string& path, QString& reason, Write write,
                    QIODevice::OpenMode mode) {
  // Until commit() the bytes go to a temporary file, so a file already at path survives each of
  // the early returns below.
  QSaveFile file(qpath(path));
  if (!file.open(QIODevice::WriteOnly | mode)) {
    reason = QStringLiteral("%1 cannot be created: %2.").arg(qpath(path), file.errorString());
    return false;
  }
  // The writer must fill in reason itself before it returns false; nothing is added here.
  if (!write(file, reason)) {
    file.cancelWriting();
    return false;
  }
  // A write the system cut short (a full disk) is not always reported by commit(): the buffer
  // is flushed here and the file's size compared with what was written.
  const bool flushed = file.flush();
  // pos() is how much the writer handed over, size() how much the file holds: 5000 bytes handed
  // over and 4096 stored is a failure even though flush() reported none. The test relies on the
  // writer leaving the position at the end of its data.
  if (!flushed || file.size() != file.pos()) {
    reason = QStringLiteral("%1 cannot be written: %2.")
                 .arg(qpath(path), flushed ? QStringLiteral("the disk took only part of it")
                                           : file.errorString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    reason = QStringLiteral("%1 cannot be written: %2.").arg(qpath(path), file.errorString());
    return false;
  }
  return true;
}

// Runs writeWholeOnce and logs its outcome, so a failed write leaves a trace in the log with the
// same reason the operator sees. write is called as bool(QSaveFile&, QString&) before this
// returns, so a lambda may capture the caller's locals by reference.
template <class Write>
bool writeWhole(const std::string& path, QString& reason, Write write,
                QIODevice::OpenMode mode = {}) {
  const bool ok = writeWholeOnce(path, reason, write, mode);
  core::logFileWrite("a picture", path, ok, reason.toStdString());
  return ok;
}

bool isPng(const QByteArray& bytes) {
  // The length 8 is passed explicitly to leave out the terminating zero of the literal. Data
  // shorter than the signature, an empty reply included, does not match.
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  return bytes.startsWith(QByteArray::fromRawData(kSignature, 8));
}

}  // namespace

// Saves the primary screen as a JPEG. The wait comes first because SaveWave_Click has just hidden
// or shown windows, and the desktop needs time to redraw before it is grabbed. The grabScreen
// hook, when set, replaces the real grab.
bool WaveformCommands::CaptureScreen(const std::string& path, QString& reason) {
  WaitSeconds(hooks_.settleSeconds);
  const QPixmap shot = hooks_.grabScreen ? hooks_.grabScreen() : grabPrimaryScreen();
  if (shot.isNull()) {
    reason = QStringLiteral("The screen could not be grabbed.");
    return false;
  }
  const QImage image = shot.toImage();
  return writeWhole(path, reason, [&](QSaveFile& file, QString& why) {
    QImageWriter writer(&file, "jpg");
    // On Qt's scale of 0 to 100, this gives up picture detail for a smaller file.
    writer.setQuality(50);
    if (writer.write(image)) return true;
    why = QStringLiteral("%1 cannot be written: %2.").arg(qpath(path), writer.errorString());
    return false;
  });
}

// Success is silent; only a failure reaches the status line. It names just the file, since the
// reason can already contain the full path.
bool WaveformCommands::copyScreen(const std::string& path) {
  QString reason;
  if (CaptureScreen(path, reason)) return true;
  status(QStringLiteral("Failed to copy the screen to %1. %2")
             .arg(QFileInfo(qpath(path)).fileName(), reason));
  return false;
}

// Takes one or two screen copies. With a waveform window open, the first copy shows the screen
// without it and the second shows it with the main window hidden. With none open, there is only
// the first copy.
void WaveformCommands::SaveWave_Click(QWidget* mainWindow, const std::string& sampleNo,
                                      const std::string& sampleIndex) {
  // Both names are made from the same ScreenCopyCount, before it is raised at the end, so the two
  // pictures of one click belong together.
  const display::ScreenCopyNames names =
      display::screenCopyNames(state_.DataFolder, sampleNo, sampleIndex, state_.ScreenCopyCount);
  QString reason;
  // A missing folder does not end the method: the copies are skipped, but the windows are still
  // put back and the count still moves on.
  const bool folder = ensureFolder(state_.DataFolder + "/OutputData", reason);
  if (!folder) status(QStringLiteral("Failed to copy the screen. %1").arg(reason));

  // The per-channel window is asked first, so it is the one copied when both windows are visible.
  QWidget* wave = each_.isVisible() ? static_cast<QWidget*>(&each_)
                  : all_.isVisible() ? static_cast<QWidget*>(&all_)
                                     : nullptr;
  if (wave) {
    wave->hide();
    // Hiding and showing take effect through the event loop. Without these calls the grab could
    // still contain the window just hidden, or miss the one just shown.
    QCoreApplication::processEvents();
    if (folder) copyScreen(names.main);
    if (mainWindow) mainWindow->hide();
    QCoreApplication::processEvents();
    wave->show();
    QCoreApplication::processEvents();
    if (folder) copyScreen(names.wave);
  } else if (folder) {
    copyScreen(names.main);
  }
  // Undoes the hide of the two-picture case; for a window that is already visible it changes
  // nothing.
  if (mainWindow) mainWindow->show();
  // The count is part of the file names; at its 16-bit end the last name is used again.
  if (state_.ScreenCopyCount < std::numeric_limits<int16_t>::max()) ++state_.ScreenCopyCount;
}

// Returns false when the operator cancels, and then leaves the stored folder and names as they
// were.
bool WaveformCommands::SelDataSaveFile_Click(QWidget* parent) {
  const QString title = QStringLiteral("Select Path to store Detail Data.");
  const QString filter = QStringLiteral("*.csv");
  const QString folder = qpath(state_.DetailDataFolder);
  const QString proposed = qpath(state_.DetailDataFile);
  // The hook gets folder and proposed name separately, while the Qt dialog takes them joined into
  // one starting path. Either way an empty result means cancelled.
  const QString chosen =
      hooks_.saveFileName
          ? hooks_.saveFileName(parent, title, folder, proposed, filter)
          : QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(proposed), filter);
  const bool ok = !chosen.isEmpty();
  if (ok) {
    std::string dir = state_.DetailDataFolder;
    std::string file = state_.DetailDataFile;
    shell::SplitPath(QDir::fromNativeSeparators(chosen).toStdString(), dir, file);
    state_.DetailDataFolder = dir;
    state_.DetailDataFile = file;
    // Without its last 4 characters (not bytes): ".csv" of "run5.csv".
    state_.DetailDataName = qpath(file).chopped(std::min<qsizetype>(4, qpath(file).size()))
                                .toStdString();
    // Choosing run5.csv gives the data name run5 and the wave name run5_Wave. A file name of four
    // characters or fewer is cut to nothing and leaves just _Wave.
    state_.WaveDataName = state_.DetailDataName + "_Wave";
  }
  std::error_code ec;
  // A file dialog of the system may change the working folder of the process, so it is set back to
  // the data folder, after a cancel too. The error-code form keeps a missing folder from throwing.
  std::filesystem::current_path(state_.DataFolder, ec);
  QCoreApplication::processEvents();
  if (!ok) status(QStringLiteral("Canceled."));
  return ok;
}

// Stores the waves, the instrument's screen, or both. Each part reports its own result, and a
// failure to write the waves does not keep the screen from being stored.
void WaveformCommands::WaveSave_Click(const std::string& sampleNo, const std::string& sampleIndex,
                                      bool saveWaves, bool saveScreen, QWidget* parent) {
  if (saveWaves) {
    const std::string path = display::waveFileName(state_.DataFolder, sampleNo, sampleIndex);
    QString reason;
    bool ok = false;
    // Checked before the overwrite question, so the operator is not asked about a file that could
    // not be written anyway.
    if (!state_.WavesLoaded) {
      reason = QStringLiteral("No waves are loaded.");
    } else {
      if (shell::FileExists(path)) {
        const QString text = QStringLiteral("May I Overwrite?");
        const QString title = QStringLiteral("Confirmation");
        const bool yes =
            hooks_.askYesNo ? hooks_.askYesNo(parent, text, title)
                            : QMessageBox::question(parent, title, text,
                                                    QMessageBox::Yes | QMessageBox::No) ==
                                  QMessageBox::Yes;
        // Answering No ends the whole command: the screen is not stored either, even when
        // saveScreen is set.
        if (!yes) {
          status(kAbortedData);
          return;
        }
      }
      if (ensureFolder(display::waveDataFolder(state_.DataFolder), reason)) {
        // The pointers are borrowed from the model for the duration of the write; entry i belongs
        // to channel i.
        const std::array<const float*, 4> ch = {model_.ChWave(0), model_.ChWave(1),
                                                model_.ChWave(2), model_.ChWave(3)};
        std::string why;
        // WriteWaveFile signals success with 0, hence the comparison.
        ok = sources::WriteWaveFile(path, model_.setup, ch.data(), &why) == 0;
        if (!ok)
          reason = QStringLiteral("%1 cannot be written: %2.").arg(qpath(path), qpath(why));
      }
    }
    status(ok ? kStoredData : kFailedData + QLatin1Char(' ') + reason);
  }

  if (saveScreen) {
    status(kStoringScreen);
    const DsoScreen shot =
        hooks_.dsoScreen ? hooks_.dsoScreen()
                         : DsoScreen{{}, QStringLiteral("No instrument link is installed.")};
    QString reason = shot.error;
    bool ok = false;
    // reason steers the rest of this part: once it holds a text, the later steps are skipped. The
    // picture is checked before any file is opened, so a bad reply cannot replace a good picture
    // stored earlier.
    if (reason.isEmpty() && !isPng(shot.png))
      reason = QStringLiteral("The instrument sent no PNG picture.");
    if (reason.isEmpty() && ensureFolder(display::dsoScreenFolder(state_.DataFolder), reason)) {
      const std::string path = display::dsoScreenFileName(state_.DataFolder, sampleNo, sampleIndex);
      ok = writeWhole(path, reason, [&](QSaveFile& file, QString& why) {
        // Unbuffered, a short write is followed by another for the rest, which then fails with
        // the system's reason (a full disk).
        for (qint64 done = 0; done < shot.png.size();) {
          // If 6000 of 10000 bytes are taken, done becomes 6000 and the next call offers the
          // remaining 4000. A result of 0 counts as a failure like -1, because without progress
          // the loop would never end.
          const qint64 n = file.write(shot.png.constData() + done, shot.png.size() - done);
          if (n <= 0) {
            why = QStringLiteral("%1 cannot be written: %2.").arg(qpath(path), file.errorString());
            return false;
          }
          done += n;
        }
        return true;
      }, QIODevice::Unbuffered);
    }
    status(ok ? kStoredScreen : kFailedScreen + QLatin1Char(' ') + reason);
  }
}

}  // namespace pm::ui
