// The layer that writes each log frame with one system call, on real files: what reaches the
// layer below, what another connection reads, and what a killed writer leaves.

#include "database/log_frames_vfs.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "support/file_text.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::database {
namespace {

// A layer that notes every write to a write-ahead log (offset and size) and passes all on to
// SQLite's default layer; under it, the joining layer named kJoined.
constexpr const char* kRecording = "test-recording";
constexpr const char* kJoined = "test-joined-frames";

struct Recorded {
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, int>> writes;
  sqlite3_io_methods methods{};     // the default layer's methods for a log, with xWrite noted
  const sqlite3_io_methods* plain;  // the default layer's own
};
Recorded& recorded() {
  static Recorded r;
  return r;
}

int recording_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  {
    std::lock_guard lock(recorded().mutex);
    recorded().writes.emplace_back(offset, amount);
  }
  return recorded().plain->xWrite(f, data, amount, offset);
}

sqlite3_vfs* default_vfs() {
  static sqlite3_vfs* const found = sqlite3_vfs_find(nullptr);
  return found;
}

int recording_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
  const int rc = default_vfs()->xOpen(default_vfs(), name, f, flags, out);
  if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) != 0 && f->pMethods != nullptr) {
    std::lock_guard lock(recorded().mutex);
    if (recorded().plain == nullptr) {
      recorded().plain = f->pMethods;
      recorded().methods = *f->pMethods;
      recorded().methods.xWrite = recording_write;
    }
    if (f->pMethods == recorded().plain) f->pMethods = &recorded().methods;
  }
  return rc;
}

void register_layers() {
  static const bool done = [] {
    auto* recording = new sqlite3_vfs(*default_vfs());
    recording->zName = kRecording;
    recording->xOpen = recording_open;
    recording->pNext = nullptr;
    return sqlite3_vfs_register(recording, 0) == SQLITE_OK &&
           register_log_frames_vfs(kJoined, sqlite3_vfs_find(kRecording));
  }();
  ASSERT_TRUE(done);
}

std::vector<std::pair<std::int64_t, int>> take_writes() {
  std::lock_guard lock(recorded().mutex);
  return std::exchange(recorded().writes, {});
}

constexpr int kPage = 4096;
constexpr std::int64_t kLogHeader = 32;
constexpr int kFrame = 24 + kPage;

