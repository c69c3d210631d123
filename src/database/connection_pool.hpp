#pragma once
// A pool of SQLite connections to one database file. Every new connection is set up with
// foreign-key enforcement off, WAL with synchronous = FULL, a busy timeout and the
// double-quoted-string fallback for DDL, and keeps its own cache of prepared statements for
// as long as it is open. Waiters are served in arrival order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "database/pool_options.hpp"
#include "database/sqlite_url.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {

class ConnectionPool;
class ConnectionStatements;
class LogWriteback;

// One open connection of the pool with its prepared-statement cache; the cached statements are
// finalized before the connection closes.
class OpenConnection {
 public:
  OpenConnection() = default;
  OpenConnection(std::unique_ptr<SQLite::Database> db, std::size_t statement_cache_capacity);
  OpenConnection(OpenConnection&& other) noexcept;
  OpenConnection& operator=(OpenConnection&& other) noexcept;
  ~OpenConnection();

  SQLite::Database* get() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }
  void reset();

  // Whether the connection was left at a deferred transaction's level (synchronous = NORMAL);
  // a plain lease never is (the pool sets it back first).
  bool at_deferred_level() const { return deferred_level_; }
  void note_deferred_level(bool deferred) { deferred_level_ = deferred; }

 private:
  std::unique_ptr<SQLite::Database> db_;
  std::unique_ptr<ConnectionStatements> statements_;
  bool deferred_level_ = false;
};

// A connection lent by the pool; it goes back when the lease ends.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  SQLite::Database& db() const { return *db_.get(); }
  SQLite::Database* operator->() const { return db_.get(); }
  // A lease whose connection must not return to the pool (its state is unknown).
  void discard() { discard_ = true; }
  // The level a deferred transaction left (see OpenConnection); Transaction keeps it.
  bool at_deferred_level() const { return db_.at_deferred_level(); }
  void note_deferred_level(bool deferred) { db_.note_deferred_level(deferred); }
  // After a deferred commit: the pool starts the log's write-back (log_writeback.hpp).
  void start_log_writeback() const;

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, OpenConnection db,
                   std::chrono::steady_clock::time_point created);
  void give_back();

  std::shared_ptr<ConnectionPool> pool_;
  OpenConnection db_;
  std::chrono::steady_clock::time_point created_;
  bool discard_ = false;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  // Opens the pool and connects eagerly: the first connection is opened, set up and given
  // back before this returns, all within the acquire timeout.
  [[nodiscard]] static types::Result<std::shared_ptr<ConnectionPool>> connect(std::string_view url,
                                                                              PoolOptions options = {});

  ~ConnectionPool();

  // A lease at synchronous = FULL: a connection a deferred transaction left at NORMAL is set
  // back first, so a write outside a transaction is synced as ever.
  [[nodiscard]] types::Result<PooledConnection> acquire();
  // A lease for a deferred transaction: the connection's level as it was left (the transaction
  // sets NORMAL only when it is not so already, and no one sets it back between two of them).
  [[nodiscard]] types::Result<PooledConnection> acquire_for_deferred();

  const PoolOptions& options() const { return options_; }
  const SqliteTarget& target() const { return target_; }
  // Connections currently open (idle or lent).
  std::size_t open_connections() const;
  // The write-back of the file's log that deferred commits start; none for a database in memory.
  LogWriteback* log_writeback() const { return log_writeback_.get(); }

 private:
  struct Idle {
    OpenConnection db;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point idle_since;
  };
  friend class PooledConnection;

  ConnectionPool(SqliteTarget target, PoolOptions options);
  [[nodiscard]] types::Result<OpenConnection> open_connection() const;
  // The next idle connection (or a new one) as it was left, in arrival order.
  [[nodiscard]] types::Result<PooledConnection> take();
  void release(OpenConnection db, std::chrono::steady_clock::time_point created, bool discard);
  bool expired(const Idle& idle, std::chrono::steady_clock::time_point now) const;

  SqliteTarget target_;
  PoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Idle> idle_;
  std::deque<std::uint64_t> waiters_;
  std::uint64_t next_ticket_ = 0;
  std::size_t open_ = 0;
  std::unique_ptr<LogWriteback> log_writeback_;
};

// Sets up a freshly opened connection as every pooled connection is.
[[nodiscard]] types::Result<void> after_connect_pragma(SQLite::Database& db, const PoolOptions& options);

}  // namespace dorvant::database
