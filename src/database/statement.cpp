/*
 * Builds SQL text together with the list of values for its placeholders. Values travel as binds
 * while table and column names are quoted into the text, so the binds must be gathered in the
 * order their question marks appear. A column that could not be found makes no exception: its
 * error rides along in the condition or order entry that uses it, until the function that builds
 * the statement returns it in place of the SQL. Conditions are finished pieces of text with their
 * own binds, which the SELECT, UPDATE and DELETE builders splice in.
 */
#include "database/statement.hpp"

#include <unordered_map>

#include "shared/types/app_error.hpp"

namespace dorvant::database {
namespace {

void append_placeholders(std::string& sql, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
}

std::optional<DbError> first_error(std::span<const Condition> cs) {
  for (const auto& c : cs)
    if (c.error()) return c.error();
  return std::nullopt;
}

}  // namespace

namespace {

// A quote inside the name is doubled, as SQL asks, so the name cannot end early: a"b becomes
// "a""b".
void append_quoted(std::string& out, std::string_view name) {
  out += '"';
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string quote_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  append_quoted(out, name);
  return out;
}

// A name that is not found still yields a reference, with index 0 as mere filler, so callers must
// ask valid() before using the column. An empty name is recorded as two quote marks, which keeps
// the recorded text from being empty.
ColumnRef ColumnRef::named(const TableInfo& table, std::string_view name) {
  if (const auto i = table.find(name)) return ColumnRef(table, *i);
  ColumnRef r(table, 0);
  r.unknown_ = name.empty() ? std::string("\"\"") : std::string(name);
  return r;
}

std::string ColumnRef::qualified() const {
  std::string out;
  append_qualified(out);
  return out;
}

void ColumnRef::append_qualified(std::string& out) const {
  // The 5 covers four quote marks and the dot.
  out.reserve(out.size() + table_->name.size() + info().name.size() + 5);
  append_quoted(out, table_->name);
  out += '.';
  append_quoted(out, info().name);
}

// The operator goes into the text as given, unlike the value, which is bound; it must therefore
// come from code and never from input.
Condition Condition::compare(const ColumnRef& column, std::string_view op, Value value) {
  Condition c;
  if (!column.valid()) {
    c.error_ = column.error();
    return c;
  }
  column.append_qualified(c.sql_);
  c.sql_ += ' ';
  c.sql_ += op;
  c.sql_ += " ?";
  c.binds_.push_back(std::move(value));
  return c;
}

Condition Condition::in(const ColumnRef& column, std::vector<Value> values) {
  Condition c;
  if (!column.valid()) {
    c.error_ = column.error();
    return c;
  }
  if (values.empty()) {
    // No placeholder is written and no value bound, so the two still match in number.
    c.sql_ = "1 = 0";  // nothing is in an empty list
    return c;
  }
  c.sql_.reserve(64 + 3 * values.size());
  column.append_qualified(c.sql_);
  c.sql_ += " IN (";
  append_placeholders(c.sql_, values.size());
  c.sql_ += ")";
  c.binds_ = std::move(values);
  return c;
}

Condition Condition::null_test(const ColumnRef& column, bool is_null) {
  Condition c;
  if (!column.valid()) {
    c.error_ = column.error();
    return c;
  }
  column.append_qualified(c.sql_);
  c.sql_ += is_null ? " IS NULL" : " IS NOT NULL";
  return c;
}

Condition Condition::columns_equal(const ColumnRef& left, const ColumnRef& right) {
  Condition c;
  if (!left.valid())
    c.error_ = left.error();
  else if (!right.valid())
    c.error_ = right.error();
  else {
    left.append_qualified(c.sql_);
    c.sql_ += " = ";
    right.append_qualified(c.sql_);
  }
  return c;
}

// The glue is compared and pasted with its spaces, so " AND " must be spelled exactly so. With no
// parts, AND gives a condition that holds for every row and other glue one that holds for none,
// the neutral result of each.
Condition Condition::combine(std::vector<Condition> parts, std::string_view glue) {
  Condition c;
  if (auto e = first_error(parts)) {
    c.error_ = std::move(e);
    return c;
  }
  if (parts.empty()) {
    c.sql_ = glue == " AND " ? "1 = 1" : "1 = 0";
    return c;
  }
  std::size_t room = 2;
  for (const auto& part : parts) room += part.sql_.size() + glue.size();
  c.sql_.reserve(room);
  // The brackets keep the group whole when it is nested: an OR group placed in an AND stays one
  // operand.
  c.sql_ = "(";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) c.sql_ += glue;
    c.sql_ += parts[i].sql_;
    for (auto& v : parts[i].binds_) c.binds_.push_back(std::move(v));
  }
  c.sql_ += ")";
  return c;
}

