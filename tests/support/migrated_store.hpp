#pragma once
// The station database of the tests: a file brought to the current schema (seed rows included,
// the seeded users' passwords kAdminPassword and kOperatorPassword) in a temporary folder of its
// own, opened through the program's connection pool and DataStore. Migrating takes a while, so
// each test program migrates one file once and every store starts from a copy of it.
//
//   dorvant::testing::MigratedStore station;            // or with a keystore key
//   usecases::login(station.store(), ...);              // the store as repositories take it
//   station.exec("UPDATE users SET ...");               // plain SQL on a pooled connection
//   EXPECT_EQ(station.number("SELECT COUNT(*) FROM users"), 2);
//
// Only test programs that link the migration area include this header.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/connection_pool.hpp"
#include "database/data_store.hpp"
#include "database/sqlite_url.hpp"
#include "migration/migrator.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::testing {

inline constexpr const char* kAdminPassword = "admin-secret";
inline constexpr const char* kOperatorPassword = "operator-secret";
inline constexpr const char* kStationFileName = "korvane_station.db";

// The migrated file every store of this test program copies (WAL folded in, closed).
inline const std::filesystem::path& migrated_station_file() {
  static const TempDir folder;  // removed when the program exits
  static const std::filesystem::path file = [] {
    const ScopedEnv admin("DORVANT_ADMIN_PASSWORD", kAdminPassword);
    const ScopedEnv op("DORVANT_OPERATOR_PASSWORD", kOperatorPassword);
    auto path = folder.path() / kStationFileName;
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (auto set = database::after_connect_pragma(db, {}); !set) throw std::runtime_error(set.error().text());
    if (auto done = migration::run_pending(db); !done) throw std::runtime_error("migrations failed: " + done.error());
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
  }();
  return file;
}

class MigratedStore {
 public:
  explicit MigratedStore(std::optional<database::KeystoreKey> keystore_key = std::nullopt) {
    std::filesystem::copy_file(migrated_station_file(), file());
    auto pool = database::ConnectionPool::connect(database::database_url(file()));
    if (!pool) throw std::runtime_error("cannot open the station database: " + pool.error().text());
    pool_ = *pool;
    store_ = std::make_shared<database::DataStore>(pool_, keystore_key);
  }
  MigratedStore(const MigratedStore&) = delete;
  MigratedStore& operator=(const MigratedStore&) = delete;

  const database::DataStore& store() const { return *store_; }
  const std::shared_ptr<database::DataStore>& handle() const { return store_; }
  const std::shared_ptr<database::ConnectionPool>& pool() const { return pool_; }
  // The data folder holding the file.
  const std::filesystem::path& folder() const { return dir_.path(); }
  std::filesystem::path file() const { return dir_.path() / kStationFileName; }
  // A connection of its own to the file, set up as the pool sets up its connections.
  std::unique_ptr<SQLite::Database> open_connection() const {
    auto db = std::make_unique<SQLite::Database>(file().string(), SQLite::OPEN_READWRITE);
    if (auto set = database::after_connect_pragma(*db, pool_->options()); !set)
      throw std::runtime_error(set.error().text());
    return db;
  }

  // Plain SQL on a pooled connection: a statement, the first column of the first row ("<null>"
  // for NULL or no row), an integer, the first column of every row.
  void exec(const std::string& sql) const { pool_->acquire()->db().exec(sql); }
  std::string text(const std::string& sql) const {
    auto lease = pool_->acquire();
    SQLite::Statement st(lease->db(), sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }
  std::int64_t number(const std::string& sql) const {
    auto lease = pool_->acquire();
    return lease->db().execAndGet(sql).getInt64();
  }
  std::vector<std::string> column(const std::string& sql) const {
    auto lease = pool_->acquire();
    SQLite::Statement st(lease->db(), sql);
    std::vector<std::string> out;
    while (st.executeStep()) out.push_back(st.getColumn(0).isNull() ? "<null>" : st.getColumn(0).getString());
    return out;
  }

 private:
  TempDir dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  std::shared_ptr<database::DataStore> store_;
};

}  // namespace dorvant::testing
