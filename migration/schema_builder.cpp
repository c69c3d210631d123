/*
 * Builds table, index and alter descriptions in memory and renders them as SQLite statement text;
 * nothing here touches a database. Column definitions are chained calls that gather clauses, and
 * small helpers assemble the usual columns, foreign keys and link tables from them. The render
 * overloads then join the parts, passing every table, column, index and constraint name through
 * quote_ident. CHECK conditions are the exception to all quoting: they go in as raw SQL.
 */
#include "migration/schema_builder.hpp"

#include <utility>

namespace dorvant::migration {

namespace {

// Doubles each single quote so the text cannot end its literal early: it's becomes 'it''s'.
std::string sql_text_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// Only the string alternative is quoted. The others come out as bare numbers or keywords, so a
// CurrentTimestamp default is evaluated by SQLite at each insert.
std::string render_default(const DefaultValue& value) {
  struct Visitor {
    std::string operator()(const std::string& text) const { return sql_text_literal(text); }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(bool flag) const { return flag ? "TRUE" : "FALSE"; }
    std::string operator()(CurrentTimestamp) const { return "CURRENT_TIMESTAMP"; }
    std::string operator()(NullDefault) const { return "NULL"; }
  };
  return std::visit(Visitor{}, value);
}

std::string join_quoted(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    // Testing for an empty result finds the first name reliably, because even an empty name adds
    // its two quote characters.
    if (!out.empty()) out += ", ";
    out += quote_ident(name);
  }
  return out;
}

const char* action_text(ForeignKeyAction action) {
  switch (action) {
    case ForeignKeyAction::Restrict:
      return "RESTRICT";
    case ForeignKeyAction::Cascade:
      return "CASCADE";
    case ForeignKeyAction::SetNull:
      return "SET NULL";
    case ForeignKeyAction::NoAction:
      return "NO ACTION";
    case ForeignKeyAction::SetDefault:
      return "SET DEFAULT";
    case ForeignKeyAction::None:
      // None has no SQL text; render_foreign_key leaves the whole ON clause out for it, whereas
      // NoAction is written out.
      break;
  }
  return "";
}

// A key named uq over a and b gives CONSTRAINT "uq" UNIQUE ("a", "b"); without a name SQLite makes
// up the index name itself.
std::string render_key(const TableKey& key) {
  std::string out;
  if (key.name) out += "CONSTRAINT " + quote_ident(*key.name) + " ";
  out += key.primary ? "PRIMARY KEY (" : "UNIQUE (";
  out += join_quoted(key.columns) + ")";
  return out;
}

std::string render_foreign_key(const ForeignKey& key) {
  std::string out = "FOREIGN KEY (" + join_quoted(key.columns) + ") REFERENCES " + quote_ident(key.table) + " (" +
                    join_quoted(key.ref_columns) + ")";
  if (key.on_delete != ForeignKeyAction::None) {
    out += " ON DELETE ";
    out += action_text(key.on_delete);
  }
  if (key.on_update != ForeignKeyAction::None) {
    out += " ON UPDATE ";
    out += action_text(key.on_update);
  }
  return out;
}

}  // namespace

// Doubles embedded double quotes, so a"b becomes "a""b". Quoting also lets a reserved word such as
// order serve as a name.
std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

ColumnDef::ColumnDef(std::string name, ColumnKind kind, std::optional<int> length)
    : name_(std::move(name)), kind_(kind), length_(length) {}

ColumnDef& ColumnDef::null() {
  clauses_.emplace_back("NULL");
  return *this;
}

ColumnDef& ColumnDef::not_null() {
  clauses_.emplace_back("NOT NULL");
  return *this;
}

ColumnDef& ColumnDef::unique() {
  clauses_.emplace_back("UNIQUE");
  return *this;
}

ColumnDef& ColumnDef::primary_key() {
  // Kept as a flag rather than a clause, since AUTOINCREMENT must come straight after PRIMARY KEY
  // whatever order the calls were made in.
  primary_key_ = true;
  return *this;
}

