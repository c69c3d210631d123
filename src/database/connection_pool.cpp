#include "database/connection_pool.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "database/log_frames_vfs.hpp"
#include "database/log_writeback.hpp"
#include "database/statement_exec.hpp"

namespace dorvant::database {

using types::AppError;
using Clock = std::chrono::steady_clock;

namespace {

// The log a deferred commit leaves is written back once this much has gathered (log_writeback.hpp):
// a shop sale's lines write some 60 KiB each, so a short sale's go with its close's flush.
constexpr std::uint64_t kLogWritebackGather = std::uint64_t{128} * 1024;

AppError pool_timeout() { return AppError::Database("pool timed out while waiting for an open connection"); }

types::Result<void> exec(SQLite::Database& db, const char* sql) {
  try {
    db.exec(sql);
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(AppError::Database(e.what()));
  }
}

// Switches the file to WAL. A new file is switched by the first connection, which needs the file
// to itself for a moment: when two processes open the same new file at once, SQLite answers one
// of them SQLITE_BUSY at once rather than wait (both waiting could deadlock). That one tries
// again, for as long as the busy timeout, and then finds the file switched.
types::Result<void> switch_to_wal(SQLite::Database& db, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    try {
      db.exec("PRAGMA journal_mode = WAL");
      return {};
    } catch (const SQLite::Exception& e) {
      if ((e.getErrorCode() & 0xff) != SQLITE_BUSY || Clock::now() >= deadline)
        return std::unexpected(AppError::Database(e.what()));
    } catch (const std::exception& e) {
      return std::unexpected(AppError::Database(e.what()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// SQLite's process-wide settings, made once before SQLite's first use (its initialisation: the
// pool's constructor registers the log frames layer, which initialises SQLite). Once SQLite runs
// a setting is refused and changes nothing, so every way into SQLite here calls this first.
void configure_sqlite() {
  static const bool configured = [] {
    // SQLite counts every allocation under a process-wide lock unless told otherwise; nothing
    // reads its memory figures.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused only after SQLite's start: nothing to do then
    // Nor does a new page cache begin with a block of twenty pages (some 85 KiB) taken at once: a
    // read of a list of ids (`id IN (?, ?)`) builds a small table of the ids with a cache of its
    // own, several times a command, and each took and gave back that block for one page. A cache
    // takes its pages one at a time, as it needs them.
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);  // as above
    return true;
  }();
  (void)configured;
}

}  // namespace

types::Result<void> after_connect_pragma(SQLite::Database& db, const PoolOptions& options) {
  int applied = 0;
  if (sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_DQS_DDL, 1, &applied) != SQLITE_OK) {
    return std::unexpected(AppError::Database("cannot enable double-quoted strings in DDL"));
  }
  if (sqlite3_busy_timeout(db.getHandle(), static_cast<int>(options.busy_timeout.count())) != SQLITE_OK) {
    return std::unexpected(AppError::Database("cannot set the busy timeout"));
  }
  DORVANT_TRY(exec(db, "PRAGMA foreign_keys = OFF"));
  DORVANT_TRY(switch_to_wal(db, options.busy_timeout));
  DORVANT_TRY(exec(db, "PRAGMA synchronous = FULL"));
  // A checkpoint copies each page once however often the log holds it, and syncs the log and the
  // file: a sale rewrites the same order and index pages in each of its commits, so a longer log
  // between checkpoints copies and syncs less per sale. Commits stay as durable as before.
  DORVANT_TRY(exec(db, "PRAGMA wal_autocheckpoint = 4000"));
  return {};
}

// ---- OpenConnection ----

OpenConnection::OpenConnection(std::unique_ptr<SQLite::Database> db, std::size_t statement_cache_capacity)
    : db_(std::move(db)) {
  if (db_ && statement_cache_capacity > 0)
    statements_ = std::make_unique<ConnectionStatements>(*db_, statement_cache_capacity);
}

OpenConnection::OpenConnection(OpenConnection&& other) noexcept
    : db_(std::move(other.db_)), statements_(std::move(other.statements_)), deferred_level_(other.deferred_level_) {
  other.deferred_level_ = false;
}

OpenConnection& OpenConnection::operator=(OpenConnection&& other) noexcept {
  if (this != &other) {
    reset();
    db_ = std::move(other.db_);
    statements_ = std::move(other.statements_);
    deferred_level_ = other.deferred_level_;
    other.deferred_level_ = false;
  }
  return *this;
}

OpenConnection::~OpenConnection() { reset(); }

void OpenConnection::reset() {
  statements_.reset();  // finalizes the cached statements while the connection is still open
  db_.reset();
  deferred_level_ = false;
}

// ---- PooledConnection ----

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, OpenConnection db, Clock::time_point created)
    : pool_(std::move(pool)), db_(std::move(db)), created_(created) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), db_(std::move(other.db_)), created_(other.created_), discard_(other.discard_) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    db_ = std::move(other.db_);
    created_ = other.created_;
    discard_ = other.discard_;
  }
  return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

void PooledConnection::start_log_writeback() const {
  if (pool_ && pool_->log_writeback_) pool_->log_writeback_->request();
}

