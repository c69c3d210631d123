#pragma once
// A savepoint on one connection: the statements between its start and `release` take effect
// together or not at all. Inside a caller's transaction it nests; on a connection without one it
// is a transaction of its own. Dropped without release, it rolls back to its start.

#include <string>

#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

class Savepoint {
 public:
  [[nodiscard]] static types::Result<Savepoint> begin(SQLite::Database& db, std::string name);

  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  ~Savepoint();

  [[nodiscard]] types::Result<void> release();

 private:
  Savepoint(SQLite::Database& db, std::string name) : db_(&db), name_(std::move(name)) {}

  SQLite::Database* db_;
  std::string name_;
  bool open_ = true;
};

}  // namespace dorvant::sync
