// SPDX-License-Identifier: GPL-3.0-or-later
// The loopback network that a test run's simulated instruments listen on.
#pragma once

#include <cstdlib>
#include <string>

namespace pm::testing {

// 127.0.0.<host> by default. PM_TEST_NET (three octets beginning with 127, e.g. "127.3.0")
// moves a run to <net>.<host>, so that the test runs of several checkouts on one machine never
// meet on the instrument's fixed port 5198.
inline std::string loopbackAddress(int host) {
  std::string net = "127.0.0";
  if (const char* env = std::getenv("PM_TEST_NET"); env != nullptr && std::string(env).rfind("127.", 0) == 0)
    net = env;
  return net + "." + std::to_string(host);
}

}  // namespace pm::testing
