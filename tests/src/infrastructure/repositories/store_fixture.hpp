/*
 * Gives repository tests a real database file, migrated and ready, and short helpers to run SQL on
 * it. The constructor sets the two password variables, opens the pool, wraps it in a DataStore and
 * runs the migrations. Each helper then takes its own lease from that store and gives it back on
 * return. Tests may use store() or handle() beside the helpers, since they all reach the same
 * database.
 */
#pragma once
// A migrated station database in a temporary folder behind a DataStore, as the program opens
// it, with helpers to put rows in and read them back with plain SQL.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infrastructure/datasources/database/connection_pool.hpp"
#include "infrastructure/datasources/database/data_store.hpp"
#include "infrastructure/datasources/database/sqlite_url.hpp"
#include "migration/migrator.hpp"
#include "tests/support/scoped_env.hpp"

namespace dorvant::repositories::testing {

// The value of DORVANT_ADMIN_PASSWORD while a StationStore lives, named so that tests can refer to
// it.
inline constexpr const char* kAdminPassword = "admin-secret";

class StationStore {
 public:
  // The variables are set in the initializer list, so they are in place before the migrations run
  // in the body. Failures are reported with EXPECT, because the ASSERT macros cannot be used in a
  // constructor.
  StationStore()
      : admin_password_("DORVANT_ADMIN_PASSWORD", kAdminPassword),
        operator_password_("DORVANT_OPERATOR_PASSWORD", "operator-secret") {
    auto pool = database::ConnectionPool::connect(database::database_url(dir_.path() / "korvane_station.db"));
    EXPECT_TRUE(pool) << (pool ? "" : pool.error().text());
    store_ = std::make_shared<database::DataStore>(*pool, std::nullopt);
    // Held until the constructor ends, then returned for the helpers to use.
    auto lease = store_->acquire();
    auto migrated = migration::run_pending(lease->db());
    EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error());
  }

  const database::DataStore& store() const { return *store_; }
  // Shares ownership, for code that keeps the store itself.
  const std::shared_ptr<database::DataStore>& handle() const { return store_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  void exec(const std::string& sql) {
    auto lease = store_->acquire();
    lease->db().exec(sql);
  }
  // First column of the first row. No row and a NULL value both give "<null>", so a test cannot
  // tell them apart by this.
  std::string text(const std::string& sql) {
    auto lease = store_->acquire();
    // Declared after the lease, so the statement is finalized before the connection goes back.
    SQLite::Statement st(lease->db(), sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }
  // For queries that surely return a row, such as COUNT(*); execAndGet throws when there is none.
  std::int64_t number(const std::string& sql) {
    auto lease = store_->acquire();
    return lease->db().execAndGet(sql).getInt64();
  }
  // First column of every row, in query order, with NULL as "<null>".
  std::vector<std::string> column(const std::string& sql) {
    auto lease = store_->acquire();
    SQLite::Statement st(lease->db(), sql);
    std::vector<std::string> out;
    while (st.executeStep()) out.push_back(st.getColumn(0).isNull() ? "<null>" : st.getColumn(0).getString());
    return out;
  }

  // The id of a seeded role by name.
  std::string role_id(const std::string& name) { return text("SELECT id FROM roles WHERE name = '" + name + "'"); }
  // A users row with a given stored hash and role names.
  void put_user(const std::string& id, const std::string& username, const std::string& hash,
                const std::vector<std::string>& role_names = {}, bool deleted = false) {
    // The values are joined into the SQL text as they are, so they must not contain a single
    // quote. The version is 3, which lets a test see it rise from a value other than the first.
    exec(
        "INSERT INTO users (id, full_name, username, password, phone_number, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('" +
        id + "', 'Full " + username + "', '" + username + "', '" + hash +
        "', '+1', 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " +
        (deleted ? "'2026-01-02T00:00:00+00:00'" : "NULL") + ", 3)");
    // Looks the role up by name, so the role must already exist.
    for (const auto& r : role_names)
      exec("INSERT INTO user_to_role (user_id, role_id) VALUES ('" + id + "', '" + role_id(r) + "')");
  }
  // The change records queued for one row: "version" per record, oldest first.
  std::vector<std::string> queued_versions(const std::string& entity_type, const std::string& id) {
    return column("SELECT version FROM sync_queue WHERE entity_type = '" + entity_type + "' AND entity_id = '" + id +
                  "' ORDER BY id");
  }

 private:
  // Declared first and so destroyed last: the fixture lets go of the store before the variables
  // and the folder.
  dorvant::testing::TempDir dir_;
  dorvant::testing::ScopedEnv admin_password_;
  dorvant::testing::ScopedEnv operator_password_;
  std::shared_ptr<database::DataStore> store_;
};

}  // namespace dorvant::repositories::testing
