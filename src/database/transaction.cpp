#include "database/transaction.hpp"

#include <SQLiteCpp/Database.h>

namespace dorvant::database {

using types::AppError;

types::Result<Transaction> Transaction::begin(PooledConnection connection) {
  try {
    connection.db().exec("BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    return std::unexpected(AppError::Database(e.what()));
  }
  return Transaction(std::move(connection));
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::move(other.connection_)), active_(other.active_) {
  other.active_ = false;
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    if (active_) (void)rollback();
    connection_ = std::move(other.connection_);
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

Transaction::~Transaction() {
  if (active_) (void)rollback();
}

types::Result<void> Transaction::finish(const char* sql) {
  if (!active_) return std::unexpected(AppError::Database("transaction already finished"));
  active_ = false;
  try {
    connection_.db().exec(sql);
    return {};
  } catch (const std::exception& e) {
    // The connection's state is unknown now; it does not go back to the pool.
    connection_.discard();
    return std::unexpected(AppError::Database(e.what()));
  }
}

types::Result<void> Transaction::commit() { return finish("COMMIT"); }

types::Result<void> Transaction::rollback() { return finish("ROLLBACK"); }

}  // namespace dorvant::database
