#pragma once
// A transaction pinned to one pooled connection. Dropped without commit, it rolls back.

#include "database/connection_pool.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::database {

class Transaction {
 public:
  // Takes the lease and runs BEGIN IMMEDIATE on it (the write lock is taken up front, so a
  // transaction never fails half-way for want of it).
  [[nodiscard]] static types::Result<Transaction> begin(PooledConnection connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  SQLite::Database& db() const { return connection_.db(); }
  SQLite::Database* operator->() const { return &connection_.db(); }

  [[nodiscard]] types::Result<void> commit();
  [[nodiscard]] types::Result<void> rollback();
  bool active() const { return active_; }

 private:
  explicit Transaction(PooledConnection connection) : connection_(std::move(connection)) {}
  [[nodiscard]] types::Result<void> finish(const char* sql);

  PooledConnection connection_;
  bool active_ = true;
};

}  // namespace dorvant::database
