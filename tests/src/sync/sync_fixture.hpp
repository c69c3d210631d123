#pragma once
// The migrated station store of the tests with one connection held open for the sync
// functions (which take a connection), and a helper to put sample rows in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "entity/crud.hpp"
#include "shared/logging/logging.hpp"
#include "support/log_lines.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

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

// Captures what one log target writes while the capture lives, as "<level> <message>" lines.
class SyncLogCapture : public dorvant::testing::LogLines {
 public:
  explicit SyncLogCapture(std::string_view target) : LogLines(target) {}
  // The lines that begin with this text.
  std::vector<std::string> starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& l : lines())
      if (l.starts_with(prefix)) out.push_back(l);
    return out;
  }
};

}  // namespace dorvant::sync::testing
