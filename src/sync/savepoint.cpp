#include "sync/savepoint.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "database/statement_exec.hpp"
#include "shared/types/try.hpp"

namespace dorvant::sync {
namespace {

// Through the connection's statement cache: each savepoint's few texts are prepared once.
types::Result<void> exec(SQLite::Database& db, const std::string& sql) {
  if (auto done = database::run_control(db, sql); !done)
    return std::unexpected(types::AppError::Database(done.error()));
  return {};
}

}  // namespace

types::Result<Savepoint> Savepoint::begin(SQLite::Database& db, std::string name) {
  if (sqlite3_get_autocommit(db.getHandle()) != 0) {
    // A deferred start would read under a snapshot and ask for the write lock only at the first
    // write; SQLite fails that upgrade at once, without the busy wait, when another connection
    // holds the lock or wrote meanwhile.
    DORVANT_TRY(exec(db, "BEGIN IMMEDIATE"));
    return Savepoint(db, std::move(name), true);
  }
  DORVANT_TRY(exec(db, "SAVEPOINT " + name));
  return Savepoint(db, std::move(name), false);
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : db_(other.db_), name_(std::move(other.name_)), outermost_(other.outermost_), open_(other.open_) {
  other.open_ = false;
}

Savepoint::~Savepoint() {
  if (!open_) return;
  if (outermost_) {
    // The connection's transaction ends here, unless SQLite rolled it back itself already.
    if (sqlite3_get_autocommit(db_->getHandle()) == 0) (void)exec(*db_, "ROLLBACK");
    return;
  }
  // A destructor cannot report: a nested savepoint is inside a transaction of the caller's,
  // which fails at its next statement or rolls back as a whole when these cannot run.
  (void)exec(*db_, "ROLLBACK TO " + name_);
  (void)exec(*db_, "RELEASE " + name_);
}

types::Result<void> Savepoint::release() {
  open_ = false;
  if (!outermost_) return exec(*db_, "RELEASE " + name_);
  auto committed = exec(*db_, "COMMIT");
  // A transaction left open would take every later write of the connection into it, uncommitted.
  if (!committed && sqlite3_get_autocommit(db_->getHandle()) == 0) (void)exec(*db_, "ROLLBACK");
  return committed;
}

}  // namespace dorvant::sync