// A writer on `file` through `vfs`: in WAL mode, the log kept until the connection closes.
SQLite::Database open_writer(const std::filesystem::path& file, const char* vfs) {
  SQLite::Database db(file.string().c_str(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 0, vfs);
  db.exec("PRAGMA page_size = 4096");
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA wal_autocheckpoint = 0");
  return db;
}

std::string blob_of(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// Rows `from` to `to` (not included) of every size, some spanning pages; each in a commit of its
// own, or all in the transaction under way.
void insert_rows(SQLite::Database& db, int from, int to, bool commit_each) {
  SQLite::Statement insert(db, "INSERT INTO rows (id, body) VALUES (?, ?)");
  for (int i = from; i < to; ++i) {
    std::optional<SQLite::Transaction> tx;
    if (commit_each) tx.emplace(db);
    insert.bind(1, i);
    insert.bind(2, blob_of(10 + (i * 997) % 9000, static_cast<char>('a' + i % 26)));
    insert.exec();
    insert.reset();
    if (tx) tx->commit();
  }
}
void write_rows(SQLite::Database& db, int from, int to) { insert_rows(db, from, to, true); }

// What a plain connection (SQLite's default layer) reads of `file`: integrity, row count and
// the sum of the rows' lengths.
struct Seen {
  std::string integrity;
  int rows = 0;
  std::int64_t length = 0;
};
Seen read_plainly(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  db.exec("PRAGMA busy_timeout = 30000");
  Seen seen;
  seen.integrity = db.execAndGet("PRAGMA integrity_check").getString();
  SQLite::Statement q(db, "SELECT COUNT(*), COALESCE(SUM(LENGTH(body)), 0) FROM rows");
  q.executeStep();
  seen.rows = q.getColumn(0).getInt();
  seen.length = q.getColumn(1).getInt64();
  return seen;
}

// What SQLite recovers from a copy of `file` and its log alone, as after a crash at this
// moment: it rebuilds its index of the log from the frames' headers, and keeps every commit
// whose frames and checksums are whole.
Seen recover_copy(const std::filesystem::path& file) {
  const auto copy = file.parent_path() / ("copy-of-" + file.filename().string());
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(file.string() + "-wal", copy.string() + "-wal",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(copy.string() + "-shm");
  return read_plainly(copy);
}

std::int64_t expected_length(int from, int to) {
  std::int64_t sum = 0;
  for (int i = from; i < to; ++i) sum += 10 + (i * 997) % 9000;
  return sum;
}

// Rows 0 to `rows` are whole in `file`, for another connection and for a recovery from the log.
void expect_rows(const std::filesystem::path& file, int rows) {
  for (const auto& seen : {read_plainly(file), recover_copy(file)}) {
    EXPECT_EQ(seen.integrity, "ok");
    EXPECT_EQ(seen.rows, rows);
    EXPECT_EQ(seen.length, expected_length(0, rows));
  }
}

// Each test's files, in a folder of its own, written through the joining layer.
class LogFramesVfsTest : public ::testing::Test {
 protected:
  void SetUp() override { register_layers(); }
  // A writer through the joining layer on a new file `name` (file_), with the table of rows.
  SQLite::Database new_writer(const std::string& name) {
    file_ = dir_.path() / name;
    auto db = open_writer(file_, kJoined);
    db.exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, body TEXT)");
    return db;
  }
  testing::TempDir dir_;
  std::filesystem::path file_;
};

// The frames of the log's writes: each write is whole frames at a frame's place, and returns
// how many (0 for the log's own header).
int frames_of_write(std::int64_t offset, int amount) {
  if (offset == 0) {
    EXPECT_EQ(amount, kLogHeader) << "the log's own header";
    return 0;
  }
  EXPECT_EQ(amount % kFrame, 0) << "a write of " << amount << " bytes at " << offset << " is not whole frames";
  EXPECT_EQ((offset - kLogHeader) % kFrame, 0) << "a write at " << offset << " is not a frame's place";
  return amount / kFrame;
}

// A commit's frames reach the layer below as one write, a large one's in runs of at most
// 128 KiB, all of them whole frames at their places; what they leave reads as committed.
TEST_F(LogFramesVfsTest, ACommitsFramesReachTheLayerBelowTogetherAtTheirPlace) {
  constexpr int kMostFrames = 128 * 1024 / kFrame;
  struct Case {
    const char* what;
    int commits;  // of rows/commits rows each
    int rows;
    bool one_write;  // each commit in one write
  };
  // 40 commits of a row each (a few pages), and one of 200 rows (some 220 pages).
  const std::vector<Case> cases = {{"small commits", 40, 40, true}, {"one commit of many pages", 1, 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = new_writer(std::to_string(c.commits) + ".db");
    take_writes();
    const int each = c.rows / c.commits;
    int largest = 0;
    for (int i = 0; i < c.rows; i += each) {
      {
        SQLite::Transaction tx(db);
        insert_rows(db, i, i + each, false);
        tx.commit();
      }
      int frame_writes = 0;
      for (const auto& [offset, amount] : take_writes()) {
        const int n = frames_of_write(offset, amount);
        largest = std::max(largest, n);
        if (n > 0) ++frame_writes;
      }
      if (c.one_write)
        EXPECT_EQ(frame_writes, 1) << "the commit of row " << i << " reached the layer below in pieces";
      else
        EXPECT_GT(frame_writes, 1) << "the large commit went as one write";
    }
    EXPECT_LE(largest, kMostFrames);
    EXPECT_GT(largest, 1) << "the frames went one by one";
    expect_rows(file_, c.rows);
  }
}

// A transaction larger than the page cache spills pages to the log before its commit and
// writes some of them again in place; the commit then reads the log back and writes new frame
// headers (without pages) over the old. Another connection reads exactly what was committed,
// and so does a recovery from the log alone.
TEST_F(LogFramesVfsTest, PagesWrittenAgainInPlaceAndRewrittenHeadersReadBackAsCommitted) {
  auto db = new_writer("spill.db");
  write_rows(db, 0, 20);
  db.exec("PRAGMA cache_size = 4");
  take_writes();
  {
    SQLite::Transaction tx(db);
    insert_rows(db, 20, 220, false);
    db.exec("UPDATE rows SET body = upper(body) WHERE id % 3 = 0 AND id >= 20");
    tx.commit();
  }
  const auto writes = take_writes();
  const auto headers_alone = std::count_if(writes.begin(), writes.end(), [](const auto& w) { return w.second == 24; });
  const auto pages_alone = std::count_if(writes.begin(), writes.end(), [](const auto& w) { return w.second == kPage; });
  EXPECT_GT(pages_alone, 0) << "the transaction wrote no page again in place: the case is not covered";
  EXPECT_GT(headers_alone, 0) << "the commit rewrote no header: the case is not covered";
  expect_rows(file_, 220);
}

// A writer killed at any moment leaves every commit it made, and a file SQLite reads whole.
TEST_F(LogFramesVfsTest, AWriterKilledMidStreamLeavesEveryCommitItMade) {
  new_writer("killed.db");
  int acks[2];
  ASSERT_EQ(::pipe(acks), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(acks[0]);
    try {
      auto db = open_writer(file_, kJoined);
      db.exec("PRAGMA synchronous = OFF");
      for (int i = 0;; ++i) {
        write_rows(db, i, i + 1);
        if (::write(acks[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    } catch (...) {
      ::_exit(2);
    }
  }
  ::close(acks[1]);
  int last = -1;
  for (int i = 0; i < 300; ++i) ASSERT_EQ(::read(acks[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Acknowledgements already in the pipe name commits made before the kill.
  for (int n; ::read(acks[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) last = n;
  ::close(acks[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto seen = read_plainly(file_);
  EXPECT_EQ(seen.integrity, "ok");
  ASSERT_GE(seen.rows, last + 1);
  ASSERT_LE(seen.rows, last + 2);  // at most the commit under way when the kill came
  EXPECT_EQ(seen.length, expected_length(0, seen.rows));
}

// A log opened through the joining layer by hand, as SQLite opens one; closed with the object.
struct HandOpenedLog {
  sqlite3_vfs* vfs = sqlite3_vfs_find(kJoined);
  std::vector<char> room;
  std::string name;
  sqlite3_file* file = nullptr;
  explicit HandOpenedLog(const std::filesystem::path& path) : room(static_cast<std::size_t>(vfs->szOsFile)) {
    file = reinterpret_cast<sqlite3_file*>(room.data());
    int out = 0;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL;
    // SQLite hands a layer names that end in two more zero bytes, and a log whose database
    // file exists (the log takes its mode).
    std::ofstream(path.string().substr(0, path.string().size() - 4), std::ios::app).flush();
    name = path.string() + std::string(2, '\0');
    if (vfs->xOpen(vfs, name.c_str(), file, flags, &out) != SQLITE_OK) file = nullptr;
  }
  ~HandOpenedLog() { close(); }
  int close() {
    if (file == nullptr || file->pMethods == nullptr) return SQLITE_OK;
    const int rc = file->pMethods->xClose(file);
    file = nullptr;
    return rc;
  }
  int write(const std::string& bytes, std::int64_t offset) const {
    return file->pMethods->xWrite(file, bytes.data(), static_cast<int>(bytes.size()), offset);
  }
};

using testing::file_text;

// Every call on a log other than the next piece of the frames held back finds them in the
// file, and leaves them there: a header held alone, and a whole frame of a commit not yet ended
// with the next frame's header behind it.
TEST_F(LogFramesVfsTest, AnyOtherCallWritesTheFramesHeldBackFirst) {
  const std::string before(32, 'L');  // the log's own header, written whole at once
  // A frame header whose commit field (bytes 4 to 7) is 0: not the last frame of its commit.
  const std::string open_header = std::string(4, 'h') + std::string(4, '\0') + std::string(16, 'h');
  struct Held {
    const char* what;
    std::vector<std::string> pieces;  // written one right behind the other from offset 32
  };
  const std::vector<Held> helds = {
      {"a header alone", {std::string(24, 'H')}},
      {"a frame and a header", {open_header, std::string(kPage, 'P'), std::string(24, 'H')}},
  };
  struct Case {
    const char* call;
    std::function<int(HandOpenedLog&, const std::string&)> run;  // given the bytes held back
  };
  const std::vector<Case> cases = {
      {"read",
       [](HandOpenedLog& log, const std::string& held) {
         std::string back(held.size(), '\0');
         const int rc = log.file->pMethods->xRead(log.file, back.data(), static_cast<int>(back.size()), 32);
         return rc == SQLITE_OK && back == held ? SQLITE_OK : SQLITE_ERROR;
       }},
      {"sync",
       [](HandOpenedLog& log, const std::string&) { return log.file->pMethods->xSync(log.file, SQLITE_SYNC_NORMAL); }},
      {"size",
       [](HandOpenedLog& log, const std::string& held) {
         sqlite3_int64 size = 0;
         const int rc = log.file->pMethods->xFileSize(log.file, &size);
         return rc == SQLITE_OK && size == static_cast<sqlite3_int64>(32 + held.size()) ? SQLITE_OK : SQLITE_ERROR;
       }},
      {"truncate",
       [](HandOpenedLog& log, const std::string& held) {
         return log.file->pMethods->xTruncate(log.file, static_cast<sqlite3_int64>(32 + held.size()));
       }},
      {"control",
       [](HandOpenedLog& log, const std::string&) {
         int hint = 0;
         const int rc = log.file->pMethods->xFileControl(log.file, SQLITE_FCNTL_PERSIST_WAL, &hint);
         return rc == SQLITE_NOTFOUND ? SQLITE_OK : rc;
       }},
      {"a write elsewhere",
       [](HandOpenedLog& log, const std::string& held) {
         return log.write(std::string(8, 'E'), static_cast<std::int64_t>(32 + held.size() + 100));
       }},
      {"close", [](HandOpenedLog& log, const std::string&) { return log.close(); }},
  };
  int n = 0;
  for (const auto& h : helds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(h.what) + ", then " + c.call);
      const auto path = dir_.path() / ("log-" + std::to_string(n++) + ".db-wal");
      HandOpenedLog log(path);
      ASSERT_NE(log.file, nullptr);
      ASSERT_EQ(log.write(before, 0), SQLITE_OK);
      std::string held;
      for (const auto& piece : h.pieces) {
        ASSERT_EQ(log.write(piece, static_cast<std::int64_t>(32 + held.size())), SQLITE_OK);
        held += piece;
      }
      EXPECT_EQ(c.run(log, held), SQLITE_OK);
      EXPECT_EQ(file_text(path).substr(0, before.size() + held.size()), before + held) << "right after the call";
      log.close();
      EXPECT_EQ(file_text(path).substr(0, before.size() + held.size()), before + held) << "once closed";
    }
  }
}

// The last frame of a commit ends what is held back: the commit's frames are in the file when
// the write of that frame's page returns, with no other call after it.
TEST_F(LogFramesVfsTest, ACommitsLastFrameTakesItsFramesToTheFile) {
  const std::string before(32, 'L');
  const std::string open_header = std::string(4, 'h') + std::string(4, '\0') + std::string(16, 'h');
  const std::string commit_header = std::string(4, 'c') + std::string("\0\0\0\x07", 4) + std::string(16, 'c');
  const auto path = dir_.path() / "commit.db-wal";
  HandOpenedLog log(path);
  ASSERT_NE(log.file, nullptr);
  ASSERT_EQ(log.write(before, 0), SQLITE_OK);
  std::string written = before;
  for (const auto& piece : {open_header, std::string(kPage, 'p'), commit_header, std::string(kPage, 'q')}) {
    ASSERT_EQ(log.write(piece, static_cast<std::int64_t>(written.size())), SQLITE_OK);
    written += piece;
  }
  EXPECT_EQ(file_text(path), written);
}

TEST_F(LogFramesVfsTest, ThePoolOpensItsFilesThroughTheLayer) {
  ASSERT_NE(log_frames_vfs(), nullptr);
  auto pool = ConnectionPool::connect(database_url(dir_.path() / "pool.db"));
  ASSERT_TRUE(pool.has_value());
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn.has_value());
  sqlite3_vfs* used = nullptr;
  ASSERT_EQ(sqlite3_file_control(conn->db().getHandle(), "main", SQLITE_FCNTL_VFS_POINTER, &used), SQLITE_OK);
  ASSERT_NE(used, nullptr);
  EXPECT_STREQ(used->zName, log_frames_vfs());
}

}  // namespace
}  // namespace dorvant::database
