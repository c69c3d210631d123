#pragma once
// A savepoint on one connection: the statements between its start and `release` take effect
// together or not at all. Inside a caller's transaction it nests; on a connection without one it
// is a transaction of its own, begun with the write lock (BEGIN IMMEDIATE): its reads and the
// writes that follow them see one state of the file, and another connection's write meanwhile
// is waited for (the connection's busy time-out) instead of failing the first write half-way
// ("database is locked"). Dropped without release, it rolls back to its start.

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
  Savepoint(SQLite::Database& db, std::string name, bool outermost)
      : db_(&db), name_(std::move(name)), outermost_(outermost) {}

  SQLite::Database* db_;
  std::string name_;
  bool outermost_ = false;  // the connection's transaction: committed or rolled back as a whole
  bool open_ = true;
};

}  // namespace dorvant::sync
