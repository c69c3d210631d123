#include "sync/savepoint.hpp"

#include <SQLiteCpp/Database.h>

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
