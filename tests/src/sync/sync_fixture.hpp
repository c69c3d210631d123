#pragma once
// The migrated station store of the tests with one connection held open for the sync
// functions (which take a connection), and a helper to put sample rows in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "entity/crud.hpp"
#include "shared/logging/logging.hpp"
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
class SyncLogCapture {
 public:
  explicit SyncLogCapture(std::string_view target)
      : logger_(logging::logger(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200)) {
    sink_->set_pattern("%l %v");
    logger_->set_level(spdlog::level::trace);
    logger_->sinks().push_back(sink_);
  }
  ~SyncLogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  SyncLogCapture(const SyncLogCapture&) = delete;
  SyncLogCapture& operator=(const SyncLogCapture&) = delete;

  std::vector<std::string> lines() const {
    auto out = sink_->last_formatted();
    for (auto& l : out)
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    return out;
  }
  // The lines that begin with this text.
  std::vector<std::string> starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& l : lines())
      if (l.starts_with(prefix)) out.push_back(l);
    return out;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace dorvant::sync::testing
