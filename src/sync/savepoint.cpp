#include "sync/savepoint.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "shared/types/try.hpp"

namespace dorvant::sync {
namespace {

types::Result<void> exec(SQLite::Database& db, const std::string& sql) {
  if (sqlite3_exec(db.getHandle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(types::AppError::Database(sqlite3_errmsg(db.getHandle())));
  return {};
}

}  // namespace

types::Result<Savepoint> Savepoint::begin(SQLite::Database& db, std::string name) {
  DORVANT_TRY(exec(db, "SAVEPOINT " + name));
  return Savepoint(db, std::move(name));
}

Savepoint::Savepoint(Savepoint&& other) noexcept : db_(other.db_), name_(std::move(other.name_)), open_(other.open_) {
  other.open_ = false;
}

Savepoint::~Savepoint() {
  if (!open_) return;
  // A destructor cannot report: the savepoint is always inside a transaction of the caller's,
  // which fails at its next statement or rolls back as a whole when these cannot run.
  (void)exec(*db_, "ROLLBACK TO " + name_);
  (void)exec(*db_, "RELEASE " + name_);
}

types::Result<void> Savepoint::release() {
  open_ = false;
  return exec(*db_, "RELEASE " + name_);
}

}  // namespace dorvant::sync
