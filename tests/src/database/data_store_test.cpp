// The connection pool and its transactions over tables of the tests' own, whose rows go in as SQL.

#include "database/data_store.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "database/statement_exec.hpp"

#include "support/scoped_env.hpp"

namespace dorvant::database {
namespace {

using namespace std::chrono_literals;

class DataStoreTest : public ::testing::Test {
 protected:
  std::string url() const { return database_url(dir_.path() / "korvane_station.db"); }
  std::shared_ptr<ConnectionPool> connect(PoolOptions options = {}) {
    auto pool = ConnectionPool::connect(url(), std::move(options));
    EXPECT_TRUE(pool.has_value()) << (pool ? "" : fmt_app_error(pool.error()));
    return pool ? *pool : nullptr;
  }
  testing::TempDir dir_;
};

std::string pragma_text(SQLite::Database& db, const char* pragma) {
  return db.execAndGet(std::string("PRAGMA ") + pragma).getString();
}

void expect_connection_settings(SQLite::Database& db) {
  EXPECT_EQ(pragma_text(db, "foreign_keys"), "0");
  EXPECT_EQ(pragma_text(db, "journal_mode"), "wal");
  EXPECT_EQ(pragma_text(db, "synchronous"), "2");  // FULL
  EXPECT_EQ(pragma_text(db, "busy_timeout"), "5000");
  int dqs_ddl = -1;
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_DQS_DDL, -1, &dqs_ddl);
  EXPECT_EQ(dqs_ddl, 1);
}

TEST(SqliteUrlTest, BuildsAndParses) {
  EXPECT_EQ(database_url("/data/korvane_station.db"), "sqlite:/data/korvane_station.db?mode=rwc");
  struct Case {
    std::string url;
    bool ok;
    std::string file;
    int flags;
  };
  const std::vector<Case> cases = {
      {"sqlite:/a/b.db?mode=rwc", true, "/a/b.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE},
      {"sqlite:///a/b.db?mode=ro", true, "/a/b.db", SQLite::OPEN_READONLY},
      {"sqlite:/a/b.db?mode=rw", true, "/a/b.db", SQLite::OPEN_READWRITE},
      {"sqlite:/a/b.db", true, "/a/b.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE},
      {"sqlite:/a/b.db?mode=xx", false, "", 0},
      {"postgres://h/db", false, "", 0},
      {"sqlite:", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto t = parse_sqlite_url(c.url);
    ASSERT_EQ(t.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(t.error().kind(), types::AppErrorKind::Database);
      continue;
    }
    EXPECT_EQ(t->file, c.file);
    EXPECT_EQ(t->open_flags, c.flags);
  }
}

TEST_F(DataStoreTest, NewConnectionsCarryTheSettings) {
  auto pool = connect();
  ASSERT_TRUE(pool);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "korvane_station.db"));
  std::vector<PooledConnection> leases;
  for (int i = 0; i < 5; ++i) {
    auto c = pool->acquire();
    ASSERT_TRUE(c.has_value());
    expect_connection_settings(c->db());
    leases.push_back(std::move(*c));
  }
  EXPECT_EQ(pool->open_connections(), 5u);
}

// SQLite's process-wide settings (no count of its allocations, no block of pages taken for each new
// page cache) are refused once SQLite has started: the pool makes them before its own first use
// of SQLite, the layer it registers under its connections included.
TEST_F(DataStoreTest, TheProcessWideSettingsComeBeforeSQLiteStarts) {
  // A setting that changes nothing of ours tells whether SQLite has run in this process already
  // (an earlier test of the same run): then nothing can be told here.
  if (sqlite3_config(SQLITE_CONFIG_LOG, nullptr, nullptr) != SQLITE_OK)
    GTEST_SKIP() << "SQLite already ran in this process";
  auto pool = connect();
  ASSERT_TRUE(pool);
  auto lease = pool->acquire();
  ASSERT_TRUE(lease.has_value());
  lease->db().exec("CREATE TABLE marks (id TEXT PRIMARY KEY, name TEXT)");
  lease->db().exec("INSERT INTO marks VALUES ('a', 'x'), ('b', 'y'), ('c', 'z')");
  const BuiltStatement two{"SELECT name FROM marks WHERE id IN (?, ?) ORDER BY id",
                           {Value(std::string("a")), Value(std::string("c"))}};
  auto rows = run(Conn(lease->db()), two);
  ASSERT_TRUE(rows);
  std::vector<std::string> names;
  while (*rows->next()) names.push_back(*FieldReader<std::string>::read(rows->stmt(), 0, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(sqlite3_memory_used(), 0) << "SQLite counted its allocations: its settings came after its start";
}

TEST_F(DataStoreTest, DoubleQuotedStringsAreAcceptedInDdl) {
  auto pool = connect();
  auto c = pool->acquire();
  ASSERT_TRUE(c.has_value());
  EXPECT_NO_THROW(c->db().exec(R"(CREATE TABLE t (id TEXT, created_at TEXT DEFAULT "CURRENT_TIMESTAMP"))"));
  EXPECT_NO_THROW(c->db().exec(R"(CREATE INDEX i ON t ("id"))"));
}

TEST_F(DataStoreTest, SixthAcquireWaitsThenTimesOut) {
  PoolOptions options;
  options.acquire_timeout = 200ms;
  auto pool = connect(options);
  std::vector<PooledConnection> leases;
  for (int i = 0; i < 5; ++i) leases.push_back(std::move(*pool->acquire()));
  auto sixth = pool->acquire();
  ASSERT_FALSE(sixth.has_value());
  EXPECT_EQ(fmt_app_error(sixth.error()), "database_error.pool timed out while waiting for an open connection");

  // A waiter gets the connection handed back by another thread.
  std::atomic<bool> got{false};
  std::thread waiter([&] { got = pool->acquire().has_value(); });
  std::this_thread::sleep_for(50ms);
  leases.pop_back();
  waiter.join();
  EXPECT_TRUE(got);
}

TEST_F(DataStoreTest, ExpiredConnectionsAreReplacedWithTheSameSettings) {
  PoolOptions options;
  options.max_lifetime = 1ms;
  auto pool = connect(options);
  {
    auto c = pool->acquire();
    c->db().exec("PRAGMA foreign_keys = ON");  // a replacement must not inherit this
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(pool->open_connections(), 0u);
  auto fresh = pool->acquire();
  ASSERT_TRUE(fresh.has_value());
  expect_connection_settings(fresh->db());
}

TEST_F(DataStoreTest, IdleConnectionsAboveTheMinimumAreClosed) {
  PoolOptions options;
  options.idle_timeout = 1ms;
  auto pool = connect(options);
  {
    auto a = pool->acquire();
    auto b = pool->acquire();
    auto c = pool->acquire();
  }
  std::this_thread::sleep_for(5ms);
  { auto d = pool->acquire(); }
  EXPECT_EQ(pool->open_connections(), 1u);
}

// Two starts on one new folder switch its file to WAL at the same moment. SQLite answers the one
// that already reads while the other writes "database is locked" at once (waiting could
// deadlock); that start tries again and comes up once the other has finished.
TEST_F(DataStoreTest, AConnectDuringAnotherWriteOfTheNewFileWaitsForIt) {
  SQLite::Database other((dir_.path() / "korvane_station.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // The connect's tries read the file while they wait: the other write's commit waits for such a
  // reader to let go, as any writer of the file does, instead of failing at once.
  other.setBusyTimeout(10'000);
  other.exec("CREATE TABLE t (x)");
  other.exec("BEGIN IMMEDIATE");
  std::thread finish([&] {
    std::this_thread::sleep_for(300ms);
    other.exec("COMMIT");
  });
  auto pool = connect();
  finish.join();
  ASSERT_TRUE(pool);
  auto lease = pool->acquire();
  ASSERT_TRUE(lease);
  EXPECT_EQ(pragma_text(lease->db(), "journal_mode"), "wal");
}

TEST_F(DataStoreTest, UnopenableFileFailsToConnect) {
  std::filesystem::create_directories(dir_.path() / "korvane_station.db");
  auto pool = ConnectionPool::connect(url());
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error().kind(), types::AppErrorKind::Database);
  EXPECT_FALSE(pool.error().text().empty());
}

TEST_F(DataStoreTest, StoreWithoutPoolAnswersDbConnection) {
  DataStore store(nullptr, std::nullopt);
  EXPECT_EQ(store.connection().error(), types::AppError::DBConnection());
  EXPECT_EQ(store.acquire().error(), types::AppError::DBConnection());
  EXPECT_EQ(store.begin().error(), types::AppError::DBConnection());
}

TEST_F(DataStoreTest, TransactionCommitsOrRollsBackOnOneConnection) {
  DataStore store(connect(), KeystoreKey{});
  ASSERT_TRUE(store.keystore_key().has_value());
  store.acquire()->db().exec("CREATE TABLE marks (id TEXT PRIMARY KEY, name TEXT)");
  {
    auto tx = store.begin();
    ASSERT_TRUE(tx.has_value());
    tx->db().exec("INSERT INTO marks VALUES ('1', 'kept')");
    EXPECT_TRUE(tx->commit().has_value());
    EXPECT_FALSE(tx->commit().has_value());  // only once
  }
  {
    auto tx = store.begin();
    tx->db().exec("INSERT INTO marks VALUES ('2', 'dropped')");
    // Another connection does not see the uncommitted row.
    EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 1);
  }
  EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 1);
  // A lease returned inside an open transaction is not reused.
  {
    auto lease = store.acquire();
    lease->db().exec("BEGIN");
  }
  auto next = store.begin();
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->commit().has_value());
}

TEST_F(DataStoreTest, DeferredCommitsHandTheConnectionBackSynced) {
  PoolOptions one;
  one.max_connections = 1;
  DataStore store(connect(one), std::nullopt);
  store.acquire()->db().exec("CREATE TABLE marks (id TEXT PRIMARY KEY, name TEXT)");
  const auto level = [&] { return pragma_text(store.acquire()->db(), "synchronous"); };
  auto written = store.in_transaction(
      [&](SQLite::Database& tx) -> types::Result<std::string> {
        tx.exec("INSERT INTO marks VALUES ('1', 'deferred')");
        return pragma_text(tx, "synchronous");
      },
      Durability::Deferred);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, "1") << "NORMAL while it runs";
  EXPECT_EQ(level(), "2") << "FULL again for the next borrower";
  EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 1);
  {
    auto dropped = store.begin(Durability::Deferred);
    ASSERT_TRUE(dropped.has_value());
    dropped->db().exec("INSERT INTO marks VALUES ('2', 'rolled back')");
  }
  EXPECT_EQ(level(), "2");
  EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 1);
}

// The one connection through a run of transactions and plain leases: each deferred commit runs
// at NORMAL, each synced commit and each plain lease at FULL, whatever came before.
TEST_F(DataStoreTest, EveryLeaseAndTransactionRunsAtItsOwnLevelWhateverCameBefore) {
  PoolOptions one;
  one.max_connections = 1;
  DataStore store(connect(one), std::nullopt);
  store.acquire()->db().exec("CREATE TABLE marks (id INTEGER PRIMARY KEY, name TEXT)");
  const auto in_transaction = [&](Durability durability) {
    return store
        .in_transaction(
            [&](SQLite::Database& tx) -> types::Result<std::string> {
              tx.exec("INSERT INTO marks (name) VALUES ('x')");
              return pragma_text(tx, "synchronous");
            },
            durability)
        .value_or("failed");
  };
  const auto plain = [&] { return pragma_text(store.acquire()->db(), "synchronous"); };
  struct Step {
    std::string what;
    std::function<std::string()> run;
    std::string level;  // 1: NORMAL, 2: FULL
  };
  const std::vector<Step> steps = {
      {"deferred", [&] { return in_transaction(Durability::Deferred); }, "1"},
      {"deferred after deferred", [&] { return in_transaction(Durability::Deferred); }, "1"},
      {"synced after deferred", [&] { return in_transaction(Durability::Synced); }, "2"},
      {"deferred after synced", [&] { return in_transaction(Durability::Deferred); }, "1"},
      {"plain lease after deferred", plain, "2"},
      {"deferred after a plain lease", [&] { return in_transaction(Durability::Deferred); }, "1"},
      {"synced after deferred again", [&] { return in_transaction(Durability::Synced); }, "2"},
  };
  for (const auto& step : steps) EXPECT_EQ(step.run(), step.level) << step.what;
  EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 6);
}

