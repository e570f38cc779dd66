// SPDX-License-Identifier: GPL-3.0-or-later
// The "Database" setting: a PostgreSQL server named as postgresql://user@host:port/dbname.
// The password never appears in it: it comes from a ~/.pgpass-style file (PGPASSFILE) or the
// environment (PGPASSWORD), as the client library reads them.
#pragma once

#include <optional>
#include <string>

namespace pm::records {

struct DatabaseUrl {
  std::string user;
  std::string host;
  int port = 5432;
  std::string database;
};

// Parses the text; on failure `error` says what is wrong with it. Accepts "postgresql://" and
// "postgres://"; user and port are optional; a password in the text is refused.
std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text, std::string* error);

// The URL written back without anything but its parts (for status texts and records).
std::string toText(const DatabaseUrl& u);

}  // namespace pm::records
