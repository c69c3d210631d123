/*
 * Runs lists of migrations against throwaway databases and compares what they leave behind: schema
 * text, rows of seaql_migrations, log lines, error text and the passwords file. The database tests
 * bring a TestDb to a starting state, call run_pending or run_migrations, then query the same
 * database again. SeedPasswords is set up before the runs that reach the seed, because it decides
 * whether passwords are given or, with nullptr, generated and read back from the folder.
 * LogCapture swaps the process-wide default logger, so it has to be created just before the run
 * whose lines are wanted.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "migration/migrator.hpp"
#include "migration/test_db.hpp"
#include "shared/types/password.hpp"

namespace dorvant::migration {
namespace {

using testing::golden_schema;
using testing::SeedPasswords;
using testing::TestDb;

// Captures the runner's log lines for the lifetime of the object.
class LogCapture {
 public:
  // The current default logger is kept here so that the destructor can put it back; the sink then
  // writes into lines_, which is declared first and so already exists.
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    // Only the message text is kept, without time or level, which lets tests compare whole
    // strings.
    sink->set_pattern("%v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  }
  // The old logger returns before the members are destroyed, so the default logger no longer
  // writes to lines_ once that stream is gone.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() const { return lines_.str(); }

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(Runner, FreshDatabaseMatchesTheGoldenSchemaAndRecordsTheListInOrder) {
  SeedPasswords passwords("admin-secret", "operator-secret");
  TestDb t;
  LogCapture log;
  auto done = run_pending(t.db());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(t.schema_text(), golden_schema());

  const auto list = migration_list();
  ASSERT_EQ(list.size(), 107u);
  // Ordering by rowid gives the order of insertion, so the comparison by index below proves the
  // order of recording and not just the set of names.
  const auto recorded = t.column("SELECT version FROM seaql_migrations ORDER BY rowid");
  ASSERT_EQ(recorded.size(), 107u);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(recorded[i], list[i].name);
  // The seed sits at index 22, the 23rd entry; the membership test below relies on that position.
  EXPECT_EQ(recorded[22], "m20250125_091920_seed");
  EXPECT_EQ(recorded[23], "m20260121_093646_add_proguct_image");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations WHERE applied_at < 1700000000"), 0);

  const auto lines = log.text();
  // A result of 0 means the heading is the very first thing logged, not merely present.
  EXPECT_EQ(lines.find("Applying all pending migrations\n"), 0u);
  EXPECT_NE(lines.find("Applying migration 'm20220101_000001_create_table_cameras'\n"
                       "Migration 'm20220101_000001_create_table_cameras' has been applied\n"),
            std::string::npos);
}

// The migrations after the station schema's 75 are this program's own: the README and the
// architecture map name each of them, so that their lists stay true as migrations are added.
TEST(Runner, ReadmeAndArchitectureMapNameEveryMigrationOfOurOwn) {
  constexpr std::size_t kSchemaMigrations = 75;
  // Three steps up from tests/migration/runner_test.cpp give tests/migration, tests and then the
  // root. This needs the path the compiler was given to be still valid when the test runs.
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const auto text = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  const std::string readme = text(root / "README.md");
  const std::string map = text(root / "docs" / "ARCHITECTURE.md");
  // A file that can't be opened reads as an empty string, so the test stops here instead of
  // reporting each name as missing.
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(map.empty());
  const auto list = migration_list();
  ASSERT_GT(list.size(), kSchemaMigrations);
  // Index 74 is pinned by name: a migration inserted earlier in the list would shift the boundary
  // and fail here.
  EXPECT_EQ(list[kSchemaMigrations - 1].name, "m20261120_000001_integration_shift_backfill");
  for (std::size_t i = kSchemaMigrations; i < list.size(); ++i) {
    const std::string name(list[i].name);
    // The README has to give the name in backticks, while the map may hold it in any form.
    EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "README.md does not name " << name;
    EXPECT_NE(map.find(name), std::string::npos) << "docs/ARCHITECTURE.md does not name " << name;
  }
}

TEST(Runner, SecondRunAppliesNothing) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_all());
  const auto schema = t.schema_text();
  // Version and time are joined into one value, so a row recorded again with a new time would show
  // up as a difference.
  const auto stamps = t.column("SELECT version || applied_at FROM seaql_migrations ORDER BY 1");
  LogCapture log;
  ASSERT_TRUE(run_pending(t.db()));
  EXPECT_EQ(log.text(), "Applying all pending migrations\nNo pending migrations\n");
  EXPECT_EQ(t.schema_text(), schema);
  EXPECT_EQ(t.column("SELECT version || applied_at FROM seaql_migrations ORDER BY 1"), stamps);
}

TEST(Runner, UnknownRecordedMigrationsFailBeforeAnythingRuns) {
  TestDb t;
  ASSERT_TRUE(t.migrate_to(2));
  // This name differs from a real one only in its last letter, so a match on a prefix would not
  // notice it.
  t.exec("INSERT INTO seaql_migrations VALUES ('m20220101_000001_create_table_camerax', 1)");
  t.exec("INSERT INTO seaql_migrations VALUES ('m20990101_000001_future', 2)");
  const auto before = t.schema_text();
  auto done = run_pending(t.db());
  ASSERT_FALSE(done);
  // Both unknown versions are reported in one error, separated by a newline and with none at the
  // end.
  EXPECT_EQ(done.error(),
            "Migration file of version 'm20220101_000001_create_table_camerax' is missing, this "
            "migration has been applied but its file is missing\n"
            "Migration file of version 'm20990101_000001_future' is missing, this migration has "
            "been applied but its file is missing");
  EXPECT_EQ(t.schema_text(), before);
}

TEST(Runner, MembershipNotOrderDecidesWhatIsPending) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto list = migration_list();
  // Entries 0 to 17 and 22 are applied first, leaving a gap at 18 to 21. A runner that went by the
  // count of 19 rows would start at index 19, miss 18 and apply 22 twice; one that went on from
  // the last recorded name would skip the gap.
  std::vector<Migration> older(list.begin(), list.begin() + 18);
  older.push_back(list[22]);
  ASSERT_TRUE(run_migrations(t.db(), older));
  auto done = run_pending(t.db());
  ASSERT_TRUE(done) << done.error();
  const auto recorded = t.column("SELECT version FROM seaql_migrations ORDER BY rowid");
  ASSERT_EQ(recorded.size(), list.size());
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 18; ++i) expected.emplace_back(list[i].name);
  expected.emplace_back(list[22].name);
  // The second run fills in the rest in list order: 18 to 21, then 23 onwards, with 22 left out
  // because it is already recorded.
  for (std::size_t i = 18; i < list.size(); ++i) {
    if (i != 22) expected.emplace_back(list[i].name);
  }
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM roles"), 5);
}

TEST(Runner, FailedMigrationLeavesTheDatabaseAsItWas) {
  TestDb t;
  ASSERT_TRUE(t.migrate_to(1));
  const auto before = t.schema_text();
  // The first entry is already applied and is repeated so that its recorded row has a match in the
  // list; only the second one is pending.
  const Migration list[] = {
      migration_list()[0],
      {"m20990101_000001_half_done",
       [](SchemaManager& schema) -> StepResult {
         DORVANT_MIGRATION_TRY(schema.execute("CREATE TABLE half (a)"));
         DORVANT_MIGRATION_TRY(
             schema.execute("INSERT INTO cameras (id, camera_type, name, address, "
                            "device_id) VALUES ('c', 'x', 'y', 'z', 'd')"));
         // This fails because the first migration has already created cameras. By then a new table
         // and a new row exist, and the checks below show that both are undone.
         return schema.execute("CREATE TABLE cameras (a)");
       },
       &no_change},
  };
  auto done = run_migrations(t.db(), list);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("already exists"), std::string::npos) << done.error();
  EXPECT_EQ(t.schema_text(), before);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM cameras"), 0);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations"), 1);
}

std::unique_ptr<SQLite::Database> open_connection(const std::filesystem::path& file) {
  auto db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // Waits up to 30 seconds for a lock instead of failing at once as busy. It comes first because
  // the switch to WAL can itself need a lock.
  db->exec("PRAGMA busy_timeout = 30000");
  db->exec("PRAGMA foreign_keys = OFF");
  db->exec("PRAGMA journal_mode = WAL");
  // Lets SQLite read a double-quoted word in schema statements as a string when it matches no
  // identifier.
  sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
  return db;
}

std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// "admin: X\noperator: Y\n" as user → password.
std::map<std::string, std::string> passwords_in(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    // For "admin: X" the separator is found at 5, so the key is "admin" and the value starts at 7.
    // Only the first ": " splits the line, lines without one are skipped, and a missing file gives
    // an empty map.
    const auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

void expect_passwords_work(TestDb& t, const std::map<std::string, std::string>& passwords) {
  // A failed assertion here ends this helper only; the calling test carries on, already marked as
  // failed.
  ASSERT_EQ(passwords.size(), 2u);
  for (const auto& [user, password] : passwords) {
    EXPECT_TRUE(types::verify_password(password, t.text("SELECT password FROM users WHERE username = '" + user + "'")))
        << user;
  }
}

// A new database is built in one transaction: a failure anywhere, as a crash would, leaves
// nothing behind (no table, no bookkeeping row, no passwords file), and the next run builds
// the whole schema.
TEST(Runner, NewDatabaseIsBuiltWhollyOrNotAtAll) {
  SeedPasswords passwords(nullptr, nullptr);
  TestDb t;
  auto list = migration_list();
  // Placed after the full list, so the seed and each real migration have run in the transaction by
  // the time this one fails.
  list.push_back({"m20990101_000001_fails",
                  [](SchemaManager& schema) { return schema.execute("SELECT * FROM nowhere"); }, &no_change});
  auto done = run_migrations(t.db(), list);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("no such table: nowhere"), std::string::npos) << done.error();
  // Empty text means that even the bookkeeping table was rolled back.
  EXPECT_EQ(t.schema_text(), "");
  EXPECT_EQ(folder_names(t.folder()),
            (std::vector<std::string>{"korvane_station.db", "korvane_station.db-shm", "korvane_station.db-wal"}))
      << "no passwords file for a seed that was rolled back";

  // The same database file is used again, which shows that the failed run left nothing in the way.
  ASSERT_TRUE(run_pending(t.db()));
  EXPECT_EQ(t.schema_text(), golden_schema());
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations"), static_cast<long long>(migration_list().size()));
  expect_passwords_work(t, passwords_in(t.folder() / "initial-passwords.txt"));
}

// Two starts on one new data folder: before, both read the applied list outside the
// transaction and ran the migrations; one failed and the passwords file could name passwords
// of the seed that lost.
TEST(Runner, ConcurrentRunsOnANewDatabaseApplyEachMigrationOnce) {
  SeedPasswords passwords(nullptr, nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TestDb t;
    const auto file = t.folder() / "korvane_station.db";
    // Sized before the threads start and not resized later, so the references they hold to its
    // elements stay valid.
    std::vector<std::expected<void, std::string>> results(4);
    std::vector<std::thread> starts;
    for (auto& result : results) {
      starts.emplace_back([&file, &result] {
        // Each thread opens its own connection, so the runs compete through SQLite's locks as
        // separate programs would.
        auto db = open_connection(file);
        result = run_pending(*db);
      });
    }
    // The threads refer to file and results, so they are joined before either is read or goes out
    // of scope.
    for (auto& s : starts) s.join();
    // The runs that come second must succeed too, finding the list already applied.
    for (const auto& result : results) EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations"), static_cast<long long>(migration_list().size()));
    EXPECT_EQ(t.number("SELECT COUNT(*) FROM users"), 2);
    expect_passwords_work(t, passwords_in(t.folder() / "initial-passwords.txt"));
  }
}

// An initial-passwords file already there (left from an earlier database, or a link planted in
// its place) is never replaced or written through; the new passwords stay in their own file.
TEST(Runner, AnExistingPasswordsFileIsNeverReplaced) {
  SeedPasswords passwords(nullptr, nullptr);
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "file");
    TestDb t;
    const auto target = t.folder() / "initial-passwords.txt";
    const auto victim = t.folder() / "victim";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is copied or linked.
    std::ofstream(victim) << "old";
    if (link) {
      std::filesystem::create_symlink(victim, target);
    } else {
      std::filesystem::copy_file(victim, target);
    }
    LogCapture log;
    ASSERT_TRUE(run_pending(t.db()));
    std::ifstream old_text(victim);
    // In the link case this shows that nothing was written through the link.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old_text)), std::istreambuf_iterator<char>()), "old");
    EXPECT_EQ(std::filesystem::is_symlink(target), link);
    std::optional<std::filesystem::path> kept;
    for (const auto& name : folder_names(t.folder())) {
      // The end of the name isn't known beforehand, so the folder is searched by prefix.
      if (name.starts_with("initial-passwords.txt.tmp-")) kept = t.folder() / name;
    }
    ASSERT_TRUE(kept);
    EXPECT_NE(log.text().find("Initial passwords of the seeded users could not be written to " + target.string()),
              std::string::npos)
        << log.text();
    // The log has to give the path of the kept file, since the passwords are not under their usual
    // name.
    EXPECT_NE(log.text().find(kept->string()), std::string::npos);
    expect_passwords_work(t, passwords_in(*kept));
  }
}

}  // namespace
}  // namespace dorvant::migration