// Open file descriptors of this process that refer to `file` (the WAL and shared memory aside).
int open_descriptors_of(const std::filesystem::path& file) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec) == file) ++n;
  }
  return n;
}

TEST_F(DataStoreTest, EachPooledConnectionReusesItsOwnPreparedStatements) {
  auto pool = connect();
  pool->acquire()->db().exec("CREATE TABLE marks (id INTEGER PRIMARY KEY, name TEXT)");
  pool->acquire()->db().exec("INSERT INTO marks (name) VALUES ('a'), ('b'), ('c')");
  const BuiltStatement names{"SELECT name FROM marks WHERE id >= ? ORDER BY id", {Value(std::int64_t{1})}};

  sqlite3_stmt* first = nullptr;
  {
    auto lease = pool->acquire();
    auto rows = run(Conn(lease->db()), names);
    ASSERT_TRUE(rows);
    first = rows->stmt();
    ASSERT_TRUE(*rows->next());  // left after one row of three
  }
  {
    // The same connection comes back (the pool keeps it idle) with its statement.
    auto lease = pool->acquire();
    ASSERT_FALSE(lease->db().getHandle() == nullptr);
    EXPECT_EQ(sqlite3_stmt_busy(first), 0) << "a statement is reset before it goes back to the cache";
    auto rows = run(Conn(lease->db()), names);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->stmt(), first);
    std::vector<std::string> seen;
    while (*rows->next()) seen.push_back(*FieldReader<std::string>::read(rows->stmt(), 0, "name"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"})) << "a reused statement starts again from its first row";

    // A second connection lent at the same time has a cache of its own.
    auto other = pool->acquire();
    ASSERT_TRUE(other);
    auto other_rows = run(Conn(other->db()), names);
    ASSERT_TRUE(other_rows);
    EXPECT_NE(other_rows->stmt(), first);
    EXPECT_TRUE(*other_rows->next());
  }
  {
    // Inside a transaction the pinned connection's cache serves as well, and a cached
    // statement follows a change of the schema.
    DataStore store(pool, std::nullopt);
    auto tx = store.begin();
    ASSERT_TRUE(tx);
    tx->db().exec("ALTER TABLE marks ADD COLUMN extra TEXT DEFAULT 'x'");
    const BuiltStatement all{"SELECT * FROM marks WHERE id = ?", {Value(std::int64_t{2})}};
    for (int round = 0; round < 2; ++round) {
      auto rows = run(Conn(tx->db()), all);
      ASSERT_TRUE(rows);
      ASSERT_TRUE(*rows->next());
      EXPECT_EQ(rows->column_count(), 3);
      EXPECT_EQ(*FieldReader<std::string>::read(rows->stmt(), rows->column_index("name"), "name"), "b");
    }
    ASSERT_TRUE(tx->commit());
  }
}

TEST_F(DataStoreTest, ClosedConnectionsLeaveNoFileOpenDespiteCachedStatements) {
  const auto file = dir_.path() / "korvane_station.db";
  {
    PoolOptions options;
    options.max_lifetime = 0ms;  // every connection closes when it comes back
    auto pool = connect(options);
    for (int i = 0; i < 3; ++i) {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease);
      const BuiltStatement select{"SELECT ?", {Value(std::int64_t{i})}};
      auto rows = run(Conn(lease->db()), select);
      ASSERT_TRUE(rows);
      ASSERT_TRUE(*rows->next());
    }
    EXPECT_EQ(open_descriptors_of(file), 0) << "expired connections were closed with their statements";
    auto kept = pool->acquire();
    ASSERT_TRUE(kept);
    const BuiltStatement select_one{"SELECT 1", {}};
    ASSERT_TRUE(run(Conn(kept->db()), select_one));
  }
  EXPECT_EQ(open_descriptors_of(file), 0);
}

TEST_F(DataStoreTest, SlowAcquireIsReported) {
  PoolOptions options;
  options.max_connections = 1;
  options.slow_acquire_threshold = 20ms;
  std::atomic<int> reports{0};
  options.on_slow_acquire = [&](std::chrono::milliseconds) { ++reports; };
  auto pool = connect(options);
  auto held = std::make_optional(std::move(*pool->acquire()));
  reports = 0;  // opening the file may itself be slow on a busy machine
  std::atomic<bool> asking{false};
  std::thread waiter([&] {
    asking = true;
    (void)pool->acquire();
  });
  // Released well after the waiter began to ask (a loaded machine may start the thread late).
  while (!asking) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);
  held.reset();
  waiter.join();
  EXPECT_EQ(reports.load(), 1);
}

}  // namespace
}  // namespace dorvant::database
