#pragma once
// The station database of the tests: a file brought to the current schema (seed rows included,
// the seeded users' passwords kAdminPassword and kOperatorPassword) in a temporary folder of its
// own, opened through the program's connection pool and DataStore. Migrating takes a while, so
// one file is migrated once (per program, and per ctest run for the processes of one program) and
// every store starts from a copy of it.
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

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

// Brings `path` to the current schema with the test passwords' seed users (WAL folded in, closed).
inline void migrate_station_file(const std::filesystem::path& path) {
  const ScopedEnv admin("DORVANT_ADMIN_PASSWORD", kAdminPassword);
  const ScopedEnv op("DORVANT_OPERATOR_PASSWORD", kOperatorPassword);
  SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  if (auto set = database::after_connect_pragma(db, {}); !set) throw std::runtime_error(set.error().text());
  if (auto done = migration::run_pending(db); !done) throw std::runtime_error("migrations failed: " + done.error());
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// ctest runs every test in a process of its own, and migrating costs a test process most of its
// time: the processes of one run share one migrated file per test program, in test-cache/ beside
// the program, named for the program's build (size and time of its file) and for the parent
// process (the ctest run). The first process migrates under a name of its own and renames the
// file into place; a file over an hour old is neither used nor kept. None where the folder cannot
// be written.
inline std::optional<std::filesystem::path> run_migrated_station_file() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  struct stat program_stat {};
  if (ec || ::stat(program.c_str(), &program_stat) != 0) return std::nullopt;
  const fs::path cache = program.parent_path() / "test-cache";
  fs::create_directories(cache, ec);
  if (ec || ::access(cache.c_str(), W_OK) != 0) return std::nullopt;
  const std::string name = program.filename().string() + "-" + std::to_string(program_stat.st_size) + "-" +
                           std::to_string(program_stat.st_mtim.tv_sec) + "." +
                           std::to_string(program_stat.st_mtim.tv_nsec) + "-run" + std::to_string(::getppid()) + ".db";
  const fs::path file = cache / name;
  const auto recent = [](const fs::path& p) {
    std::error_code time_ec;
    const auto written = fs::last_write_time(p, time_ec);
    return !time_ec && fs::file_time_type::clock::now() - written < std::chrono::hours(1);
  };
  if (fs::exists(file, ec) && recent(file)) return file;
  for (const auto& entry : fs::directory_iterator(cache, ec)) {
    std::error_code remove_ec;
    if (!recent(entry.path())) fs::remove(entry.path(), remove_ec);
  }
  const fs::path part = cache / (name + ".part" + std::to_string(::getpid()));
  migrate_station_file(part);
  fs::rename(part, file, ec);
  if (ec) return part;
  return file;
}

// The migrated file every store of this test program copies.
inline const std::filesystem::path& migrated_station_file() {
  static const TempDir folder;  // removed when the program exits
  static const std::filesystem::path file = [] {
    if (auto shared = run_migrated_station_file()) return *shared;
    auto path = folder.path() / kStationFileName;
    migrate_station_file(path);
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
