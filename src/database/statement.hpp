#pragma once
// The statement builder every repository uses: SELECT (with joins and column prefixes),
// INSERT (one or many rows), UPDATE and DELETE. Values are always bound, never spliced into
// the text; table and column names come from the table's description, are checked against
// it and are written as quoted identifiers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/statement_schema.hpp"

namespace dorvant::database {

// An identifier in double quotes, every double quote inside it doubled.
std::string quote_identifier(std::string_view name);

// A statement ready to run: its text and the values of its parameters, in order.
struct BuiltStatement {
  std::string sql;
  std::vector<Value> binds;
};

// A column of a known table. Made from a position it is always valid; made from a name, an
// unknown name is kept and reported when the statement is built.
class ColumnRef {
 public:
  ColumnRef(const TableInfo& table, std::size_t index) : table_(&table), index_(index) {}
  static ColumnRef named(const TableInfo& table, std::string_view name);

  bool valid() const { return unknown_.empty(); }
  const TableInfo& table() const { return *table_; }
  std::size_t index() const { return index_; }
  const ColumnInfo& info() const { return table_->columns[index_]; }
  // "table"."column"
  std::string qualified() const;
  // The same appended to `out`.
  void append_qualified(std::string& out) const;
  DbError error() const { return unknown_identifier_error(table_->name, unknown_); }

 private:
  const TableInfo* table_;
  std::size_t index_ = 0;
  std::string unknown_;
};

// A WHERE condition: its text with placeholders and the values to bind. An unknown column
// inside makes the condition faulty; building a statement with it fails.
class Condition {
 public:
  const std::string& sql() const { return sql_; }
  const std::vector<Value>& binds() const { return binds_; }
  const std::optional<DbError>& error() const { return error_; }

  static Condition compare(const ColumnRef& column, std::string_view op, Value value);
  static Condition in(const ColumnRef& column, std::vector<Value> values);
  static Condition null_test(const ColumnRef& column, bool is_null);
  static Condition columns_equal(const ColumnRef& left, const ColumnRef& right);
  static Condition combine(std::vector<Condition> parts, std::string_view glue);
  static Condition negate(Condition c);

 private:
  std::string sql_;
  std::vector<Value> binds_;
  std::optional<DbError> error_;
};

inline Condition eq(const ColumnRef& c, Value v) { return Condition::compare(c, "=", std::move(v)); }
inline Condition ne(const ColumnRef& c, Value v) { return Condition::compare(c, "<>", std::move(v)); }
inline Condition lt(const ColumnRef& c, Value v) { return Condition::compare(c, "<", std::move(v)); }
inline Condition le(const ColumnRef& c, Value v) { return Condition::compare(c, "<=", std::move(v)); }
inline Condition gt(const ColumnRef& c, Value v) { return Condition::compare(c, ">", std::move(v)); }
inline Condition ge(const ColumnRef& c, Value v) { return Condition::compare(c, ">=", std::move(v)); }
inline Condition like(const ColumnRef& c, Value v) { return Condition::compare(c, "LIKE", std::move(v)); }
inline Condition is_in(const ColumnRef& c, std::vector<Value> vs) { return Condition::in(c, std::move(vs)); }
inline Condition is_null(const ColumnRef& c) { return Condition::null_test(c, true); }
inline Condition is_not_null(const ColumnRef& c) { return Condition::null_test(c, false); }
inline Condition all_of(std::vector<Condition> cs) { return Condition::combine(std::move(cs), " AND "); }
inline Condition any_of(std::vector<Condition> cs) { return Condition::combine(std::move(cs), " OR "); }
inline Condition negate(Condition c) { return Condition::negate(std::move(c)); }

enum class JoinKind { Inner, Left };
enum class Order { Asc, Desc };

// SELECT over one table, optionally with joined tables whose columns are selected too.
class Select {
 public:
  // Selects every column of `from`, under `prefix` ("" for plain names).
  explicit Select(const TableInfo& from, std::string_view prefix = "");

  // Joins `other` on left = right and, when `prefix` is given, selects its columns under it.
  Select& join(JoinKind kind, const TableInfo& other, const ColumnRef& left, const ColumnRef& right,
               std::optional<std::string_view> prefix = std::nullopt);
  Select& where(Condition c);  // several calls are joined with AND
  Select& order_by(const ColumnRef& column, Order order = Order::Asc);
  Select& limit(std::uint64_t n);
  Select& offset(std::uint64_t n);

  [[nodiscard]] DbResult<BuiltStatement> build() const;
  // SELECT COUNT(*) with the same joins and conditions.
  [[nodiscard]] DbResult<BuiltStatement> build_count() const;

 private:
  struct Joined {
    JoinKind kind;
    const TableInfo* table;
    Condition on;
  };
  struct Selected {
    const TableInfo* table;
    std::string prefix;
  };
  [[nodiscard]] DbResult<std::string> from_clause(std::vector<Value>& binds) const;

  const TableInfo* from_;
  std::vector<Selected> selected_;
  std::vector<Joined> joins_;
  std::vector<Condition> where_;
  std::vector<std::pair<ColumnRef, Order>> order_;
  std::optional<std::uint64_t> limit_, offset_;
};

// INSERT INTO table (columns) VALUES (...), (...): every row gives one value per column.
// With no columns, one row of defaults.
[[nodiscard]] DbResult<BuiltStatement> insert_statement(const TableInfo& table, std::span<const std::size_t> columns,
                                                        std::span<const std::vector<Value>> rows);

// UPDATE table SET column = ?, ... WHERE condition.
[[nodiscard]] DbResult<BuiltStatement> update_statement(const TableInfo& table,
                                                        std::span<const std::pair<std::size_t, Value>> sets,
                                                        const Condition& where);

// DELETE FROM table WHERE condition.
[[nodiscard]] DbResult<BuiltStatement> delete_statement(const TableInfo& table, const Condition& where);

}  // namespace dorvant::database
