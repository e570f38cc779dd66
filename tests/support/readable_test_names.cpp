// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled into every GoogleTest binary: each parameterised test prints its parameter as text.
// ctest shows that text in the test's name and GoogleTest in a failure report; for a type it has
// no printer for, GoogleTest prints the parameter's raw bytes ("48-byte object <3C-FE ...>").
// A test without a name of its own is named by ctest after its parameter, so those texts must
// differ within a suite.
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One name per binary (PM_TEST_BINARY), so that ctest holds each one's test apart.
#define PM_JOIN2(a, b) a##b
#define PM_JOIN(a, b) PM_JOIN2(a, b)
#define PM_READABLE_SUITE PM_JOIN(ReadableTestNames_, PM_TEST_BINARY)

TEST(PM_READABLE_SUITE, EveryParameterPrintsAsText) {
  const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < u.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *u.GetTestSuite(i);
    std::set<std::string> named;  // ctest names a test numbered by its place after its parameter
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& t = *suite.GetTestInfo(j);
      for (const char* printed : {t.value_param(), t.type_param()}) {
        if (!printed) continue;
        EXPECT_EQ(std::string(printed).find("-byte object <"), std::string::npos)
            << suite.name() << "." << t.name() << " prints its parameter as " << printed;
      }
      const std::string name = t.name();
      const size_t slash = name.rfind('/');
      if (!t.value_param() || slash == std::string::npos ||
          name.find_first_not_of("0123456789", slash + 1) != std::string::npos)
        continue;
      EXPECT_TRUE(named.insert(name.substr(0, slash) + "/" + t.value_param()).second)
          << suite.name() << "." << t.name() << " reads like another test: "
          << t.value_param();
    }
  }
}

}  // namespace
