#include "migration/runner.hpp"

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>  // the default logger, the root target's once init_logging ran (no logging link here)

#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace {

constexpr std::string_view kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS \"seaql_migrations\" ( \"version\" varchar NOT NULL PRIMARY KEY, "
    "\"applied_at\" bigint NOT NULL )";

std::expected<std::set<std::string>, std::string> recorded_versions(SchemaManager& schema) {
  auto rows = DORVANT_TRY(schema.query("SELECT \"version\" FROM \"seaql_migrations\""));
  std::set<std::string> versions;
  for (const auto& row : rows) {
    if (auto version = as_text(row.values.empty() ? nullptr : &row.values[0])) {
      versions.insert(std::move(*version));
    }
  }
  return versions;
}

std::string missing_files_error(const std::set<std::string>& recorded, std::span<const Migration> list) {
  std::string error;
  for (const auto& version : recorded) {
    bool known = false;
    for (const auto& migration : list) known = known || migration.name == version;
    if (known) continue;
    if (!error.empty()) error += '\n';
    error += "Migration file of version '" + version +
             "' is missing, this migration has been applied but its file is missing";
  }
  return error;
}

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

StepResult apply_one(SchemaManager& schema, const Migration& migration) {
  spdlog::info("Applying migration '{}'", migration.name);
  if (auto done = migration.up(schema); !done) return done;
  spdlog::info("Migration '{}' has been applied", migration.name);
  const SqlValue row[] = {std::string(migration.name), unix_seconds_now()};
  DORVANT_TRY(schema.execute("INSERT INTO \"seaql_migrations\" (\"version\", \"applied_at\") VALUES (?, ?)", row));
  return {};
}

StepResult rollback(SchemaManager& schema, std::string error) {
  // The step's own error is the one to report; a ROLLBACK that fails too has nothing left to undo
  // (SQLite has ended the transaction already).
  (void)schema.execute("ROLLBACK");
  schema.settle(false);
  return std::unexpected(std::move(error));
}

}  // namespace

// Every round takes the write lock first (BEGIN IMMEDIATE) and only then reads what is applied,
// so a second process starting on the same database waits and then finds the work done. A
// database with nothing recorded yet is built in one round: one commit (one disk sync) instead
// of one per migration, and a crash anywhere leaves the empty database the next start builds.
// Later migrations commit one by one, each with its bookkeeping row.
std::expected<void, std::string> run_migrations(SQLite::Database& db, std::span<const Migration> list) {
  SchemaManager schema(db);
  spdlog::info("Applying all pending migrations");
  for (bool applied_any = false;; applied_any = true) {
    if (auto begun = schema.execute("BEGIN IMMEDIATE"); !begun) return begun;
    if (auto created = schema.execute(kCreateBookkeeping); !created) return rollback(schema, created.error());
    auto recorded = recorded_versions(schema);
    if (!recorded) return rollback(schema, recorded.error());
    if (auto missing = missing_files_error(*recorded, list); !missing.empty()) {
      return rollback(schema, std::move(missing));
    }
    std::vector<const Migration*> pending;
    for (const auto& migration : list) {
      if (!recorded->contains(std::string(migration.name))) pending.push_back(&migration);
    }
    if (pending.empty()) {
      if (auto committed = schema.execute("COMMIT"); !committed) return rollback(schema, committed.error());
      if (!applied_any) spdlog::info("No pending migrations");
      return {};
    }
    if (!recorded->empty()) pending.resize(1);
    for (const auto* migration : pending) {
      if (auto applied = apply_one(schema, *migration); !applied) return rollback(schema, applied.error());
    }
    if (auto committed = schema.execute("COMMIT"); !committed) return rollback(schema, committed.error());
    schema.settle(true);
  }
}

}  // namespace dorvant::migration
