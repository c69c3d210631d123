#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dorvant::migration {

// Column kinds and the SQLite type each is declared with.
enum class ColumnKind {
  String,        // varchar, or varchar(n) with a length
  Text,          // text
  Integer,       // integer (32-bit)
  BigInteger,    // bigint; integer when AUTOINCREMENT
  TinyUnsigned,  // tinyint
  Decimal,       // real
  Double,        // double
  Boolean,       // boolean
  Timestamp,     // timestamp_text
};

enum class ForeignKeyAction { None, Restrict, Cascade, SetNull, NoAction, SetDefault };

// The keyword CURRENT_TIMESTAMP, written bare (the text 'CURRENT_TIMESTAMP'
// is a plain text default).
struct CurrentTimestamp {};
struct NullDefault {};
using DefaultValue = std::variant<std::string, std::int64_t, bool, CurrentTimestamp, NullDefault>;

// One column definition; clauses are written in the order they are added,
// except PRIMARY KEY and AUTOINCREMENT, which always come last.
class ColumnDef {
 public:
  ColumnDef(std::string name, ColumnKind kind, std::optional<int> length = std::nullopt);

  ColumnDef& null();
  ColumnDef& not_null();
  ColumnDef& unique();
  ColumnDef& primary_key();
  ColumnDef& auto_increment();
  ColumnDef& default_value(std::string text) { return add_default(std::move(text)); }
  ColumnDef& default_value(const char* text) { return add_default(std::string(text)); }
  ColumnDef& default_value(std::int64_t number) { return add_default(number); }
  ColumnDef& default_value(bool flag) { return add_default(flag); }
  ColumnDef& default_value(CurrentTimestamp now) { return add_default(now); }
  ColumnDef& default_value(NullDefault null) { return add_default(null); }
  ColumnDef& check(std::string condition);

  const std::string& name() const { return name_; }
  std::string render() const;

 private:
  ColumnDef& add_default(DefaultValue value);

  std::string name_;
  ColumnKind kind_;
  std::optional<int> length_;
  std::vector<std::string> clauses_;
  bool primary_key_ = false;
  bool auto_increment_ = false;
};

ColumnDef string_col(std::string name);
ColumnDef string_col(std::string name, int length);
ColumnDef text_col(std::string name);
ColumnDef integer_col(std::string name);
ColumnDef big_integer_col(std::string name);
ColumnDef tiny_unsigned_col(std::string name);
ColumnDef decimal_col(std::string name);
ColumnDef double_col(std::string name);
ColumnDef boolean_col(std::string name);
ColumnDef timestamp_col(std::string name);

// `"id" varchar NOT NULL PRIMARY KEY`, the key column of most tables.
ColumnDef id_col();
// `created_at` and `updated_at` (varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP'),
// `deleted_at` (varchar, no clause) and `version` (bigint NOT NULL DEFAULT 1).
std::vector<ColumnDef> row_stamp_cols();
// The given columns followed by the row stamp columns.
std::vector<ColumnDef> with_row_stamps(std::vector<ColumnDef> columns);

struct TableKey {
  std::optional<std::string> name{};
  bool primary = true;  // PRIMARY KEY, else UNIQUE
  std::vector<std::string> columns{};
};

struct ForeignKey {
  std::vector<std::string> columns{};
  std::string table{};
  std::vector<std::string> ref_columns{};
  ForeignKeyAction on_delete = ForeignKeyAction::None;
  ForeignKeyAction on_update = ForeignKeyAction::None;
};

// A foreign key of one column; the names that migrations give their keys
// never reach the schema, so none is taken.
ForeignKey foreign_key(std::string column, std::string table, std::string ref_column,
                       ForeignKeyAction on_delete = ForeignKeyAction::None,
                       ForeignKeyAction on_update = ForeignKeyAction::None);

// (`device_id`) references `device_config` (`device_id`), no action.
ForeignKey device_fk();

struct TableStatement {
  std::string name{};
  bool if_not_exists = true;
  std::vector<ColumnDef> columns{};
  std::vector<TableKey> keys{};
  std::vector<ForeignKey> foreign_keys{};
  std::vector<std::string> checks{};
};

struct IndexStatement {
  std::string name{};
  std::string table{};
  std::vector<std::string> columns{};
  bool unique = false;
  bool if_not_exists = false;
};

struct AddColumn {
  ColumnDef column;
};
struct RenameColumn {
  std::string from;
  std::string to;
};
struct DropColumn {
  std::string name;
};

struct AlterStatement {
  std::string table{};
  std::variant<AddColumn, RenameColumn, DropColumn> change;
};

struct DropTableStatement {
  std::string name{};
  bool if_exists = false;
};

struct DropIndexStatement {
  std::string name{};
  bool if_exists = false;
};

// A link table of two varchar NOT NULL columns keyed by the pair, each
// referencing `id` of its table with ON DELETE SET NULL ON UPDATE CASCADE.
TableStatement link_table(std::string name, std::string first, std::string first_table, std::string second,
                          std::string second_table);

// Double-quoted identifier, inner quotes doubled.
std::string quote_ident(std::string_view name);

std::string render(const TableStatement& statement);
std::string render(const IndexStatement& statement);
std::string render(const AlterStatement& statement);
std::string render(const DropTableStatement& statement);
std::string render(const DropIndexStatement& statement);

}  // namespace dorvant::migration
