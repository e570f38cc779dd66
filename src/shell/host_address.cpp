// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/host_address.h"

#include <cstddef>

namespace pm::shell {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (const char c : label)
    if (!isLetter(c) && !isDigit(c) && c != '-') return false;
  return true;
}

}  // namespace

bool IsIpv4Address(std::string_view text) {
  int parts = 0;
  size_t at = 0;
  while (true) {
    const size_t dot = text.find('.', at);
    // Without a further dot, npos as the length takes the rest; a text ending in a dot yields an
    // empty part and is refused.
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? dot : dot - at);
    // At most three digits keep value below 1000, so it cannot overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (!isDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

bool IsHostAddress(std::string_view text) {
  if (IsIpv4Address(text)) return true;
  // The final dot goes before the length test and so does not count towards the 253; "a.." still
  // leaves an empty label and fails.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  std::string_view last;
  size_t at = 0;
  while (true) {
    const size_t dot = text.find('.', at);
    last = text.substr(at, dot == std::string_view::npos ? dot : dot - at);
    if (!isLabel(last)) return false;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  for (const char c : last)
    if (!isDigit(c)) return true;
  return false;
}

}  // namespace pm::shell
