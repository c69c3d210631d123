#pragma once
// A transaction pinned to one pooled connection. Dropped without commit, it rolls back.
//
// Its commit is synced to the disk (the pool's synchronous = FULL) unless it is begun as
// Deferred: then the commit reaches the write-ahead log without waiting for the disk (the
// process may be killed right after it and the commit stays; only a power cut or a crash of the
// system may take it back, never half of it), and the next synced commit on the file makes it
// durable with its own; meanwhile its log pages set off for the disk from a thread of the pool
// (log_writeback.hpp), so that commit waits for less. For writes that may be redone by hand and
// that a synced commit soon follows (the lines of an open sale before its close).

#include <cstdint>

#include "database/connection_pool.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::database {

enum class Durability : std::uint8_t { Synced, Deferred };

class Transaction {
 public:
  // Takes the lease and runs BEGIN IMMEDIATE on it (the write lock is taken up front, so a
  // transaction never fails half-way for want of it).
  [[nodiscard]] static types::Result<Transaction> begin(PooledConnection connection,
                                                        Durability durability = Durability::Synced);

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
  Transaction(PooledConnection connection, Durability durability)
      : connection_(std::move(connection)), durability_(durability) {}
  [[nodiscard]] types::Result<void> finish(const std::string& sql);

  PooledConnection connection_;
  Durability durability_ = Durability::Synced;
  bool active_ = true;
};

}  // namespace dorvant::database
