#pragma once

#include <expected>
#include <string>

#include <SQLiteCpp/Database.h>

namespace dorvant::migration {

// Brings the database to the current schema: creates the bookkeeping table
// when missing, refuses a database that records a migration this build does
// not know, and applies every pending migration in list order (see
// run_migrations for the transactions). Returns the first error's text.
std::expected<void, std::string> run_pending(SQLite::Database& db);

}  // namespace dorvant::migration
