// pulsemeter: the desktop program. Options: --data-folder DIR (or the environment variable
// PULSEMETER_DATA) runs on another data folder, e.g. a demo folder that leaves the operator's
// own settings untouched.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(pm::ui::defaultWindowFont());

  pm::ui::MainFormOptions options;
  if (const char* env = std::getenv("PULSEMETER_DATA"); env && *env) options.dataFolder = env;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-folder") == 0 && i + 1 < argc) {
      options.dataFolder = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::puts("usage: pulsemeter [--data-folder DIR]");
      return 0;
    } else {
      std::fprintf(stderr, "pulsemeter: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  pm::ui::MainForm window(options);
  window.show();
  return QApplication::exec();
}
