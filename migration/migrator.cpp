/*
 * Runs the whole ordered list through run_migrations, which picks out the pending ones under the
 * write lock.
 */
#include "migration/migrator.hpp"

#include "migration/migration_list.hpp"
#include "migration/runner.hpp"

namespace dorvant::migration {

std::expected<void, std::string> run_pending(SQLite::Database& db) {
  const auto list = migration_list();
  return run_migrations(db, list);
}

}  // namespace dorvant::migration
