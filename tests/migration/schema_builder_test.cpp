/*
 * Builds table, index, alter and drop statements as plain values, renders them and compares the
 * SQL with exact strings. No database is opened, so a difference in spacing, quoting or clause
 * order is enough to fail. Tables are put together from column helpers and chained modifiers, and
 * the column test checks those pieces on their own, so a fault in one column usually shows there
 * most clearly.
 */
#include <gtest/gtest.h>

#include "migration/schema_builder.hpp"

namespace dorvant::migration {
namespace {

TEST(SchemaBuilder, RendersCreateTableAsStored) {
  // The helper with_row_stamps puts created_at, updated_at, deleted_at and version after the
  // columns it is given, so the table's own columns keep their place at the front. The two time
  // defaults are expected in quotes, which makes them string literals in SQL.
  const TableStatement ports{
      .name = "dispenser_ports",
      .columns = with_row_stamps({
          id_col(),
          string_col("protocol").not_null(),
          string_col("port_name").not_null(),
          integer_col("port_speed").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  };
  EXPECT_EQ(render(ports),
            "CREATE TABLE IF NOT EXISTS \"dispenser_ports\" ( \"id\" varchar NOT NULL PRIMARY KEY, "
            "\"protocol\" varchar NOT NULL, \"port_name\" varchar NOT NULL, \"port_speed\" integer "
            "NOT NULL, \"device_id\" varchar NOT NULL, \"created_at\" varchar NOT NULL DEFAULT "
            "'CURRENT_TIMESTAMP', \"updated_at\" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "
            "\"deleted_at\" varchar, \"version\" bigint NOT NULL DEFAULT 1, FOREIGN KEY "
            "(\"device_id\") REFERENCES \"device_config\" (\"device_id\") )");

  // The second argument of string_col becomes the length, as in varchar(50), and without it the
  // type is plain varchar. CurrentTimestamp{} renders as the bare keyword, which SQLite evaluates
  // on insert, unlike the quoted default in the table above.
  const TableStatement status{
      .name = "sync_status",
      .columns = {string_col("entity_type", 50).not_null().primary_key(), string_col("last_synced_at"),
                  string_col("last_cursor"), timestamp_col("updated_at").not_null().default_value(CurrentTimestamp{})},
  };
  EXPECT_EQ(render(status),
            "CREATE TABLE IF NOT EXISTS \"sync_status\" ( \"entity_type\" varchar(50) NOT NULL "
            "PRIMARY KEY, \"last_synced_at\" varchar, \"last_cursor\" varchar, \"updated_at\" "
            "timestamp_text NOT NULL DEFAULT CURRENT_TIMESTAMP )");

  auto link = link_table("user_to_role", "user_id", "users", "role_id", "roles");
  // Turning the flag off drops IF NOT EXISTS from the text.
  link.if_not_exists = false;
  // A named key is written with a CONSTRAINT prefix. Keys come after the columns and before the
  // foreign keys, whatever their names.
  link.keys.front().name = "pk_user_role";
  EXPECT_EQ(render(link),
            "CREATE TABLE \"user_to_role\" ( \"user_id\" varchar NOT NULL, \"role_id\" varchar NOT "
            "NULL, CONSTRAINT \"pk_user_role\" PRIMARY KEY (\"user_id\", \"role_id\"), FOREIGN KEY "
            "(\"user_id\") REFERENCES \"users\" (\"id\") ON DELETE SET NULL ON UPDATE CASCADE, "
            "FOREIGN KEY (\"role_id\") REFERENCES \"roles\" (\"id\") ON DELETE SET NULL ON UPDATE "
            "CASCADE )");
}

TEST(SchemaBuilder, RendersColumnsKindsAndClauseOrder) {
  struct Case {
    ColumnDef column;
    const char* expected;
  };
  // Clauses mostly follow the order of the calls: unique().not_null() gives UNIQUE NOT NULL. The
  // primary key is the exception and moves to the end, so
  // primary_key().not_null().default_value("singleton") gives NOT NULL DEFAULT 'singleton' PRIMARY
  // KEY. With auto_increment a big integer is written as integer, because SQLite accepts
  // AUTOINCREMENT only on an INTEGER PRIMARY KEY. Quotes inside a value or a name are doubled:
  // it's becomes 'it''s'. A column with no null modifier gets no null clause, while null() writes
  // NULL.
  const Case cases[] = {
      {big_integer_col("id").not_null().primary_key().auto_increment(),
       "\"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT"},
      {big_integer_col("version").not_null().default_value(std::int64_t{1}), "\"version\" bigint NOT NULL DEFAULT 1"},
      {string_col("id").primary_key().not_null().default_value("singleton"),
       "\"id\" varchar NOT NULL DEFAULT 'singleton' PRIMARY KEY"},
      {integer_col("address").unique().not_null(), "\"address\" integer UNIQUE NOT NULL"},
      {string_col("deleted_at"), "\"deleted_at\" varchar"},
      {string_col("action", 10).not_null().default_value("upsert"), "\"action\" varchar(10) NOT NULL DEFAULT 'upsert'"},
      {tiny_unsigned_col("address").default_value(std::int64_t{1}), "\"address\" tinyint DEFAULT 1"},
      {integer_col("server_port").default_value(NullDefault{}), "\"server_port\" integer DEFAULT NULL"},
      {decimal_col("balance").not_null(), "\"balance\" real NOT NULL"},
      {double_col("energy_kwh").null(), "\"energy_kwh\" double NULL"},
      {boolean_col("synced").not_null().default_value(false), "\"synced\" boolean NOT NULL DEFAULT FALSE"},
      {boolean_col("on").default_value(true), "\"on\" boolean DEFAULT TRUE"},
      {timestamp_col("d_begin").not_null(), "\"d_begin\" timestamp_text NOT NULL"},
      {text_col("note").default_value("it's"), "\"note\" text DEFAULT 'it''s'"},
      {string_col("odd\"name"), "\"odd\"\"name\" varchar"},
      {integer_col("n").check("n > 0"), "\"n\" integer CHECK (n > 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.column.render(), c.expected);
}

TEST(SchemaBuilder, RendersIndexAlterAndDrop) {
  // With both flags left at their defaults, neither UNIQUE nor IF NOT EXISTS is written.
  EXPECT_EQ(render(IndexStatement{.name = "idx_cameras_updated_at", .table = "cameras", .columns = {"updated_at"}}),
            "CREATE INDEX \"idx_cameras_updated_at\" ON \"cameras\" (\"updated_at\")");
  // Index columns keep the order given, which matters because SQLite searches an index from its
  // leftmost column.
  EXPECT_EQ(render(IndexStatement{.name = "idx_orders_type_date",
                                  .table = "orders",
                                  .columns = {"order_type", "d_created"},
                                  .if_not_exists = true}),
            "CREATE INDEX IF NOT EXISTS \"idx_orders_type_date\" ON \"orders\" (\"order_type\", "
            "\"d_created\")");
  EXPECT_EQ(render(IndexStatement{.name = "u", .table = "t", .columns = {"a"}, .unique = true}),
            "CREATE UNIQUE INDEX \"u\" ON \"t\" (\"a\")");
  // A string default is quoted even when it looks like a number, so "0" becomes '0'. The default
  // is also what allows this change: SQLite refuses to add a NOT NULL column without a non-null
  // default.
  EXPECT_EQ(render(AlterStatement{.table = "contracts",
                                  .change = AddColumn{string_col("limit_spent").not_null().default_value("0")}}),
            "ALTER TABLE \"contracts\" ADD COLUMN \"limit_spent\" varchar NOT NULL DEFAULT '0'");
  // A boolean default is written as the bare word FALSE, not as a quoted string.
  EXPECT_EQ(
      render(AlterStatement{.table = "discounts",
                            .change = AddColumn{boolean_col("only_above_bound").not_null().default_value(false)}}),
      "ALTER TABLE \"discounts\" ADD COLUMN \"only_above_bound\" boolean NOT NULL DEFAULT FALSE");
  // The type held in change selects the clause: AddColumn, DropColumn or RenameColumn, with one
  // change for each statement.
  EXPECT_EQ(render(AlterStatement{.table = "device_config", .change = DropColumn{"logo_path"}}),
            "ALTER TABLE \"device_config\" DROP COLUMN \"logo_path\"");
  EXPECT_EQ(render(AlterStatement{.table = "t", .change = RenameColumn{"a", "b"}}),
            "ALTER TABLE \"t\" RENAME COLUMN \"a\" TO \"b\"");
  // A plain drop fails in SQLite if the table doesn't exist; the if_exists form on the next line
  // turns that into no action.
  EXPECT_EQ(render(DropTableStatement{.name = "cameras"}), "DROP TABLE \"cameras\"");
  EXPECT_EQ(render(DropTableStatement{.name = "x", .if_exists = true}), "DROP TABLE IF EXISTS \"x\"");
  EXPECT_EQ(render(DropIndexStatement{.name = "idx_tanks_name"}), "DROP INDEX \"idx_tanks_name\"");
}

}  // namespace
}  // namespace dorvant::migration
