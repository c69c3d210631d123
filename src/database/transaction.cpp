#include "database/transaction.hpp"

#include <SQLiteCpp/Database.h>

#include <string>

#include "database/statement_exec.hpp"

namespace dorvant::database {

using types::AppError;

namespace {

// The statements run through the connection's cache (each prepared once per connection).
// The level every pooled connection keeps between transactions.
const std::string kSyncedLevel = "PRAGMA synchronous = FULL";
// The level of a deferred transaction's commit (SQLite takes it only outside a transaction).
const std::string kDeferredLevel = "PRAGMA synchronous = NORMAL";
const std::string kTransactionBegin = "BEGIN IMMEDIATE";
const std::string kTransactionCommit = "COMMIT";
const std::string kTransactionRollback = "ROLLBACK";

}  // namespace

types::Result<Transaction> Transaction::begin(PooledConnection connection, Durability durability) {
  const bool deferred = durability == Durability::Deferred;
  auto begun = deferred ? run_control(connection.db(), kDeferredLevel) : std::expected<void, std::string>();
  if (begun) begun = run_control(connection.db(), kTransactionBegin);
  if (!begun) {
    // A connection whose level cannot be set back is not lent again.
    if (deferred && !run_control(connection.db(), kSyncedLevel)) connection.discard();
    return std::unexpected(AppError::Database(begun.error()));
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

types::Result<void> Transaction::finish(const std::string& sql) {
  if (!active_) return std::unexpected(AppError::Database("transaction already finished"));
  active_ = false;
  types::Result<void> done;
  if (auto ended = run_control(connection_.db(), sql); !ended) {
    // The connection's state is unknown now; it does not go back to the pool.
    connection_.discard();
    done = std::unexpected(AppError::Database(ended.error()));
  }
  // Back to synced commits before anyone else borrows the connection; one that cannot be set
  // back is not lent again.
  if (durability_ == Durability::Deferred && !run_control(connection_.db(), kSyncedLevel)) connection_.discard();
  return done;
}

types::Result<void> Transaction::commit() { return finish(kTransactionCommit); }

types::Result<void> Transaction::rollback() { return finish(kTransactionRollback); }

}  // namespace dorvant::database
