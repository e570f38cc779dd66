// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the widget tests: a scratch data folder, scripted dialogs, a wave file, and a main
// window started on them.
#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "ui/main_form.h"

namespace pm::ui::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pm_ui_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Answers every dialog from a script and records what was asked.
class FakeDialogs : public Dialogs {
 public:
  struct Message {
    QString text, title;
    Buttons buttons;
  };
  std::vector<Message> messages;
  QStringList fileAnswers;  // taken in order; an empty answer (or none left) is a cancel
  struct FileAsk {
    QString title, folder, proposed, filter;
  };
  std::vector<FileAsk> fileAsks;

  Answer message(QWidget*, const QString& text, const QString& title, Buttons b) override {
    messages.push_back({text, title, b});
    return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
  }
  QString openFile(QWidget*, const QString& title, const QString& folder, const QString& proposed,
                   const QString& filter) override {
    fileAsks.push_back({title, folder, proposed, filter});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
  }
  QStringList saveAnswers;  // the save-file dialog, like fileAnswers
  std::vector<FileAsk> saveAsks;
  QString saveFile(QWidget*, const QString& title, const QString& folder, const QString& proposed,
                   const QString& filter) override {
    saveAsks.push_back({title, folder, proposed, filter});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
  }
  std::vector<std::optional<int32_t>> colourAnswers;  // taken in order; none left is a cancel
  int colourAsks = 0;
  std::optional<int32_t> pickColour(QWidget*) override {
    ++colourAsks;
    if (colourAnswers.empty()) return std::nullopt;
    const std::optional<int32_t> c = colourAnswers.front();
    colourAnswers.erase(colourAnswers.begin());
    return c;
  }
};

// A 4-channel wave file: square waves (0 / 5 V) with periods of 100, 200 and 400 samples on
// channels 1-3, channel 4 high from sample 2000 to 5999; 10000 points, Delta 1 us.
void writeEncoderWave(const std::string& path);

std::string readFile(const std::filesystem::path& p);
std::vector<std::string> fileLines(const std::filesystem::path& p);  // split at CR LF

// A main window on a fresh data folder with scripted dialogs.
struct FormFixture {
  TempDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<MainForm> form;
  explicit FormFixture(bool useResume = true) {
    MainFormOptions o;
    o.dataFolder = (dir.path() / "Ostrevan").string();
    o.dialogs = &dialogs;
    o.useResumeFile = useResume;
    form = std::make_unique<MainForm>(o);
  }
  std::filesystem::path data() const { return dir.path() / "Ostrevan"; }
  template <class T>
  T* find(const char* name) const {
    return form->findChild<T*>(QString::fromUtf8(name));
  }
};

}  // namespace pm::ui::testing