Condition Condition::negate(Condition inner) {
  // The brackets make NOT cover the whole inner text; a condition in error passes through
  // unchanged.
  if (!inner.error_) inner.sql_ = "NOT (" + inner.sql_ + ")";
  return inner;
}

// --- SELECT

Select::Select(const TableInfo& from, std::string_view prefix) : from_(&from) {
  // Tables are kept by address, here and in join, so they must outlive this object. The first
  // table's columns lead the select list.
  selected_.push_back({&from, std::string(prefix)});
}

Select& Select::join(JoinKind kind, const TableInfo& other, const ColumnRef& left, const ColumnRef& right,
                     std::optional<std::string_view> prefix) {
  // A bad column on either side does not fail here; the error waits in the join's condition until
  // the statement is built. Without a prefix the joined table serves matching only and adds no
  // columns, while an empty prefix adds them without aliases.
  joins_.push_back({kind, &other, Condition::columns_equal(left, right)});
  if (prefix) selected_.push_back({&other, std::string(*prefix)});
  return *this;
}

Select& Select::where(Condition c) {
  where_.push_back(std::move(c));
  return *this;
}

Select& Select::order_by(const ColumnRef& column, Order order) {
  order_.emplace_back(column, order);
  return *this;
}

Select& Select::limit(std::uint64_t n) {
  limit_ = n;
  return *this;
}

Select& Select::offset(std::uint64_t n) {
  offset_ = n;
  return *this;
}

// Shared by build and build_count, so both see the same rows. Join conditions compare column with
// column and carry no values, which is why binds are taken from the WHERE conditions alone.
DbResult<std::string> Select::from_clause(std::vector<Value>& binds) const {
  std::string sql = " FROM ";
  std::size_t room = sql.size() + from_->name.size() + 2;
  for (const auto& j : joins_) room += j.table->name.size() + j.on.sql().size() + 20;
  for (const auto& w : where_) room += w.sql().size() + 7;
  sql.reserve(room);
  append_quoted(sql, from_->name);
  for (const auto& j : joins_) {
    if (j.on.error()) return std::unexpected(*j.on.error());
    sql += j.kind == JoinKind::Left ? " LEFT JOIN " : " INNER JOIN ";
    append_quoted(sql, j.table->name);
    sql += " ON ";
    sql += j.on.sql();
  }
  if (auto e = first_error(where_)) return std::unexpected(*e);
  for (std::size_t i = 0; i < where_.size(); ++i) {
    sql += i ? " AND " : " WHERE ";
    // With several conditions each gets brackets, so that the joining AND cannot regroup an OR
    // inside one of them.
    if (where_.size() > 1) sql += '(';
    sql += where_[i].sql();
    if (where_.size() > 1) sql += ')';
    binds.insert(binds.end(), where_[i].binds().begin(), where_[i].binds().end());
  }
  return sql;
}

namespace {

// The select list of a table's columns under a prefix, written once per thread: tables are
// declared statically, so their address (with their columns') names one for good.
const std::string& select_list(const TableInfo& table, const std::string& prefix) {
  struct Key {
    const TableInfo* table;
    const ColumnInfo* columns;
    std::string prefix;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>{}(k.table) ^ (std::hash<const void*>{}(k.columns) << 1) ^
             (std::hash<std::string>{}(k.prefix) << 2);
    }
  };
  // One map per thread needs no lock. Entries are never erased, and an unordered_map keeps its
  // elements in place when it grows, so the returned references stay good while build holds
  // pointers to several of them.
  thread_local std::unordered_map<Key, std::string, KeyHash> written;
  Key key{&table, table.columns.data(), prefix};
  if (const auto it = written.find(key); it != written.end()) return it->second;
  std::string list;
  const auto qualifier = quote_identifier(table.name) + ".";
  for (const auto& col : table.columns) {
    if (!list.empty()) list += ", ";
    list += qualifier + quote_identifier(col.name);
    // With prefix "p_", column b of table a is written as "a"."b" AS "p_b", which keeps equal
    // column names of joined tables apart.
    if (!prefix.empty()) list += " AS " + quote_identifier(prefix + std::string(col.name));
  }
  return written.emplace(std::move(key), std::move(list)).first->second;
}

}  // namespace

