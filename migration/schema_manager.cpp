/*
 * Runs migration SQL on one SQLiteCpp connection and builds the text of common data statements.
 * Schema statements are rendered to a string and go through the raw execute, while calls that take
 * values prepare, bind and then step. The execute and query methods turn SQLite exceptions into
 * the error text of an expected, so callers test results instead of catching.
 */
#include "migration/schema_manager.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace {

// SQLite numbers parameters from 1, hence the starting index. More values than placeholders makes
// bind throw, which the calling method reports as an error; placeholders left without a value stay
// NULL.
void bind_all(SQLite::Statement& statement, std::span<const SqlValue> values) {
  int index = 1;
  for (const auto& value : values) {
    struct Binder {
      SQLite::Statement& st;
      int at;
      // Binding a position without a value binds NULL.
      void operator()(std::monostate) const { st.bind(at); }
      void operator()(std::int64_t number) const { st.bind(at, static_cast<int64_t>(number)); }
      void operator()(double number) const { st.bind(at, number); }
      void operator()(const std::string& text) const { st.bind(at, text); }
      void operator()(bool flag) const { st.bind(at, flag ? 1 : 0); }
    };
    std::visit(Binder{statement, index}, value);
    ++index;
  }
}

// Text and blob both come back as a string, so a reader cannot tell them apart afterwards. The
// default branch covers NULL.
SqlValue read_column(const SQLite::Column& column) {
  switch (column.getType()) {
    case SQLITE_INTEGER:
      return std::int64_t{column.getInt64()};
    case SQLITE_FLOAT:
      return column.getDouble();
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return column.getString();
    default:
      return std::monostate{};
  }
}

// Needs a statement whose last executeStep returned true. Values are copied out because SQLite's
// column data lasts only until the next step.
Row read_row(SQLite::Statement& statement) {
  Row row;
  const int count = statement.getColumnCount();
  row.names.reserve(static_cast<std::size_t>(count));
  row.values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    row.names.emplace_back(statement.getColumnName(i));
    row.values.push_back(read_column(statement.getColumn(i)));
  }
  return row;
}

// A count of 3 gives "(?, ?, ?)" and 0 gives "()".
std::string placeholders(std::size_t count) {
  std::string out = "(";
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out + ")";
}

}  // namespace

StepResult SchemaManager::create_table(const TableStatement& statement) { return execute(render(statement)); }

StepResult SchemaManager::alter_table(const AlterStatement& statement) { return execute(render(statement)); }

StepResult SchemaManager::drop_table(const DropTableStatement& statement) { return execute(render(statement)); }

StepResult SchemaManager::create_index(const IndexStatement& statement) { return execute(render(statement)); }

StepResult SchemaManager::drop_index(const DropIndexStatement& statement) { return execute(render(statement)); }

StepResult SchemaManager::execute(std::string_view sql) {
  try {
    // The view is copied into a string because it need not end in a null character. Only the first
    // statement in the text is prepared.
    SQLite::Statement statement(db_, std::string(sql));
    statement.exec();
    return {};
  } catch (const SQLite::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<int, std::string> SchemaManager::execute(std::string_view sql, std::span<const SqlValue> values) {
  try {
    SQLite::Statement statement(db_, std::string(sql));
    bind_all(statement, values);
    return statement.exec();
  } catch (const SQLite::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::vector<Row>, std::string> SchemaManager::query(std::string_view sql,
                                                                  std::span<const SqlValue> values) {
  try {
    SQLite::Statement statement(db_, std::string(sql));
    bind_all(statement, values);
    std::vector<Row> rows;
    while (statement.executeStep()) rows.push_back(read_row(statement));
    return rows;
  } catch (const SQLite::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::optional<Row>, std::string> SchemaManager::query_one(std::string_view sql,
                                                                        std::span<const SqlValue> values) {
  try {
    SQLite::Statement statement(db_, std::string(sql));
    bind_all(statement, values);
    // No match is a success holding an empty optional, not an error. Rows after the first are
    // never read, so the query's own order decides which one is returned.
    if (!statement.executeStep()) return std::optional<Row>{};
    return std::optional<Row>{read_row(statement)};
  } catch (const SQLite::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Table t with columns a and b and 2 rows gives INSERT INTO "t" ("a", "b") VALUES (?, ?), (?, ?).
// Values are therefore bound row by row, and rows must be at least 1 for valid SQL.
std::string insert_sql(std::string_view table, std::span<const std::string_view> columns, std::size_t rows) {
  std::string out = "INSERT INTO " + quote_ident(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += quote_ident(columns[i]);
  }
  out += ") VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) out += ", ";
    out += placeholders(columns.size());
  }
  return out;
}

// A count of 0 ends in IN (), which SQLite accepts and which matches no row.
std::string delete_where_in_sql(std::string_view table, std::string_view column, std::size_t count) {
  std::string out = "DELETE FROM " + quote_ident(table) + " WHERE " + quote_ident(column);
  if (count == 1) return out + " = ?";
  return out + " IN " + placeholders(count);
}

// The new value is bound first, the value to match second.
std::string update_where_sql(std::string_view table, std::string_view set_column, std::string_view where_column) {
  return "UPDATE " + quote_ident(table) + " SET " + quote_ident(set_column) + " = ? WHERE " +
         quote_ident(where_column) + " = ?";
}

std::expected<bool, std::string> table_has_column(SchemaManager& schema, std::string_view table,
                                                  std::string_view column) {
  const SqlValue args[] = {std::string(table)};
  auto rows = DORVANT_TRY(schema.query("SELECT name FROM pragma_table_info(?)", args));
  for (const auto& row : rows) {
    const auto name = as_text(row.values.empty() ? nullptr : &row.values[0]);
    if (name && *name == column) return true;
  }
  return false;
}

}  // namespace dorvant::migration
