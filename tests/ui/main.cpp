// Runs every widget test class of the binary on one QApplication.
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>
#include <QTest>

#include "ui/test_registry.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QLocale::setDefault(QLocale::c());
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // PM_UI_TEST_CLASSES (comma-separated class names) runs only those classes.
  const QStringList only = qEnvironmentVariable("PM_UI_TEST_CLASSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
  int failed = 0;
  for (const auto& make : pm::ui::testing::testClasses()) {
    std::unique_ptr<QObject> t = make();
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(t->metaObject()->className()))) continue;
    failed += QTest::qExec(t.get(), argc, argv);
  }
  return failed == 0 ? 0 : 1;
}