ColumnDef& ColumnDef::auto_increment() {
  auto_increment_ = true;
  return *this;
}

ColumnDef& ColumnDef::add_default(DefaultValue value) {
  // Rendered at once, so the DEFAULT clause keeps its place in the order of the calls.
  clauses_.push_back("DEFAULT " + render_default(value));
  return *this;
}

ColumnDef& ColumnDef::check(std::string condition) {
  clauses_.push_back("CHECK (" + condition + ")");
  return *this;
}

// Clauses follow the type in call order, then the two key flags: id_col gives "id" varchar NOT
// NULL PRIMARY KEY.
std::string ColumnDef::render() const {
  std::string type;
  switch (kind_) {
    case ColumnKind::String:
      // The length is written for this kind alone, and SQLite does not enforce it.
      type = length_ ? "varchar(" + std::to_string(*length_) + ")" : "varchar";
      break;
    case ColumnKind::Text:
      type = "text";
      break;
    case ColumnKind::Integer:
      type = "integer";
      break;
    case ColumnKind::BigInteger:
      // SQLite accepts AUTOINCREMENT only on a column typed exactly INTEGER PRIMARY KEY, so bigint
      // would make the CREATE TABLE fail.
      type = auto_increment_ ? "integer" : "bigint";
      break;
    case ColumnKind::TinyUnsigned:
      type = "tinyint";
      break;
    case ColumnKind::Decimal:
      type = "real";
      break;
    case ColumnKind::Double:
      type = "double";
      break;
    case ColumnKind::Boolean:
      type = "boolean";
      break;
    case ColumnKind::Timestamp:
      // The word text in the type name gives the column TEXT affinity; a plain timestamp would get
      // NUMERIC.
      type = "timestamp_text";
      break;
  }
  std::string out = quote_ident(name_) + " " + type;
  for (const auto& clause : clauses_) out += " " + clause;
  if (primary_key_) out += " PRIMARY KEY";
  if (auto_increment_) out += " AUTOINCREMENT";
  return out;
}

ColumnDef string_col(std::string name) { return {std::move(name), ColumnKind::String}; }
ColumnDef string_col(std::string name, int length) { return {std::move(name), ColumnKind::String, length}; }
ColumnDef text_col(std::string name) { return {std::move(name), ColumnKind::Text}; }
ColumnDef integer_col(std::string name) { return {std::move(name), ColumnKind::Integer}; }
ColumnDef big_integer_col(std::string name) { return {std::move(name), ColumnKind::BigInteger}; }
ColumnDef tiny_unsigned_col(std::string name) { return {std::move(name), ColumnKind::TinyUnsigned}; }
ColumnDef decimal_col(std::string name) { return {std::move(name), ColumnKind::Decimal}; }
ColumnDef double_col(std::string name) { return {std::move(name), ColumnKind::Double}; }
ColumnDef boolean_col(std::string name) { return {std::move(name), ColumnKind::Boolean}; }
ColumnDef timestamp_col(std::string name) { return {std::move(name), ColumnKind::Timestamp}; }

// The chained calls return a reference to the temporary, so the move avoids a copy and the result
// is built before the temporary ends.
ColumnDef id_col() { return std::move(string_col("id").not_null().primary_key()); }

std::vector<ColumnDef> row_stamp_cols() {
  std::vector<ColumnDef> cols;
  cols.push_back(std::move(string_col("created_at").not_null().default_value("CURRENT_TIMESTAMP")));
  cols.push_back(std::move(string_col("updated_at").not_null().default_value("CURRENT_TIMESTAMP")));
  // Nullable and without a default: a new row starts with null here, which queue_live_rows reads
  // as live.
  cols.push_back(string_col("deleted_at"));
  cols.push_back(std::move(big_integer_col("version").not_null().default_value(std::int64_t{1})));
  return cols;
}

