/*
 * Migrates a new database just far enough to include the seed, then checks the rows it inserts,
 * how passwords are stored and when a passwords file appears. SeedPasswords is created before the
 * migration because the seed takes its passwords from there; a nullptr makes it generate one. The
 * last test makes the seed pending again over its own rows to show that a failed seed is undone.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "migration/test_db.hpp"
#include "shared/types/password.hpp"

namespace dorvant::migration {
namespace {

using testing::SeedPasswords;
using testing::TestDb;

TEST(Seed, FreshDatabaseHoldsTheSeededRows) {
  SeedPasswords passwords("admin-pass", "operator-pass");
  TestDb t;
  // The seed is entry 23 of the list, so the counts below describe the database straight after it,
  // before any later migration.
  ASSERT_TRUE(t.migrate_to(23));
  struct Count {
    const char* table;
    long long rows;
  };
  for (const auto& c :
       {Count{"device_config", 1}, Count{"roles", 5}, Count{"users", 2}, Count{"user_to_role", 4}, Count{"units", 4},
        Count{"cameras", 1}, Count{"marks", 5}, Count{"groups", 2}, Count{"products", 4}, Count{"prices", 0}}) {
    EXPECT_EQ(t.number(std::string("SELECT COUNT(*) FROM ") + c.table), c.rows) << c.table;
  }
  EXPECT_EQ(t.column("SELECT name FROM roles ORDER BY id"),
            (std::vector<std::string>{"Administrator", "Manager", "Seller", "Operator", "Remote"}));
  EXPECT_EQ(t.column("SELECT u.username || ':' || r.name FROM user_to_role l JOIN users u ON "
                     "u.id = l.user_id JOIN roles r ON r.id = l.role_id ORDER BY 1"),
            (std::vector<std::string>{"admin:Administrator", "admin:Seller", "operator:Operator", "operator:Seller"}));
  EXPECT_EQ(t.text("SELECT mark_id || '|' || parent_id FROM groups WHERE name = 'Жидкое топливо'"),
            "00000000-0000-0000-0005-000000000001|00000000-0000-0000-0006-000000000001");
  // The result is 'none' only if both mark_id and parent_id are null.
  EXPECT_EQ(t.text("SELECT COALESCE(mark_id, parent_id, 'none') FROM groups WHERE name = 'Магазин'"), "none");
  // All the conditions stand in one count, so a single product that breaks any of them lowers the
  // result below 4.
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM products WHERE group_id = "
                     "'00000000-0000-0000-0006-000000000002' AND unit_id = "
                     "'00000000-0000-0000-0002-000000000002' AND typeof(balance) = 'real' AND "
                     "balance = 0 AND bar_code = article"),
            4);
  EXPECT_EQ(t.text("SELECT device_uuid || '|' || device_id || '|' || is_registered FROM device_config "
                   "WHERE id = 'singleton'"),
            "dev-00000000-0000-0000-0000-000000000001|device-default-001|0");

  for (const auto& [user, password] : {std::pair{"admin", "admin-pass"}, {"operator", "operator-pass"}}) {
    const auto stored = t.text(std::string("SELECT password FROM users WHERE username = '") + user + "'");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test on
    // the algorithm and its cost settings.
    EXPECT_EQ(stored.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << stored;
    EXPECT_TRUE(types::verify_password(password, stored)) << user;
    EXPECT_FALSE(types::verify_password("wrong", stored)) << user;
  }
  // Both passwords were supplied, so there is nothing to hand over and no file may appear.
  EXPECT_FALSE(std::filesystem::exists(t.folder() / "initial-passwords.txt"));
}

TEST(Seed, UnsetPasswordIsGeneratedAndWrittenOnceToAPrivateFile) {
  SeedPasswords passwords("admin-pass", nullptr);
  TestDb t;
  ASSERT_TRUE(t.migrate_to(23));
  const auto file = t.folder() / "initial-passwords.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::ifstream in(file);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << "only the generated password is written";
  ASSERT_EQ(lines[0].rfind("operator: ", 0), 0u);
  // The prefix "operator: " is 10 characters long, so the rest of the line is the password.
  const auto generated = lines[0].substr(10);
  EXPECT_EQ(generated.size(), 20u);

  const auto stored = t.text("SELECT password FROM users WHERE username = 'operator'");
  // The generated password must not appear in readable form inside the stored hash.
  EXPECT_EQ(stored.find(generated), std::string::npos);
  EXPECT_TRUE(types::verify_password(generated, stored));
  EXPECT_TRUE(types::verify_password("admin-pass", t.text("SELECT password FROM users WHERE username = 'admin'")));
}

TEST(Seed, SecondSeedOnTheSameDatabaseFailsAndInsertsNothing) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(23));
  const auto list = migration_list();
  // Removing only the bookkeeping row makes the seed pending again while most of its rows are
  // still there.
  t.exec("DELETE FROM seaql_migrations WHERE version = 'm20250125_091920_seed'");
  // With roles emptied, any role the second seed inserted and didn't roll back would be counted at
  // the end.
  t.exec("DELETE FROM roles");
  // The list is cut after the seed, which leaves the seed as the only pending entry.
  auto done = run_migrations(t.db(), std::span(list).first(23));
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("UNIQUE constraint failed: device_config."), std::string::npos) << done.error();
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM roles"), 0);
}

}  // namespace
}  // namespace dorvant::migration
