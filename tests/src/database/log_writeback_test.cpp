// The write-back of the log that deferred commits start, on real files.

#include "database/log_writeback.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "database/data_store.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::database {
namespace {

using namespace std::chrono_literals;

std::optional<std::uint64_t> inode_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_ino);
}

// The first deferred commit starts a write-back of the file's log; the ones after it start
// another only once the log has gathered the pool's run since (a short sale's lines go with its
// close's flush, a long one's set off in runs).
TEST(LogWritebackTest, DeferredCommitsStartTheWriteBackOfTheirFilesLogInRuns) {
  testing::TempDir dir;
  const auto file = dir.path() / "korvane_station.db";
  auto pool = ConnectionPool::connect(database_url(file));
  ASSERT_TRUE(pool.has_value());
  DataStore store(*pool, std::nullopt);
  store.acquire()->db().exec("CREATE TABLE marks (id TEXT PRIMARY KEY, body BLOB)");
  auto* writeback = (*pool)->log_writeback();
  ASSERT_NE(writeback, nullptr);
  ASSERT_GT(writeback->gather_bytes(), 0U);
  const auto deferred_insert = [&](const std::string& id, std::uint64_t body_bytes) {
    return store.in_transaction(
        [&](SQLite::Database& tx) -> types::Result<void> {
          SQLite::Statement insert(tx, "INSERT INTO marks VALUES (?, zeroblob(?))");
          insert.bind(1, id);
          insert.bind(2, static_cast<std::int64_t>(body_bytes));
          insert.exec();
          return {};
        },
        Durability::Deferred);
  };
  ASSERT_TRUE(deferred_insert("first", 0).has_value());
  EXPECT_EQ(writeback->rounds_asked(), 1U);
  ASSERT_TRUE(writeback->wait_for_rounds(1, 60s));
  EXPECT_EQ(writeback->file_written(), inode_of(file.string() + "-wal"));

  ASSERT_TRUE(deferred_insert("small", 0).has_value());
  EXPECT_EQ(writeback->rounds_asked(), 1U) << "a few frames wait for the next flush or run";
  ASSERT_TRUE(deferred_insert("large", writeback->gather_bytes()).has_value());
  EXPECT_EQ(writeback->rounds_asked(), 2U);
  ASSERT_TRUE(writeback->wait_for_rounds(2, 60s));
  EXPECT_EQ(store.acquire()->db().execAndGet("SELECT COUNT(*) FROM marks").getInt(), 3);
}

TEST(LogWritebackTest, ADatabaseInMemoryHasNone) {
  auto pool = ConnectionPool::connect("sqlite::memory:");
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ((*pool)->log_writeback(), nullptr);
}

// The log is missing, then made, then removed and made anew (the last connection closed and a
// new one opened): each round works on the log as it is, never creates one, and lets go of a
// removed one.
TEST(LogWritebackTest, EachRoundTakesTheLogAsItIsNow) {
  testing::TempDir dir;
  const auto log = dir.path() / "station.db-wal";
  LogWriteback writeback(log);
  const auto round = [&](std::uint64_t n) {
    writeback.request();
    return writeback.wait_for_rounds(n, 60s);
  };
  ASSERT_TRUE(round(1));
  EXPECT_EQ(writeback.file_written(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(log)) << "the log is never created";

  std::ofstream(log) << "first";
  ASSERT_TRUE(round(2));
  const auto first = inode_of(log);
  EXPECT_EQ(writeback.file_written(), first);

  std::filesystem::remove(log);
  std::ofstream(log) << "second";
  ASSERT_NE(inode_of(log), first) << "the removed log is still held open, so its number is not reused";
  ASSERT_TRUE(round(3));
  EXPECT_EQ(writeback.file_written(), inode_of(log));
}

// The write-back runs as a batch thread, so the request's wake-up never takes the processor from
// the thread that asked (the answer path goes on to its event while the write-back waits); the
// asking thread keeps its own policy.
TEST(LogWritebackTest, TheWriteBackRunsAsABatchThread) {
  testing::TempDir dir;
  const auto log = dir.path() / "station.db-wal";
  std::ofstream(log) << "log";
  LogWriteback writeback(log);
  writeback.request();
  ASSERT_TRUE(writeback.wait_for_rounds(1, 60s));
  int batch = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (::sched_getscheduler(tid) == SCHED_BATCH) ++batch;
  }
  EXPECT_GE(batch, 1);
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

TEST(LogWritebackTest, EndsWithRequestsStillPending) {
  testing::TempDir dir;
  const auto log = dir.path() / "station.db-wal";
  std::ofstream(log) << "log";
  auto writeback = std::make_unique<LogWriteback>(log);
  for (int i = 0; i < 100; ++i) writeback->request();
  writeback.reset();  // joins its thread; a hang here fails the run by its time limit
  SUCCEED();
}

}  // namespace
}  // namespace dorvant::database
