#include "database/transaction.hpp"

#include <SQLiteCpp/Database.h>

namespace dorvant::database {

using types::AppError;

namespace {

// The level every pooled connection keeps between transactions.
constexpr const char* kSyncedLevel = "PRAGMA synchronous = FULL";
// The level of a deferred transaction's commit (SQLite takes it only outside a transaction).
constexpr const char* kDeferredLevel = "PRAGMA synchronous = NORMAL";

}  // namespace

types::Result<Transaction> Transaction::begin(PooledConnection connection, Durability durability) {
  try {
    if (durability == Durability::Deferred) connection.db().exec(kDeferredLevel);
    connection.db().exec("BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    if (durability == Durability::Deferred) {
      try {
        connection.db().exec(kSyncedLevel);
      } catch (const std::exception&) {
        connection.discard();  // its level is unknown: not lent again
      }
    }
    return std::unexpected(AppError::Database(e.what()));
  }
  return Transaction(std::move(connection), durability);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::move(other.connection_)), durability_(other.durability_), active_(other.active_) {
  other.active_ = false;
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    // A ROLLBACK that fails discards the connection (finish), so nothing half-done is lent again.
    if (active_) (void)rollback();
    connection_ = std::move(other.connection_);
    durability_ = other.durability_;
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

Transaction::~Transaction() {
  // A ROLLBACK that fails discards the connection (finish), so nothing half-done is lent again.
  if (active_) (void)rollback();
}

types::Result<void> Transaction::finish(const char* sql) {
  if (!active_) return std::unexpected(AppError::Database("transaction already finished"));
  active_ = false;
  types::Result<void> done;
  try {
    connection_.db().exec(sql);
  } catch (const std::exception& e) {
    // The connection's state is unknown now; it does not go back to the pool.
    connection_.discard();
    done = std::unexpected(AppError::Database(e.what()));
  }
  if (durability_ == Durability::Deferred) {
    // Back to synced commits before anyone else borrows the connection; one that cannot be set
    // back is not lent again.
    try {
      connection_.db().exec(kSyncedLevel);
    } catch (const std::exception&) {
      connection_.discard();
    }
  }
  return done;
}

types::Result<void> Transaction::commit() { return finish("COMMIT"); }

types::Result<void> Transaction::rollback() { return finish("ROLLBACK"); }

}  // namespace dorvant::database
