#pragma once
// Running built statements on a connection: prepare (through a per-connection cache of
// prepared statements when one is given), bind every value, step, read result rows.

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/statement.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace SQLite {
class Database;
}

namespace dorvant::database {

// Prepared statements of one connection, kept by their text for reuse (least recently used
// ones are finalized beyond the capacity). Belongs to that connection and must be destroyed
// before it; used by one thread at a time, like the connection.
//
// A text is looked up once per run: its entry (text, idle statements, place in the recency
// order) stays while any statement of it is idle or out, so a statement goes back to its entry
// without copying or hashing the text again.
class StatementCache {
 public:
  struct Entry;
  // An idle statement with the result column names it had when given back (SQLite's, valid
  // while the statement is not prepared again) and the layout they were read under.
  struct Idle {
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string_view> names;
    int names_layout = -1;
  };

  explicit StatementCache(std::size_t capacity = 128);
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The entry of a text, made when there is none; stays valid until every statement taken from
  // it is given back.
  Entry& entry(const std::string& sql);
  // An idle statement of the entry, taken out of the cache (its `stmt` nullptr when there is
  // none); either way the entry counts one statement out until `give_back`.
  Idle take(Entry& entry);
  // A number no other cache of this process had: it tells the connection the cache belongs to
  // from every other, one opened later at the same address too.
  std::uint64_t serial() const { return serial_; }
  // Puts a statement (reset, bindings cleared) of the entry back for later reuse.
  void give_back(Entry& entry, Idle idle);
  // Ends a `take` whose statement could not be prepared: nothing comes back for it.
  void forget(Entry& entry);

 private:
  void trim();
  void drop_if_unused(Entry& entry);

  std::size_t capacity_;
  std::uint64_t serial_;
  std::size_t idle_ = 0;  // idle statements over every entry
  // Texts are hashed by their length and their ends: a long select list is the same for many
  // statements and would cost more to hash whole than it tells apart (equal keys are still
  // compared whole).
  struct TextHash {
    std::size_t operator()(const std::string& sql) const noexcept;
  };
  std::unordered_map<std::string, Entry, TextHash> entries_;
  std::list<Entry*> recent_;  // every entry, the one given a statement back last first
};

struct StatementCache::Entry {
  const std::string* sql = nullptr;   // the key in the cache's map
  std::vector<Idle> idle;             // most recently given back last
  std::size_t out = 0;                // taken and not given back yet
  std::list<Entry*>::iterator place;  // in `recent_`
};

// Binds a statement cache to one open connection for the connection's life: every Conn made
// from that connection, wherever it is made, prepares through this cache. The pool gives each
// of its connections one; connections opened elsewhere prepare anew every time. Destroy it
// before closing the connection (it finalizes the cached statements).
class ConnectionStatements {
 public:
  explicit ConnectionStatements(SQLite::Database& db, std::size_t capacity = 128);
  ~ConnectionStatements();
  ConnectionStatements(const ConnectionStatements&) = delete;
  ConnectionStatements& operator=(const ConnectionStatements&) = delete;

  // The cache bound to the connection, or nullptr.
  static StatementCache* of(sqlite3* handle);

 private:
  sqlite3* handle_;
  StatementCache cache_;
};

// A connection as the statement layer sees it: the database and its cache (the one given, else
// the one bound to the connection, else none).
class Conn {
 public:
  Conn(SQLite::Database& db, StatementCache* cache = nullptr);  // NOLINT: implicit by design
  sqlite3* handle() const { return handle_; }
  StatementCache* cache() const { return cache_; }

 private:
  sqlite3* handle_;
  StatementCache* cache_;
};

// One prepared statement with its values bound; steps through its rows.
class Rows {
 public:
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&&) = delete;
  ~Rows();

  // Steps to the next row: true with a row, false at the end, or the database's error.
  [[nodiscard]] DbResult<bool> next();
  // Back to before the first row, to run the statement again: the values bound stay (bind anew
  // those that change). A failed step's error was given by `next`.
  void reset();
  sqlite3_stmt* stmt() const { return stmt_; }
  int column_count() const;
  // Position of a result column by exact name, or -1. SQLite prepares a statement again at its
  // first step when the schema changed since it was prepared (a cached statement, a migration on
  // the connection), and its columns may then stand elsewhere: a position taken before the first
  // step holds only while `layout()` still answers what it answered then.
  int column_index(std::string_view name) const;
  // The result column names by position, as the statement stands now (see `column_index`).
  const std::vector<std::string_view>& column_names() const;
  // Changes whenever SQLite prepared the statement again, with perhaps other columns.
  int layout() const;

 private:
  friend DbResult<Rows> prepare(const Conn& conn, const std::string& sql);
  Rows(sqlite3* db, StatementCache::Idle taken, StatementCache* cache, StatementCache::Entry* entry);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_;
  StatementCache::Entry* entry_;
  // The result column names (owned by SQLite until the statement is prepared again) and the
  // layout they were read under.
  mutable std::vector<std::string_view> names_;
  mutable int names_layout_ = -1;
};

// Prepares a statement text (parameters left unbound); bind, then step it with `next`.
[[nodiscard]] DbResult<Rows> prepare(const Conn& conn, const std::string& sql);

// Prepares and binds a statement; step it with `next`. Text and blob values are bound without a
// copy, so the statement must outlive its rows: keep it in a named variable. A temporary does not
// compile.
[[nodiscard]] DbResult<Rows> run(const Conn& conn, const BuiltStatement& statement);
DbResult<Rows> run(const Conn& conn, BuiltStatement&& statement) = delete;

// The connection's last error as a statement-layer error.
DbError last_error(const Conn& conn);

// Runs one statement that takes no value and gives no row (BEGIN, COMMIT, SAVEPOINT, a PRAGMA
// that sets) through the connection's cache, so its text is prepared once; on failure, the
// database's own message, as SQLite::Database::exec would throw it.
[[nodiscard]] std::expected<void, std::string> run_control(SQLite::Database& db, const std::string& sql);

// Runs a statement that returns no rows; the number of rows changed.
[[nodiscard]] DbResult<std::int64_t> execute(const Conn& conn, const BuiltStatement& statement);

// Runs a statement whose first column of the first row is an integer (COUNT and the like).
[[nodiscard]] DbResult<std::int64_t> query_integer(const Conn& conn, const BuiltStatement& statement);

// Runs a statement and gives the first column of each of its rows as text (NULL as empty), in
// the statement's order: the ids a query selects, say, to load each by its key.
[[nodiscard]] DbResult<std::vector<std::string>> query_texts(const Conn& conn, const BuiltStatement& statement);

// The row id of the last successful INSERT on the connection.
std::int64_t last_insert_rowid(const Conn& conn);

}  // namespace dorvant::database
