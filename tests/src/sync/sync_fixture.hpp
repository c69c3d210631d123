#pragma once
// The migrated station store of the tests with one connection held open for the sync
// functions (which take a connection), and a helper to put sample rows in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/crud.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::sync::testing {

class MigratedDatabase : public dorvant::testing::MigratedStore {
 public:
  MigratedDatabase() : db_(open_connection()) {}

  SQLite::Database& db() { return *db_; }
  // A second connection to the same file.
  std::unique_ptr<SQLite::Database> open() const { return open_connection(); }
  std::int64_t count(const std::string& sql) { return db_->execAndGet(sql).getInt64(); }

  // Inserts a row record as it stands.
  template <class E>
  void put(const typename E::Model& row) {
    auto done = entity::insert(database::Conn(*db_), entity::ActiveModel<E>::from_model(row));
    ASSERT_TRUE(done) << done.error().text;
  }

 private:
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace dorvant::sync::testing