void PooledConnection::give_back() {
  if (pool_ && db_) pool_->release(std::move(db_), created_, discard_);
  pool_.reset();
  db_.reset();
}

// ---- ConnectionPool ----

ConnectionPool::ConnectionPool(SqliteTarget target, PoolOptions options)
    : target_(std::move(target)), options_(std::move(options)) {
  configure_sqlite();  // before the log frames layer below starts SQLite
  options_.max_connections = std::max<std::size_t>(options_.max_connections, 1);
  options_.min_connections = std::min(options_.min_connections, options_.max_connections);
  const std::string file = target_.file.string();
  if (!file.empty() && file != ":memory:" && !file.starts_with("file::memory:"))
    // Without the frames layer the gathered bytes are not counted: every request starts a round.
    log_writeback_ = std::make_unique<LogWriteback>(file + "-wal", log_frames_vfs() ? kLogWritebackGather : 0);
}

ConnectionPool::~ConnectionPool() = default;

types::Result<std::shared_ptr<ConnectionPool>> ConnectionPool::connect(std::string_view url, PoolOptions options) {
  auto target = DORVANT_TRY(parse_sqlite_url(url));
  std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(target), std::move(options)));
  DORVANT_TRY(pool->acquire());
  return pool;
}

types::Result<OpenConnection> ConnectionPool::open_connection() const {
  configure_sqlite();
  std::unique_ptr<SQLite::Database> db;
  try {
    // The frames a commit appends to the log reach the file in one write (log_frames_vfs.hpp).
    const std::string file = target_.file.string();
    db =
        std::make_unique<SQLite::Database>(file.c_str(), target_.open_flags | SQLITE_OPEN_NOMUTEX, 0, log_frames_vfs());
  } catch (const std::exception& e) {
    return std::unexpected(AppError::Database(e.what()));
  }
  DORVANT_TRY(after_connect_pragma(*db, options_));
  return OpenConnection(std::move(db), options_.statement_cache_capacity);
}

bool ConnectionPool::expired(const Idle& idle, Clock::time_point now) const {
  return now - idle.created >= options_.max_lifetime || now - idle.idle_since >= options_.idle_timeout;
}

std::size_t ConnectionPool::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

types::Result<PooledConnection> ConnectionPool::acquire() {
  auto lent = DORVANT_TRY(take());
  if (!lent.at_deferred_level()) return lent;
  if (auto set = run_control(lent.db(), "PRAGMA synchronous = FULL"); !set) {
    // A connection whose level is unknown is not lent again.
    lent.discard();
    return std::unexpected(AppError::Database(set.error()));
  }
  lent.note_deferred_level(false);
  return lent;
}

types::Result<PooledConnection> ConnectionPool::acquire_for_deferred() { return take(); }

types::Result<PooledConnection> ConnectionPool::take() {
  const auto started = Clock::now();
  const auto deadline = started + options_.acquire_timeout;
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  waiters_.push_back(ticket);
  auto leave_queue = [&] {
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), ticket));
    cv_.notify_all();
  };
  for (;;) {
    const bool my_turn = waiters_.front() == ticket;
    if (my_turn && !idle_.empty()) {
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      if (expired(idle, Clock::now())) {
        --open_;
        lock.unlock();
        idle.db.reset();
        lock.lock();
        continue;
      }
      leave_queue();
      lock.unlock();
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (options_.on_slow_acquire && waited >= options_.slow_acquire_threshold) options_.on_slow_acquire(waited);
      return PooledConnection(shared_from_this(), std::move(idle.db), idle.created);
    }
    if (my_turn && open_ < options_.max_connections) {
      ++open_;
      leave_queue();
      lock.unlock();
      auto db = open_connection();
      if (!db) {
        lock.lock();
        --open_;
        cv_.notify_all();
        return std::unexpected(db.error());
      }
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (options_.on_slow_acquire && waited >= options_.slow_acquire_threshold) options_.on_slow_acquire(waited);
      return PooledConnection(shared_from_this(), std::move(*db), Clock::now());
    }
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
      leave_queue();
      return std::unexpected(pool_timeout());
    }
  }
}

void ConnectionPool::release(OpenConnection db, Clock::time_point created, bool discard) {
  const auto now = Clock::now();
  std::unique_lock lock(mutex_);
  // An open transaction left behind by a failed caller must not leak into the next lease.
  if (!discard && sqlite3_get_autocommit(db.get()->getHandle()) == 0) discard = true;
  if (discard || now - created >= options_.max_lifetime) {
    --open_;
    cv_.notify_all();
    lock.unlock();
    db.reset();
    return;
  }
  idle_.push_back(Idle{std::move(db), created, now});
  // Close connections idle for too long, keeping the minimum open.
  std::deque<Idle> closing;
  while (!idle_.empty() && open_ > options_.min_connections && expired(idle_.front(), now)) {
    closing.push_back(std::move(idle_.front()));
    idle_.pop_front();
    --open_;
  }
  cv_.notify_all();
  lock.unlock();
}

}  // namespace dorvant::database
