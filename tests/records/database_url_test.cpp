// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "records/database_url.h"

namespace pm::records {
namespace {

// Runs parseDatabaseUrl over tables of addresses: accepted ones must come apart into user, host,
// port and database, refused ones must give no value and a reason in the error text. A new rule is
// covered by adding a row to a table. toText is checked once, on the result of a parse.
TEST(DatabaseUrl, AcceptedAddressesAndTheirParts) {
  struct Case {
    const char* text;
    const char* user;
    const char* host;
    int port;
    const char* db;
  };
  // A missing port becomes 5432 and a missing user an empty text. The brackets around ::1 are
  // dropped from the host, so its colons are not taken for the port separator.
  const Case cases[] = {
      {"postgresql://pm@127.0.0.1:5433/line1", "pm", "127.0.0.1", 5433, "line1"},
      {"postgres://db.example.lan/records", "", "db.example.lan", 5432, "records"},
      {"postgresql://qa_user@[::1]:6000/x", "qa_user", "::1", 6000, "x"},
      {"postgresql://station-3@host-1:1/a.b", "station-3", "host-1", 1, "a.b"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto u = parseDatabaseUrl(c.text, &error);
    ASSERT_TRUE(u) << c.text << ": " << error;
    EXPECT_EQ(u->user, c.user) << c.text;
    EXPECT_EQ(u->host, c.host) << c.text;
    EXPECT_EQ(u->port, c.port) << c.text;
    EXPECT_EQ(u->database, c.db) << c.text;
  }
  // The text is normalised: the short scheme is written out in full, the default port is added,
  // and no "@" appears without a user.
  EXPECT_EQ(toText(*parseDatabaseUrl("postgres://h/d", nullptr)), "postgresql://h:5432/d");
}

TEST(DatabaseUrl, RefusedAddressesSayWhy) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Ports 0 and 65536 lie just outside 1 to 65535. "u@h" lacks the slash and so has no database
  // name, while "u@h/" has an empty one, which is a different message.
  const Case cases[] = {
      {"", "not a postgresql://"},
      {"mysql://u@h/d", "not a postgresql://"},
      {"postgresql://u:secret@h/d", "no password in the address"},
      {"postgresql://u@h", "no database name"},
      {"postgresql://u@h/", "database name is not valid"},
      {"postgresql://u@h/d;DROP TABLE x", "database name is not valid"},
      {"postgresql://u@h:0/d", "port is not valid"},
      {"postgresql://u@h:65536/d", "port is not valid"},
      {"postgresql://u@h:54x/d", "port is not valid"},
      {"postgresql://u@-h/d", "host is not valid"},
      {"postgresql://u@h h/d", "host is not valid"},
      {"postgresql://u@/d", "host is not valid"},
      {"postgresql://u'x@h/d", "user name is not valid"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseDatabaseUrl(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(error.rfind("Database: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace pm::records