DbResult<BuiltStatement> Select::build() const {
  BuiltStatement out;
  std::vector<const std::string*> lists;
  lists.reserve(selected_.size());
  std::size_t room = 48;
  for (const auto& s : selected_) {
    const auto& list = select_list(*s.table, s.prefix);
    // A table without columns is left out, or a stray comma would remain in the list.
    if (list.empty()) continue;
    lists.push_back(&list);
    room += list.size() + 2;
  }
  // This gathers the WHERE values first; those of LIMIT and OFFSET are appended later, as their
  // placeholders come later in the text.
  const auto from = DORVANT_TRY(from_clause(out.binds));
  out.sql.reserve(room + from.size() + 32 * order_.size());
  out.sql = "SELECT ";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i) out.sql += ", ";
    out.sql += *lists[i];
  }
  out.sql += from;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const auto& [col, ord] = order_[i];
    if (!col.valid()) return std::unexpected(col.error());
    out.sql += i ? ", " : " ORDER BY ";
    col.append_qualified(out.sql);
    out.sql += ord == Order::Asc ? " ASC" : " DESC";
  }
  // SQLite takes OFFSET only after a LIMIT, so an offset alone gets the largest 64-bit limit:
  // offset(20) binds INT64_MAX, then 20.
  if (limit_ || offset_) {
    out.sql += " LIMIT ?";
    out.binds.emplace_back(static_cast<std::int64_t>(limit_.value_or(INT64_MAX)));
  }
  if (offset_) {
    out.sql += " OFFSET ?";
    out.binds.emplace_back(static_cast<std::int64_t>(*offset_));
  }
  return out;
}

// Order, limit and offset are left out, so the count is of all matching rows and not of one page.
// With joins it counts joined rows.
DbResult<BuiltStatement> Select::build_count() const {
  BuiltStatement out;
  out.sql = "SELECT COUNT(*)";
  out.sql += DORVANT_TRY(from_clause(out.binds));
  return out;
}

// --- INSERT, UPDATE, DELETE

DbResult<BuiltStatement> insert_statement(const TableInfo& table, std::span<const std::size_t> columns,
                                          std::span<const std::vector<Value>> rows) {
  if (rows.empty()) return std::unexpected(faulty_request_error("insert without rows"));
  BuiltStatement out;
  out.sql = "INSERT INTO " + quote_identifier(table.name);
  if (columns.empty()) {
    // DEFAULT VALUES inserts exactly one row, so only a single row that is itself empty fits a
    // call without columns.
    if (rows.size() != 1 || !rows[0].empty())
      return std::unexpected(faulty_request_error("insert of several rows without columns"));
    out.sql += " DEFAULT VALUES";
    return out;
  }
  out.sql += " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] >= table.columns.size()) return std::unexpected(faulty_request_error("insert column out of range"));
    if (i) out.sql += ", ";
    out.sql += quote_identifier(table.columns[columns[i]].name);
  }
  out.sql += ") VALUES ";
  out.binds.reserve(columns.size() * rows.size());
  // Values are laid out row by row: two columns and three rows give "(?, ?), (?, ?), (?, ?)" and
  // six binds. A row of another length would shift every value after it, hence the check.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != columns.size())
      return std::unexpected(faulty_request_error("insert rows differ in their columns"));
    out.sql += r ? ", (" : "(";
    append_placeholders(out.sql, columns.size());
    out.sql += ")";
    out.binds.insert(out.binds.end(), rows[r].begin(), rows[r].end());
  }
  return out;
}

DbResult<BuiltStatement> update_statement(const TableInfo& table, std::span<const std::pair<std::size_t, Value>> sets,
                                          const Condition& where) {
  if (sets.empty()) return std::unexpected(faulty_request_error("update without columns"));
  if (where.error()) return std::unexpected(*where.error());
  BuiltStatement out;
  out.sql = "UPDATE " + quote_identifier(table.name) + " SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i].first >= table.columns.size())
      return std::unexpected(faulty_request_error("update column out of range"));
    if (i) out.sql += ", ";
    // The column stands without its table, since SET does not accept a qualified name.
    out.sql += quote_identifier(table.columns[sets[i].first].name) + " = ?";
    out.binds.push_back(sets[i].second);
  }
  // WHERE is written every time, so updating all rows takes a condition that says so, such as an
  // empty AND group. Its binds follow those of SET.
  out.sql += " WHERE " + where.sql();
  out.binds.insert(out.binds.end(), where.binds().begin(), where.binds().end());
  return out;
}

DbResult<BuiltStatement> delete_statement(const TableInfo& table, const Condition& where) {
  // Checked before any text is written, because a condition in error may have no SQL of its own to
  // limit the rows.
  if (where.error()) return std::unexpected(*where.error());
  BuiltStatement out;
  out.sql = "DELETE FROM " + quote_identifier(table.name) + " WHERE " + where.sql();
  out.binds = where.binds();
  return out;
}

}  // namespace dorvant::database