// The stamp columns go after the caller's own, in the order row_stamp_cols lists them.
std::vector<ColumnDef> with_row_stamps(std::vector<ColumnDef> columns) {
  for (auto& column : row_stamp_cols()) columns.push_back(std::move(column));
  return columns;
}

ForeignKey device_fk() { return foreign_key("device_id", "device_config", "device_id"); }

ForeignKey foreign_key(std::string column, std::string table, std::string ref_column, ForeignKeyAction on_delete,
                       ForeignKeyAction on_update) {
  return ForeignKey{{std::move(column)}, std::move(table), {std::move(ref_column)}, on_delete, on_update};
}

TableStatement link_table(std::string name, std::string first, std::string first_table, std::string second,
                          std::string second_table) {
  TableStatement table{.name = std::move(name)};
  table.columns.push_back(std::move(string_col(first).not_null()));
  table.columns.push_back(std::move(string_col(second).not_null()));
  // The pair is one key, so a link cannot be stored twice. Its index begins with the first column
  // and does not serve lookups by the second alone; those need an index of their own.
  table.keys.push_back(TableKey{.columns = {first, second}});
  table.foreign_keys.push_back(
      foreign_key(first, std::move(first_table), "id", ForeignKeyAction::SetNull, ForeignKeyAction::Cascade));
  table.foreign_keys.push_back(
      foreign_key(second, std::move(second_table), "id", ForeignKeyAction::SetNull, ForeignKeyAction::Cascade));
  return table;
}

// Columns come before keys, foreign keys and checks because SQLite's grammar wants table
// constraints after the last column.
std::string render(const TableStatement& statement) {
  std::string out = "CREATE TABLE ";
  if (statement.if_not_exists) out += "IF NOT EXISTS ";
  out += quote_ident(statement.name) + " ( ";
  std::string body;
  // Puts the comma before every part but the first, across all four lists, so an empty list leaves
  // no stray separator.
  auto append = [&body](const std::string& part) {
    if (!body.empty()) body += ", ";
    body += part;
  };
  for (const auto& column : statement.columns) append(column.render());
  for (const auto& key : statement.keys) append(render_key(key));
  for (const auto& key : statement.foreign_keys) append(render_foreign_key(key));
  for (const auto& check : statement.checks) append("CHECK (" + check + ")");
  out += body + " )";
  return out;
}

std::string render(const IndexStatement& statement) {
  std::string out = "CREATE ";
  if (statement.unique) out += "UNIQUE ";
  out += "INDEX ";
  if (statement.if_not_exists) out += "IF NOT EXISTS ";
  out +=
      quote_ident(statement.name) + " ON " + quote_ident(statement.table) + " (" + join_quoted(statement.columns) + ")";
  return out;
}

// Holds a single change, as SQLite's ALTER TABLE takes one at a time. An added column cannot be
// UNIQUE or a primary key, and a NOT NULL one needs a non-null default.
std::string render(const AlterStatement& statement) {
  std::string out = "ALTER TABLE " + quote_ident(statement.table) + " ";
  struct Visitor {
    std::string operator()(const AddColumn& add) const { return "ADD COLUMN " + add.column.render(); }
    std::string operator()(const RenameColumn& rename) const {
      return "RENAME COLUMN " + quote_ident(rename.from) + " TO " + quote_ident(rename.to);
    }
    std::string operator()(const DropColumn& drop) const { return "DROP COLUMN " + quote_ident(drop.name); }
  };
  return out + std::visit(Visitor{}, statement.change);
}

// Without if_exists, dropping a table that is not there is an error and fails the step.
std::string render(const DropTableStatement& statement) {
  return std::string("DROP TABLE ") + (statement.if_exists ? "IF EXISTS " : "") + quote_ident(statement.name);
}

std::string render(const DropIndexStatement& statement) {
  return std::string("DROP INDEX ") + (statement.if_exists ? "IF EXISTS " : "") + quote_ident(statement.name);
}

}  // namespace dorvant::migration
