#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "migration/schema_builder.hpp"
#include "migration/sql_value.hpp"

namespace dorvant::migration {

// The outcome of one migration step: success, or the database's error text.
using StepResult = std::expected<void, std::string>;

// What a migration step changes the database through: built schema
// statements rendered for SQLite, raw SQL, and data statements with bound
// values. Every operation runs on the one connection it was made with.
class SchemaManager {
 public:
  explicit SchemaManager(SQLite::Database& db) : db_(db) {}

  StepResult create_table(const TableStatement& statement);
  StepResult alter_table(const AlterStatement& statement);
  StepResult drop_table(const DropTableStatement& statement);
  StepResult create_index(const IndexStatement& statement);
  StepResult drop_index(const DropIndexStatement& statement);

  // One raw statement, no values bound.
  StepResult execute(std::string_view sql);
  // One statement with its values bound to the ? placeholders in order;
  // yields the number of rows changed.
  std::expected<int, std::string> execute(std::string_view sql, std::span<const SqlValue> values);
  std::expected<std::vector<Row>, std::string> query(std::string_view sql, std::span<const SqlValue> values = {});
  std::expected<std::optional<Row>, std::string> query_one(std::string_view sql, std::span<const SqlValue> values = {});

  SQLite::Database& database() { return db_; }

  // Work that must wait for the transaction's outcome (a file that may exist only once the
  // rows it describes are committed): called with true after the commit, with false after a
  // rollback. The runner calls them; handlers never called are dropped with the manager.
  using OutcomeHandler = std::function<void(bool committed)>;
  void on_outcome(OutcomeHandler handler) { outcome_handlers_.push_back(std::move(handler)); }
  void settle(bool committed) {
    auto handlers = std::move(outcome_handlers_);
    outcome_handlers_.clear();
    for (auto& handler : handlers) handler(committed);
  }

 private:
  SQLite::Database& db_;
  std::vector<OutcomeHandler> outcome_handlers_;
};

// The data statements that migrations build: every name quoted, every value
// a ? placeholder.
std::string insert_sql(std::string_view table, std::span<const std::string_view> columns, std::size_t rows);
std::string delete_where_in_sql(std::string_view table, std::string_view column, std::size_t count);
std::string update_where_sql(std::string_view table, std::string_view set_column, std::string_view where_column);

// True when `table` has a column named `column` exactly (letter case
// included); the table name is bound, never spliced.
std::expected<bool, std::string> table_has_column(SchemaManager& schema, std::string_view table,
                                                  std::string_view column);

}  // namespace dorvant::migration
