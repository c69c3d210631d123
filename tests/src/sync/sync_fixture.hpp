#pragma once
// A migrated SQLite file in a temporary folder, opened as the pool opens its connections, and
// helpers to put sample rows in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "entity/crud.hpp"
#include "migration/migrator.hpp"

namespace dorvant::sync::testing {

class MigratedDatabase {
 public:
  MigratedDatabase() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-sync-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    db_ = open();
    auto migrated = migration::run_pending(*db_);
    EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error());
  }
  ~MigratedDatabase() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  SQLite::Database& db() { return *db_; }
  // A second connection to the same file.
  std::unique_ptr<SQLite::Database> open() const {
    auto db = std::make_unique<SQLite::Database>((dir_ / "station.db").string(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA foreign_keys = OFF");
    db->exec("PRAGMA journal_mode = WAL");
    db->setBusyTimeout(5000);
    return db;
  }
  std::int64_t count(const std::string& sql) { return db_->execAndGet(sql).getInt64(); }

  // Inserts a row record as it stands.
  template <class E>
  void put(const typename E::Model& row) {
    auto done = entity::insert(database::Conn(*db_), entity::ActiveModel<E>::from_model(row));
    ASSERT_TRUE(done) << done.error().text;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace dorvant::sync::testing
