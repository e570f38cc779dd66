// SPDX-License-Identifier: GPL-3.0-or-later
// Instrument addresses given from outside the window (the command line): an IPv4 address in
// dotted form or a host name, nothing else, so that such a text cannot change what the resume
// file or the link does with it.
#pragma once

#include <string_view>

namespace pm::shell {

// Four decimal numbers 0..255 separated by dots, without signs, spaces or leading zeros
// ("192.168.1.10"; not "192.168.1", "1.2.3.256", "01.2.3.4").
bool IsIpv4Address(std::string_view text);

// An IPv4 address, or a host name: labels of 1 to 63 letters, digits and hyphens, neither
// beginning nor ending with a hyphen, joined by dots, 253 characters at most, one final dot
// allowed, and a last label that is not all digits (so "1.2.3.999" is neither).
bool IsHostAddress(std::string_view text);

}  // namespace pm::shell
