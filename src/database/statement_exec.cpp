#include "database/statement_exec.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <mutex>
#include <shared_mutex>

#include "shared/types/app_error.hpp"

namespace dorvant::database {
namespace {

DbError db_error(sqlite3* db) { return exec_error(sqlite3_errmsg(db)); }

}  // namespace

// --- cache

StatementCache::~StatementCache() {
  for (auto& [sql, stmt] : lru_) sqlite3_finalize(stmt);
}

sqlite3_stmt* StatementCache::take(const std::string& sql) {
  const auto it = index_.find(sql);
  if (it == index_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second->second;
  lru_.erase(it->second);
  index_.erase(it);
  return stmt;
}

void StatementCache::give_back(const std::string& sql, sqlite3_stmt* stmt) {
  lru_.emplace_front(sql, stmt);
  index_.emplace(sql, lru_.begin());
  while (lru_.size() > capacity_) {
    auto last = std::prev(lru_.end());
    auto range = index_.equal_range(last->first);
    for (auto i = range.first; i != range.second; ++i) {
      if (i->second == last) {
        index_.erase(i);
        break;
      }
    }
    sqlite3_finalize(last->second);
    lru_.erase(last);
  }
}

// --- caches bound to connections

namespace {

struct BoundCaches {
  std::shared_mutex mutex;
  std::unordered_map<sqlite3*, StatementCache*> by_handle;
};

BoundCaches& bound_caches() {
  static BoundCaches caches;
  return caches;
}

}  // namespace

ConnectionStatements::ConnectionStatements(SQLite::Database& db, std::size_t capacity)
    : handle_(db.getHandle()), cache_(capacity) {
  auto& bound = bound_caches();
  std::unique_lock lock(bound.mutex);
  bound.by_handle[handle_] = &cache_;
}

ConnectionStatements::~ConnectionStatements() {
  auto& bound = bound_caches();
  std::unique_lock lock(bound.mutex);
  bound.by_handle.erase(handle_);
}

StatementCache* ConnectionStatements::of(sqlite3* handle) {
  auto& bound = bound_caches();
  std::shared_lock lock(bound.mutex);
  const auto it = bound.by_handle.find(handle);
  return it == bound.by_handle.end() ? nullptr : it->second;
}

// --- connection and rows

Conn::Conn(SQLite::Database& db, StatementCache* cache)
    : handle_(db.getHandle()), cache_(cache ? cache : ConnectionStatements::of(handle_)) {}

Rows::Rows(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache, std::string sql)
    : db_(db), stmt_(stmt), cache_(cache), sql_(std::move(sql)) {}

Rows::Rows(Rows&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(other.cache_),
      sql_(std::move(other.sql_)),
      names_(std::move(other.names_)),
      names_layout_(other.names_layout_) {}

Rows::~Rows() {
  if (!stmt_) return;
  if (cache_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    cache_->give_back(sql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

DbResult<bool> Rows::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(db_error(db_));
}

int Rows::column_count() const { return sqlite3_column_count(stmt_); }

int Rows::layout() const { return sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0); }

int Rows::column_index(std::string_view name) const {
  if (const int now = layout(); now != names_layout_) {
    // The names of an earlier preparation were freed with it.
    names_.clear();
    names_layout_ = now;
    const int n = sqlite3_column_count(stmt_);
    names_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* s = sqlite3_column_name(stmt_, i);
      names_.emplace_back(s ? s : "");
    }
  }
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return -1;
}

DbError last_error(const Conn& conn) { return db_error(conn.handle()); }

DbResult<Rows> prepare(const Conn& conn, const std::string& sql) {
  sqlite3* db = conn.handle();
  sqlite3_stmt* stmt = conn.cache() ? conn.cache()->take(sql) : nullptr;
  if (!stmt) {
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      conn.cache() ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::unexpected(db_error(db));
    }
  }
  return Rows(db, stmt, conn.cache(), sql);
}

DbResult<Rows> run(const Conn& conn, const BuiltStatement& statement) {
  auto rows = prepare(conn, statement.sql);
  if (!rows) return rows;
  for (std::size_t i = 0; i < statement.binds.size(); ++i) {
    if (bind_value(rows->stmt(), static_cast<int>(i + 1), statement.binds[i]) != SQLITE_OK)
      return std::unexpected(db_error(conn.handle()));
  }
  return rows;
}

DbResult<std::int64_t> execute(const Conn& conn, const BuiltStatement& statement) {
  auto rows = DORVANT_TRY(run(conn, statement));
  while (DORVANT_TRY(rows.next())) {
  }
  return static_cast<std::int64_t>(sqlite3_changes64(conn.handle()));
}

DbResult<std::int64_t> query_integer(const Conn& conn, const BuiltStatement& statement) {
  auto rows = DORVANT_TRY(run(conn, statement));
  if (!DORVANT_TRY(rows.next())) return std::unexpected(faulty_request_error("query returned no rows"));
  return FieldReader<std::int64_t>::read(rows.stmt(), 0, "COUNT(*)");
}

std::int64_t last_insert_rowid(const Conn& conn) {
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(conn.handle()));
}

}  // namespace dorvant::database
