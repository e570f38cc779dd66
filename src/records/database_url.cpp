// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/database_url.h"

#include <cctype>

namespace pm::records {
namespace {

// Checks and splits a PostgreSQL address, and puts one back together. parseDatabaseUrl cuts off
// the scheme, then the database, the user and the port, and leaves the rest to hostOk; the first
// part that does not pass ends the parse through fail, which returns nullopt with a message.
// toText relies on hosts being held without brackets.
bool nameChars(const std::string& s) {
  if (s.empty() || s.size() > 63) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

// A host name (labels of letters, digits and hyphens), an IPv4 address, or an IPv6 address in
// brackets (the brackets are taken off).
bool hostOk(std::string& h) {
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
    h = h.substr(1, h.size() - 2);
    for (unsigned char c : h)
      if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    return true;
  }
  if (h.empty() || h.size() > 253) return false;
  size_t label = 0;
  // Runs one step past the end so that the last label is checked like the others: "db." leaves a
  // label of length 0 there and is refused.
  for (size_t i = 0; i <= h.size(); ++i) {
    if (i == h.size() || h[i] == '.') {
      if (label == 0 || label > 63) return false;
      // h[i - label] is the label's first character: in "db.local" the dot is at i = 2 with label
      // = 2, which gives h[0].
      if (h[i - 1] == '-' || h[i - label] == '-') return false;
      label = 0;
      continue;
    }
    const unsigned char c = h[i];
    if (!std::isalnum(c) && c != '-') return false;
    ++label;
  }
  return true;
}

std::optional<DatabaseUrl> fail(std::string* error, const std::string& why) {
  if (error) *error = "Database: " + why + ".";
  return std::nullopt;
}

}  // namespace

std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text, std::string* error) {
  std::string rest;
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    const std::string s(scheme);
    if (text.compare(0, s.size(), s) == 0) rest = text.substr(s.size());
  }
  if (rest.empty())
    return fail(error, "not a postgresql://user@host:port/database address");
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return fail(error, "no database name after the host");
  std::string authority = rest.substr(0, slash);
  DatabaseUrl u;
  u.database = rest.substr(slash + 1);
  if (!nameChars(u.database)) return fail(error, "the database name is not valid");
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    u.user = authority.substr(0, at);
    authority = authority.substr(at + 1);
    // Comes before the name check, which would refuse the colon too, but with a message that does
    // not mention the password.
    if (u.user.find(':') != std::string::npos)
      return fail(error, "no password in the address (put it into ~/.pgpass or PGPASSWORD)");
    if (!nameChars(u.user)) return fail(error, "the user name is not valid");
  }
  std::string host = authority;
  const size_t colon = authority.rfind(':');
  // A colon inside IPv6 brackets does not start a port: "[::1]" has a ']' after its last colon,
  // "[::1]:5433" does not.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    const std::string port = authority.substr(colon + 1);
    // Five digits at most keep p at 99999 or less, so it cannot overflow before the range test.
    if (port.empty() || port.size() > 5) return fail(error, "the port is not valid");
    int p = 0;
    for (unsigned char c : port) {
      if (!std::isdigit(c)) return fail(error, "the port is not valid");
      p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return fail(error, "the port is not valid");
    u.port = p;
  }
  if (!hostOk(host)) return fail(error, "the host is not valid");
  u.host = host;
  return u;
}

std::string toText(const DatabaseUrl& u) {
  // Without the brackets the port could not be told from the end of an IPv6 address.
  std::string host = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
  return "postgresql://" + (u.user.empty() ? std::string() : u.user + "@") + host + ":" +
         std::to_string(u.port) + "/" + u.database;
}

}  // namespace pm::records
