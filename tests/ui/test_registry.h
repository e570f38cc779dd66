// SPDX-License-Identifier: GPL-3.0-or-later
// The widget test classes of the binary register themselves here; main runs each in turn.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace pm::ui::testing {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& testClasses() {
  static std::vector<TestFactory> classes;
  return classes;
}

template <class T>
struct RegisterTest {
  RegisterTest() {
    testClasses().push_back([] { return std::unique_ptr<QObject>(new T); });
  }
};

}  // namespace pm::ui::testing

#define PM_UI_TEST(Class) static const pm::ui::testing::RegisterTest<Class> pm_ui_register_##Class
