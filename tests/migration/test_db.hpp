/*
 * Gives migration tests a throwaway SQLite file and the schema text to hold it against. A test
 * takes a TestDb to a chosen position of migration_list(), then writes and reads rows through the
 * one connection the object owns. schema_text() and golden_schema() are the two sides of a
 * comparison, so a change to the layout of the first calls for a new golden file. SeedPasswords
 * works through the process environment and has to be set up before the migrations run.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "migration/migration_list.hpp"
#include "migration/runner.hpp"

namespace dorvant::migration::testing {

// A database file in a fresh temporary folder, opened as the application's
// pool opens its connections.
class TestDb {
 public:
  TestDb() {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvant-mig-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    db_ = std::make_unique<SQLite::Database>((folder_ / "korvane_station.db").string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // With enforcement off a test can insert a row whose parent does not exist.
    db_->exec("PRAGMA foreign_keys = OFF");
    db_->exec("PRAGMA journal_mode = WAL");
    // Lets a double-quoted word that names no column pass as a string literal in CREATE
    // statements.
    sqlite3_db_config(db_->getHandle(), SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
  }
  ~TestDb() {
    // The connection closes first, so SQLite is done with the file and its WAL companions before
    // the folder goes.
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  SQLite::Database& db() { return *db_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Applies the list up to and including position `last` (1-based).
  std::expected<void, std::string> migrate_to(std::size_t last) {
    // The span only points into the list, so the list needs a name that outlives the call. `last`
    // may not exceed its size.
    const auto list = migration_list();
    return run_migrations(*db_, std::span(list).first(last));
  }
  std::expected<void, std::string> migrate_all() { return migrate_to(migration_list().size()); }

  // No row and a NULL value both read as "<null>".
  std::string text(const std::string& sql) {
    SQLite::Statement st(*db_, sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }
  long long number(const std::string& sql) {
    SQLite::Statement st(*db_, sql);
    st.executeStep();
    return st.getColumn(0).getInt64();
  }
  std::vector<std::string> column(const std::string& sql) {
    SQLite::Statement st(*db_, sql);
    std::vector<std::string> out;
    while (st.executeStep()) {
      out.push_back(st.getColumn(0).isNull() ? "<null>" : st.getColumn(0).getString());
    }
    return out;
  }
  void exec(const std::string& sql) { db_->exec(sql); }

  // sqlite_master as text: one block per object, in type and name order.
  std::string schema_text() {
    SQLite::Statement st(*db_, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    std::string out;
    while (st.executeStep()) {
      out += "-- " + st.getColumn(0).getString() + " " + st.getColumn(1).getString() + " on " +
             st.getColumn(2).getString() + "\n";
      // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have no SQL, so they show only
      // as a heading.
      if (!st.getColumn(3).isNull()) out += st.getColumn(3).getString() + "\n";
    }
    return out;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<SQLite::Database> db_;
};

// The schema text of a fresh database after the whole list.
inline std::string golden_schema() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fresh_schema.golden");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets the seeded users' initial passwords for the lifetime of the object.
class SeedPasswords {
 public:
  SeedPasswords(const char* admin, const char* operator_user) {
    set("DORVANT_ADMIN_PASSWORD", admin);
    set("DORVANT_OPERATOR_PASSWORD", operator_user);
  }
  ~SeedPasswords() {
    ::unsetenv("DORVANT_ADMIN_PASSWORD");
    ::unsetenv("DORVANT_OPERATOR_PASSWORD");
  }

 private:
  static void set(const char* name, const char* value) {
    // Null removes the variable, which is not the same as setting it to an empty string.
    if (value == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, value, 1);
  }
};

}  // namespace dorvant::migration::testing
