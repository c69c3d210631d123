#include "database/transaction.hpp"

#include <SQLiteCpp/Database.h>

#include <string>

#include "database/statement_exec.hpp"

namespace dorvant::database {

using types::AppError;

namespace {

// The statements run through the connection's cache (each prepared once per connection).
// The pool's level, which every plain lease has.
const std::string kSyncedLevel = "PRAGMA synchronous = FULL";
// The level of a deferred transaction's commit (SQLite takes it only outside a transaction).
const std::string kDeferredLevel = "PRAGMA synchronous = NORMAL";
const std::string kTransactionBegin = "BEGIN IMMEDIATE";
const std::string kTransactionCommit = "COMMIT";
const std::string kTransactionRollback = "ROLLBACK";

}  // namespace

types::Result<Transaction> Transaction::begin(PooledConnection connection, Durability durability) {
  // The level the commit needs, set only when the connection is not at it already: a deferred
  // transaction leaves NORMAL behind for the next one (a plain lease is set back to FULL by the
  // pool), and a synced one on such a connection sets FULL first.
  const bool deferred = durability == Durability::Deferred;
  std::expected<void, std::string> begun;
  if (connection.at_deferred_level() != deferred) {
    begun = run_control(connection.db(), deferred ? kDeferredLevel : kSyncedLevel);
    if (!begun) {
      // A connection whose level is unknown is not lent again.
      connection.discard();
      return std::unexpected(AppError::Database(begun.error()));
    }
    connection.note_deferred_level(deferred);
  }
  begun = run_control(connection.db(), kTransactionBegin);
  if (!begun) return std::unexpected(AppError::Database(begun.error()));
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
  return done;
}

types::Result<void> Transaction::commit() {
  auto done = finish(kTransactionCommit);
  // The commit's log pages set off for the disk now, so that the synced commit after it waits
  // for less.
  if (done && durability_ == Durability::Deferred) connection_.start_log_writeback();
  return done;
}

types::Result<void> Transaction::rollback() { return finish(kTransactionRollback); }

}  // namespace dorvant::database
