#include "migration/runner.hpp"

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace dorvant::migration {

namespace {

constexpr std::string_view kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS \"seaql_migrations\" ( \"version\" varchar NOT NULL PRIMARY KEY, "
    "\"applied_at\" bigint NOT NULL )";

std::expected<std::set<std::string>, std::string> recorded_versions(SchemaManager& schema) {
  auto rows = schema.query("SELECT \"version\" FROM \"seaql_migrations\"");
  if (!rows) return std::unexpected(rows.error());
  std::set<std::string> versions;
  for (const auto& row : *rows) {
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
  if (auto begun = schema.execute("BEGIN"); !begun) return begun;
  auto rollback = [&schema](std::string error) -> StepResult {
    (void)schema.execute("ROLLBACK");
    return std::unexpected(std::move(error));
  };
  spdlog::info("Applying migration '{}'", migration.name);
  if (auto done = migration.up(schema); !done) return rollback(done.error());
  spdlog::info("Migration '{}' has been applied", migration.name);
  const SqlValue row[] = {std::string(migration.name), unix_seconds_now()};
  auto recorded = schema.execute("INSERT INTO \"seaql_migrations\" (\"version\", \"applied_at\") VALUES (?, ?)", row);
  if (!recorded) return rollback(recorded.error());
  if (auto committed = schema.execute("COMMIT"); !committed) return rollback(committed.error());
  return {};
}

}  // namespace

std::expected<void, std::string> run_migrations(SQLite::Database& db, std::span<const Migration> list) {
  SchemaManager schema(db);
  if (auto created = schema.execute(kCreateBookkeeping); !created) return created;
  spdlog::info("Applying all pending migrations");
  auto recorded = recorded_versions(schema);
  if (!recorded) return std::unexpected(recorded.error());
  if (auto missing = missing_files_error(*recorded, list); !missing.empty()) {
    return std::unexpected(std::move(missing));
  }
  std::vector<const Migration*> pending;
  for (const auto& migration : list) {
    if (!recorded->contains(std::string(migration.name))) pending.push_back(&migration);
  }
  if (pending.empty()) {
    spdlog::info("No pending migrations");
    return {};
  }
  for (const auto* migration : pending) {
    if (auto applied = apply_one(schema, *migration); !applied) return applied;
  }
  return {};
}

}  // namespace dorvant::migration
