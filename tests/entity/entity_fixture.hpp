#pragma once
// A real SQLite file in a temporary folder, and a probe that selects literal values under a
// table's column names so that its reader can be tried on any stored value.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "entity/crud.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::entity::testing {

class TempDatabase {
 public:
  // An empty file, or a copy of `from`.
  explicit TempDatabase(const std::filesystem::path& from = {}) {
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-entity-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    if (!from.empty()) std::filesystem::copy_file(from, path());
    db_ = std::make_unique<SQLite::Database>((dir_ / "station.db").string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db_->exec("PRAGMA foreign_keys = OFF");
  }
  ~TempDatabase() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SQLite::Database& db() { return *db_; }
  database::Conn conn() { return database::Conn(*db_); }
  std::filesystem::path path() const { return dir_ / "station.db"; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::unique_ptr<SQLite::Database> db_;
};

// A fresh copy of the tests' migrated station file, on one plain connection.
class MigratedDatabase : public TempDatabase {
 public:
  MigratedDatabase() : TempDatabase(dorvant::testing::migrated_station_file()) {}
};

// A literal SQL expression that the column's reader accepts.
inline std::string good_literal(database::ValueKind kind) {
  using K = database::ValueKind;
  switch (kind) {
    case K::Text:
      return "'x'";
    case K::Double:
    case K::Decimal:
      return "1.5";
    case K::DateTime:
      return "'2024-01-02 03:04:05'";
    default:
      return "1";
  }
}

// SELECT of every column of E (under `prefix`) as a literal: `overrides` replaces a column's
// expression, `omit` leaves columns out. Reads the first row with E's reader.
template <class E>
database::DbResult<typename E::Model> read_probe(database::Conn conn,
                                                 const std::map<std::string, std::string>& overrides,
                                                 const std::set<std::string>& omit = {},
                                                 const std::string& prefix = "") {
  std::string sql = "SELECT ";
  bool first = true;
  for (const auto& c : E::info.columns) {
    const std::string name(c.name);
    if (omit.contains(name)) continue;
    const auto o = overrides.find(name);
    sql += first ? "" : ", ";
    first = false;
    sql +=
        (o == overrides.end() ? good_literal(c.kind) : o->second) + " AS " + database::quote_identifier(prefix + name);
  }
  const database::BuiltStatement select{sql, {}};
  auto rows = database::run(conn, select);
  if (!rows) return std::unexpected(rows.error());
  auto more = rows->next();
  if (!more) return std::unexpected(more.error());
  return read_row<E>(*rows, prefix);
}

}  // namespace dorvant::entity::testing
