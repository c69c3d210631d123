#pragma once

#include <expected>
#include <span>
#include <string>

#include <SQLiteCpp/Database.h>

#include "migration/migration.hpp"

namespace dorvant::migration {

// The bookkeeping table of applied migrations.
inline constexpr std::string_view kBookkeepingTable = "seaql_migrations";

// Applies the pending members of `list` in its order: creates the
// bookkeeping table, fails before running anything when a recorded name is
// not in `list`, then runs each pending up step and its bookkeeping row in
// one transaction (on a database with nothing recorded, all of them in one
// transaction). The applied list is read under the write lock, so concurrent
// starts apply each migration once. The first failure rolls back and stops.
std::expected<void, std::string> run_migrations(SQLite::Database& db, std::span<const Migration> list);

}  // namespace dorvant::migration
