/*
 * Runs SQL text on a SQLite connection and reuses prepared statements between runs. A run finds
 * the text's cache entry, takes an idle statement or prepares a new one, binds, and hands it to a
 * Rows object, whose destructor gives it back. Connections find their cache through a process-wide
 * map from handle to cache, guarded by a lock that covers the map but not the caches. Rows point
 * into the cache, so they must be gone before it is destroyed.
 */
#include "database/statement_exec.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "shared/types/app_error.hpp"

namespace dorvant::database {
namespace {

DbError db_error(sqlite3* db) { return exec_error(sqlite3_errmsg(db)); }

// Starts at 1. Relaxed order is enough because only the uniqueness of the number matters, not its
// order against other memory.
std::uint64_t next_cache_serial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// --- cache

StatementCache::StatementCache(std::size_t capacity) : capacity_(capacity), serial_(next_cache_serial()) {}

StatementCache::~StatementCache() {
  for (auto& [sql, entry] : entries_)
    for (auto& idle : entry.idle) sqlite3_finalize(idle.stmt);
}

// Texts up to 192 bytes are hashed whole. At 200 bytes the middle 8 are skipped, so texts of equal
// length differing only there share a hash and are told apart by the key comparison.
std::size_t StatementCache::TextHash::operator()(const std::string& sql) const noexcept {
  constexpr std::size_t kEnd = 96;
  const std::string_view text(sql);
  if (text.size() <= 2 * kEnd) return std::hash<std::string_view>{}(text);
  const std::size_t head = std::hash<std::string_view>{}(text.substr(0, kEnd));
  const std::size_t tail = std::hash<std::string_view>{}(text.substr(text.size() - kEnd));
  return head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ (text.size() << 1);
}

// Map elements keep their address when the map grows, so the pointers to key and entry kept here
// stay good until the entry is erased.
StatementCache::Entry& StatementCache::entry(const std::string& sql) {
  auto [it, made] = entries_.try_emplace(sql);
  Entry& entry = it->second;
  if (made) {
    entry.sql = &it->first;
    recent_.push_front(&entry);
    entry.place = recent_.begin();
  }
  return entry;
}

// A second take of the same text while the first is still out may find nothing idle; the caller
// then prepares another statement, and both return to this entry.
StatementCache::Idle StatementCache::take(Entry& entry) {
  ++entry.out;
  if (entry.idle.empty()) return {};
  Idle taken = std::move(entry.idle.back());
  entry.idle.pop_back();
  --idle_;
  return taken;
}

// Trimming comes last and may finalize the statement just returned and erase its entry, as with
// capacity 0, so the entry must not be used after this call.
void StatementCache::give_back(Entry& entry, Idle idle) {
  if (entry.out > 0) --entry.out;
  entry.idle.push_back(std::move(idle));
  ++idle_;
  recent_.splice(recent_.begin(), recent_, entry.place);
  trim();
}

void StatementCache::forget(Entry& entry) {
  if (entry.out > 0) --entry.out;
  drop_if_unused(entry);
}

void StatementCache::trim() {
  // From the entry given a statement back longest ago; `at` is the place after the one looked at.
  auto at = recent_.end();
  // With capacity 2 and, newest first, A (2 idle), B (1 idle) and C (none idle, 1 out), the loop
  // steps over C, finalizes B's statement, drops B and stops at 2 idle.
  while (idle_ > capacity_ && at != recent_.begin()) {
    Entry& oldest = **std::prev(at);
    if (!oldest.idle.empty()) {
      sqlite3_finalize(oldest.idle.front().stmt);
      oldest.idle.erase(oldest.idle.begin());
      --idle_;
    }
    if (!oldest.idle.empty()) continue;
    if (oldest.out > 0) {
      --at;
    } else {
      drop_if_unused(oldest);  // its place goes; `at` stays valid
    }
  }
}

// The list node goes first because its position is stored in the entry. The reference passed in
// dangles once the map element is erased.
void StatementCache::drop_if_unused(Entry& entry) {
  if (!entry.idle.empty() || entry.out > 0) return;
  recent_.erase(entry.place);
  entries_.erase(entries_.find(*entry.sql));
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

// The handle is unregistered before the member cache is destroyed, so a lookup cannot find a cache
// that is being torn down.
ConnectionStatements::~ConnectionStatements() {
  auto& bound = bound_caches();
  std::unique_lock lock(bound.mutex);
  bound.by_handle.erase(handle_);
}

// The lock ends with the lookup, so the pointer is good only while the ConnectionStatements object
// lives.
StatementCache* ConnectionStatements::of(sqlite3* handle) {
  auto& bound = bound_caches();
  std::shared_lock lock(bound.mutex);
  const auto it = bound.by_handle.find(handle);
  return it == bound.by_handle.end() ? nullptr : it->second;
}

// --- connection and rows

Conn::Conn(SQLite::Database& db, StatementCache* cache)
    : handle_(db.getHandle()), cache_(cache ? cache : ConnectionStatements::of(handle_)) {}

Rows::Rows(sqlite3* db, StatementCache::Idle taken, StatementCache* cache, StatementCache::Entry* entry)
    : db_(db),
      stmt_(taken.stmt),
      cache_(cache),
      entry_(entry),
      names_(std::move(taken.names)),
      names_layout_(taken.names_layout) {}

// Clearing the source's statement makes its destructor do nothing, so the statement is given back
// or finalized once.
Rows::Rows(Rows&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(other.cache_),
      entry_(other.entry_),
      names_(std::move(other.names_)),
      names_layout_(other.names_layout_) {}

Rows::~Rows() {
  if (!stmt_) return;
  if (cache_) {
    // The reset ends the run, and clearing then drops the pointers to the caller's values, which
    // were bound without a copy.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // The column names go back with the statement: its next run need not ask SQLite again.
    cache_->give_back(*entry_, StatementCache::Idle{stmt_, std::move(names_), names_layout_});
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

void Rows::reset() { sqlite3_reset(stmt_); }

int Rows::column_count() const { return sqlite3_column_count(stmt_); }

// The last argument 0 reads SQLite's re-prepare counter without setting it back. A new object
// holds -1, so the first request for names always reads them.
int Rows::layout() const { return sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0); }

const std::vector<std::string_view>& Rows::column_names() const {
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
  return names_;
}

// When two result columns share a name, the first one is found.
int Rows::column_index(std::string_view name) const {
  const auto& names = column_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

DbError last_error(const Conn& conn) { return db_error(conn.handle()); }

std::expected<void, std::string> run_control(SQLite::Database& db, const std::string& sql) {
  auto rows = prepare(Conn(db), sql);
  // This asks whether the step gave a value or an error, not which bool it gave: false, meaning
  // done, counts as success.
  if (rows && rows->stmt() && rows->next()) return {};
  // Read before the statement is reset (which may set a message of its own).
  return std::unexpected(std::string(sqlite3_errmsg(db.getHandle())));
}

DbResult<Rows> prepare(const Conn& conn, const std::string& sql) {
  sqlite3* db = conn.handle();
  StatementCache* cache = conn.cache();
  StatementCache::Entry* entry = cache ? &cache->entry(sql) : nullptr;
  StatementCache::Idle taken = entry ? cache->take(*entry) : StatementCache::Idle{};
  // A reference, so that a newly prepared statement lands in the object handed to the rows.
  sqlite3_stmt*& stmt = taken.stmt;
  if (!stmt) {
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      // Forgetting the entry makes no SQLite call, so the error message read next is still that of
      // the failed prepare.
      if (entry) cache->forget(*entry);
      return std::unexpected(db_error(db));
    }
    // A text without a statement (only a comment) prepares to nothing: there is nothing to keep.
    if (!stmt && entry) {
      cache->forget(*entry);
      entry = nullptr;
    }
  }
  return Rows(db, std::move(taken), cache, entry);
}

DbResult<Rows> run(const Conn& conn, const BuiltStatement& statement) {
  auto rows = prepare(conn, statement.sql);
  if (!rows) return rows;
  for (std::size_t i = 0; i < statement.binds.size(); ++i) {
    // SQLite numbers parameters from 1, so the first value goes to parameter 1. On failure the
    // message is read before the rows are destroyed and reset the statement.
    if (bind_value(rows->stmt(), static_cast<int>(i + 1), statement.binds[i]) != SQLITE_OK)
      return std::unexpected(db_error(conn.handle()));
  }
  return rows;
}

// The statement is stepped to its end before the count is read. SQLite updates that count only for
// INSERT, UPDATE and DELETE; after other statements it is still an earlier one's.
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

DbResult<std::vector<std::string>> query_texts(const Conn& conn, const BuiltStatement& statement) {
  auto rows = DORVANT_TRY(run(conn, statement));
  std::vector<std::string> out;
  while (DORVANT_TRY(rows.next())) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
    // SQLite's text pointer holds only until the next step, so each value is copied at once.
    out.emplace_back(text ? text : "");
  }
  return out;
}

std::int64_t last_insert_rowid(const Conn& conn) {
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(conn.handle()));
}

}  // namespace dorvant::database
