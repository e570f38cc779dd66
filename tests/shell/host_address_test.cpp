// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/host_address.h"

#include <gtest/gtest.h>

#include <string>

namespace pm::shell {
namespace {

struct Case {
  // A std::string rather than a C string, so that a row can hold an embedded NUL.
  std::string text;
  bool ipv4;
  bool host;
};

TEST(HostAddress, Ipv4AddressesAndHostNamesOnly) {
  const std::string label63(63, 'a');
  // Cut to 253 characters, this leaves three labels of 63, three dots and a last label of 61, so
  // the accepted row reaches the total length limit with no label over 63.
  const std::string long254 = label63 + "." + label63 + "." + label63 + "." + label63 + "ab";
  const Case cases[] = {
      {"192.168.1.10", true, true},
      {"127.0.0.1", true, true},
      {"0.0.0.0", true, true},
      {"255.255.255.255", true, true},
      {"1.2.3.256", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"01.2.3.4", false, false},
      {"1..3.4", false, false},
      {"1.2.3.4.", false, false},  // numeric last label
      {"-1.2.3.4", false, false},
      {" 1.2.3.4", false, false},
      {"1.2.3.4 ", false, false},
      {"", false, false},
      {"localhost", false, true},
      {"dso-01.lab.example", false, true},
      {"dso.", false, true},
      {"DSO5354", false, true},
      {"1dso", false, true},
      {"-dso", false, false},
      {"dso-", false, false},
      {"ds_o", false, false},
      {"dso..lab", false, false},
      {".", false, false},
      {label63 + ".lab", false, true},
      {label63 + "a.lab", false, false},
      {long254.substr(0, 253), false, true},
      {long254, false, false},
      {"dso,lab", false, false},
      {"dso\nlab", false, false},
      {"dso\r", false, false},
      {"dso;rm", false, false},
      {"dso lab", false, false},
      {"::1", false, false},
      {"d\xc3\xa9so", false, false},
      {std::string("dso\0lab", 7), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIpv4Address(c.text), c.ipv4) << c.text;
    EXPECT_EQ(IsHostAddress(c.text), c.host) << c.text;
  }
}

}  // namespace
}  // namespace pm::shell
