// SPDX-License-Identifier: GPL-3.0-or-later
// The record database's tables, the same in the station's SQLite file and in a shared
// PostgreSQL server, and the migrations that bring an older database to the current version.
#pragma once

#include <string>
#include <vector>

class QSqlDatabase;

namespace pm::records {

enum class Dialect { SQLite, PostgreSQL };

// Version of the tables this program writes.
inline constexpr int kSchemaVersion = 3;

// Statements that take a database from version `from` to version from + 1 (from = 0: an empty
// database). The station's own outbox table exists in SQLite only.
std::vector<std::string> migrationStep(Dialect d, int from);

// Brings the database to kSchemaVersion, each step in one transaction. Returns "" or the
// reason: a failing statement, or a database of a newer version than this program knows.
std::string migrate(QSqlDatabase& db, Dialect d);

// The version the database says it has (0: no tables yet; -1: unreadable).
int schemaVersion(QSqlDatabase& db);

}  // namespace pm::records
