#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "migration/migrator.hpp"
#include "migration/test_db.hpp"

namespace dorvant::migration {
namespace {

using testing::golden_schema;
using testing::SeedPasswords;
using testing::TestDb;

// Captures the runner's log lines for the lifetime of the object.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    sink->set_pattern("%v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  }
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
  ASSERT_EQ(list.size(), 75u);
  const auto recorded = t.column("SELECT version FROM seaql_migrations ORDER BY rowid");
  ASSERT_EQ(recorded.size(), 75u);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(recorded[i], list[i].name);
  EXPECT_EQ(recorded[22], "m20250125_091920_seed");
  EXPECT_EQ(recorded[23], "m20260121_093646_add_proguct_image");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations WHERE applied_at < 1700000000"), 0);

  const auto lines = log.text();
  EXPECT_EQ(lines.find("Applying all pending migrations\n"), 0u);
  EXPECT_NE(lines.find("Applying migration 'm20220101_000001_create_table_cameras'\n"
                       "Migration 'm20220101_000001_create_table_cameras' has been applied\n"),
            std::string::npos);
}

TEST(Runner, SecondRunAppliesNothing) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_all());
  const auto schema = t.schema_text();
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
  t.exec("INSERT INTO seaql_migrations VALUES ('m20220101_000001_create_table_camerax', 1)");
  t.exec("INSERT INTO seaql_migrations VALUES ('m20990101_000001_future', 2)");
  const auto before = t.schema_text();
  auto done = run_pending(t.db());
  ASSERT_FALSE(done);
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
  std::vector<Migration> older(list.begin(), list.begin() + 18);
  older.push_back(list[22]);
  ASSERT_TRUE(run_migrations(t.db(), older));
  auto done = run_pending(t.db());
  ASSERT_TRUE(done) << done.error();
  const auto recorded = t.column("SELECT version FROM seaql_migrations ORDER BY rowid");
  ASSERT_EQ(recorded.size(), 75u);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 18; ++i) expected.emplace_back(list[i].name);
  expected.emplace_back(list[22].name);
  for (std::size_t i = 18; i < 75; ++i) {
    if (i != 22) expected.emplace_back(list[i].name);
  }
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM roles"), 5);
}

TEST(Runner, FailedMigrationLeavesTheDatabaseAsItWas) {
  TestDb t;
  ASSERT_TRUE(t.migrate_to(1));
  const auto before = t.schema_text();
  const Migration list[] = {
      migration_list()[0],
      {"m20990101_000001_half_done",
       [](SchemaManager& schema) -> StepResult {
         DORVANT_MIGRATION_TRY(schema.execute("CREATE TABLE half (a)"));
         DORVANT_MIGRATION_TRY(
             schema.execute("INSERT INTO cameras (id, camera_type, name, address, "
                            "device_id) VALUES ('c', 'x', 'y', 'z', 'd')"));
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

}  // namespace
}  // namespace dorvant::migration
