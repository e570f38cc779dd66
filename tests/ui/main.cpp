// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every widget test class of the binary on one QApplication (PM_UI_TEST_CLASS: one of them).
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
  // PM_UI_TEST_CLASS=Name runs that class only; PM_UI_TEST_CLASSES=A,B those classes.
  QStringList only = qEnvironmentVariable("PM_UI_TEST_CLASSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (const QString one = qEnvironmentVariable("PM_UI_TEST_CLASS"); !one.isEmpty()) only << one;
  int failed = 0;
  for (const auto& make : pm::ui::testing::testClasses()) {
    std::unique_ptr<QObject> t = make();
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(t->metaObject()->className()))) continue;
    failed += QTest::qExec(t.get(), argc, argv);
  }
  return failed == 0 ? 0 : 1;
}
