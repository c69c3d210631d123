// Reading row records from result rows: the accepted storage classes, the conversions and the
// exact error texts, as a table of cases over real tables' readers.

#include <functional>

#include "entity/device_config.hpp"
#include "entity/fueling_order.hpp"
#include "entity/integration_outbox.hpp"
#include "entity/orders.hpp"
#include "entity/shifts.hpp"
#include "entity/tanks.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "entity_fixture.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::entity {
namespace {

using testing::MigratedDatabase;
using testing::read_probe;
using testing::TempDatabase;

// A read that succeeds yields a marker text, so a case that should fail but does not shows up as a
// plain mismatch, and error() is not touched on a success.
std::string err(const auto& result) { return result ? "(read)" : result.error().text; }

struct FailureCase {
  const char* what;
  // Each case reads a different entity, so the typed result is turned into text inside the
  // function and all cases fit one signature.
  std::function<std::string(database::Conn)> read;
  std::string expected;
};

TEST(RowDecoding, FailuresCarryTheExactTexts) {
  TempDatabase t;
  // The probe takes SQL expressions by column, then the columns to leave out, then a name prefix.
  // The expression decides the storage class: 5 is an INTEGER, '12.5' is TEXT, 2.5 is a REAL.
  const std::vector<FailureCase> cases = {
      {"null into a required text",
       [](auto c) {
         return err(read_probe<shifts::Entity>(c, {{"data_open", "NULL"}}));
       },
       "Type Error: A null value was encountered while decoding \"data_open\""},
      {"null into a required decimal, with a prefix",
       [](auto c) {
         // The message names the column as it stands in the result row, prefix included.
         return err(read_probe<orders::Entity>(c, {{"summ", "NULL"}}, {}, "A_"));
       },
       "Type Error: A null value was encountered while decoding \"A_summ\""},
      {"the first failing column in declared order is named",
       [](auto c) {
         // The overrides list tax before summ, yet summ is reported: the entity's declared order
         // decides, not the order given here.
         return err(read_probe<orders::Entity>(c, {{"tax", "NULL"}, {"summ", "NULL"}}));
       },
       "Type Error: A null value was encountered while decoding \"summ\""},
      {"missing required column", [](auto c) { return err(read_probe<orders::Entity>(c, {}, {"d_created"})); },
       "Query Error: no column found for name: d_created"},
      {"missing required column under a prefix",
       [](auto c) { return err(read_probe<orders::Entity>(c, {}, {"id"}, "B_")); },
       "Query Error: no column found for name: B_id"},
      {"text column holding an INTEGER",
       [](auto c) {
         // The stored class is checked and not coerced, so the number 5 is not read as the text
         // \"5\".
         return err(read_probe<orders::Entity>(c, {{"order_type", "5"}}));
       },
       "Query Error: error occurred while decoding column \"order_type\": mismatched types; "
       "field type TEXT is not compatible with SQL type INTEGER"},
      {"optional text column holding a REAL",
       [](auto c) {
         // Being optional excuses a null or a missing column, not a value of the wrong class.
         return err(read_probe<orders::Entity>(c, {{"comment", "2.5"}}));
       },
       "Query Error: error occurred while decoding column \"comment\": mismatched types; "
       "field type TEXT is not compatible with SQL type REAL"},
      {"decimal column holding TEXT",
       [](auto c) {
         return err(read_probe<orders::Entity>(c, {{"summ", "'12.5'"}}));
       },
       "Query Error: error occurred while decoding column \"summ\": mismatched types; "
       "field type REAL is not compatible with SQL type TEXT"},
      {"decimal column holding an INTEGER",
       [](auto c) {
         // Even a whole number is refused: the decimal reader wants REAL, so 3 fails where 3.0 has
         // the right class.
         return err(read_probe<orders::Entity>(c, {{"tax", "3"}}));
       },
       "Query Error: error occurred while decoding column \"tax\": mismatched types; "
       "field type REAL is not compatible with SQL type INTEGER"},
      {"64-bit integer holding a REAL",
       [](auto c) {
         // The mirror case: 1.0 has an exact integer value, but its class is REAL.
         return err(read_probe<orders::Entity>(c, {{"version", "1.0"}}));
       },
       "Query Error: error occurred while decoding column \"version\": mismatched types; "
       "field type INTEGER is not compatible with SQL type REAL"},
      {"boolean holding TEXT",
       [](auto c) {
         return err(read_probe<taxes::Entity>(c, {{"is_inclusive", "'yes'"}}));
       },
       "Query Error: error occurred while decoding column \"is_inclusive\": mismatched types; "
       "field type BOOLEAN is not compatible with SQL type TEXT"},
      {"date-time holding a BLOB",
       [](auto c) {
         // Date-times accept TEXT, INTEGER and REAL, as a later test shows, which leaves BLOB as
         // the class to refuse.
         return err(read_probe<orders::Entity>(c, {{"d_created", "x'00'"}}));
       },
       "Query Error: error occurred while decoding column \"d_created\": mismatched types; "
       "field type DATETIME is not compatible with SQL type BLOB"},
      {"32-bit integer above its range",
       [](auto c) {
         // One above 2147483647, the largest 32-bit value. The class is right, so the failure
         // comes from the range check and has no mismatched-types part.
         return err(read_probe<device_config::Entity>(c, {{"income_backdate_max_days", "2147483648"}}));
       },
       "Query Error: error occurred while decoding column \"income_backdate_max_days\": "
       "number too large to fit in target type"},
      {"optional 32-bit integer below its range",
       [](auto c) {
         // One below the smallest 32-bit value, -2147483648; the message tells too small from too
         // large.
         return err(read_probe<fueling_order::Entity>(c, {{"csms_transaction_id", "-2147483649"}}));
       },
       "Query Error: error occurred while decoding column \"csms_transaction_id\": "
       "number too small to fit in target type"},
      {"32-bit key above its range",
       [](auto c) {
         return err(read_probe<integration_outbox::Entity>(c, {{"id", "2147483648"}}));
       },
       "Query Error: error occurred while decoding column \"id\": number too large to fit in target type"},
      {"tank gauge address above 255",
       [](auto c) {
         return err(read_probe<tanks::Entity>(c, {{"address", "256"}}));
       },
       "Query Error: error occurred while decoding column \"address\": number too large to fit in target type"},
      {"tank gauge address below 0",
       [](auto c) {
         // The field is an unsigned byte, so -1 must be refused and not wrap around to 255.
         return err(read_probe<tanks::Entity>(c, {{"address", "-1"}}));
       },
       "Query Error: error occurred while decoding column \"address\": number too small to fit in target type"},
      {"date-time text that is no date-time",
       [](auto c) {
         // The class is accepted and the parsing fails, so the offending text is repeated in the
         // message.
         return err(read_probe<shifts::Entity>(c, {{"d_open", "'yesterday'"}}));
       },
       "Query Error: error occurred while decoding column \"d_open\": invalid datetime: yesterday"},
      {"text that is not UTF-8",
       [](auto c) {
         // The cast keeps the byte and only changes the class to TEXT. A byte of ff cannot occur
         // in UTF-8, so the value passes the class check and fails on its content.
         return err(read_probe<shifts::Entity>(c, {{"data_open", "CAST(x'ff' AS TEXT)"}}));
       },
       "Query Error: error occurred while decoding column \"data_open\": invalid utf-8 sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(t.conn()), c.expected) << c.what;
}

TEST(RowDecoding, DecimalFromRealKeepsTheDigitsADoubleGuarantees) {
  TempDatabase t;
  // The results fit rounding to 16 significant digits with trailing zeros dropped. 0.1 + 0.2 is
  // 0.30000000000000004 as a double and becomes 0.3; 123456789.123456789 keeps seven decimals, the
  // last rounded up to 8.
  const std::vector<std::pair<std::string, std::string>> cases = {{"0.1", "0.1"},
                                                                  {"12.50", "12.5"},
                                                                  {"150.5", "150.5"},
                                                                  {"0.0", "0"},
                                                                  {"0.1 + 0.2", "0.3"},
                                                                  {"-7.25", "-7.25"},
                                                                  {"123456789.123456789", "123456789.1234568"}};
  for (const auto& [expr, text] : cases) {
    auto row = read_probe<orders::Entity>(t.conn(), {{"summ", expr}});
    ASSERT_TRUE(row) << expr << ": " << row.error().text;
    EXPECT_EQ(row->summ.to_string(), text) << expr;
  }
  // The literal is too large for a double and SQLite reads it as infinity. It is a REAL, so it
  // gets past the class check and must fail in the conversion.
  auto inf = read_probe<orders::Entity>(t.conn(), {{"summ", "9e999"}});
  ASSERT_FALSE(inf);
  EXPECT_EQ(inf.error().kind, database::DbErrorKind::Conversion);
}

TEST(RowDecoding, DateTimesFromTextIntegerAndReal) {
  TempDatabase t;
  // The storage class picks the meaning. Text without an offset is taken as UTC and text with one
  // is shifted to it, so 03:04:05+03:00 becomes 00:04:05. An INTEGER counts Unix seconds, while a
  // REAL is a Julian day: 2440587.5 is the Unix epoch, and 2440588.0 lies half a day later, at
  // noon.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'2024-01-02 03:04:05'", "2024-01-02T03:04:05+00:00"},
      {"'2024-01-02 03:04:05+03:00'", "2024-01-02T00:04:05+00:00"},
      {"'2024-05-01T10:20:30+05:00'", "2024-05-01T05:20:30+00:00"},
      {"'2024-05-01 10:20'", "2024-05-01T10:20:00+00:00"},
      {"'2024-05-01T10:20:30.250Z'", "2024-05-01T10:20:30.250+00:00"},
      {"0", "1970-01-01T00:00:00+00:00"},
      {"1714558830", "2024-05-01T10:20:30+00:00"},
      {"2440587.5", "1970-01-01T00:00:00+00:00"},
      {"2440588.0", "1970-01-01T12:00:00+00:00"},
  };
  for (const auto& [expr, text] : cases) {
    // The same expression goes into a required and an optional column, so both ways of reading
    // must agree.
    auto row = read_probe<orders::Entity>(t.conn(), {{"d_created", expr}, {"d_move", expr}});
    ASSERT_TRUE(row) << expr << ": " << row.error().text;
    EXPECT_EQ(types::format_row_time(row->d_created), text) << expr;
    ASSERT_TRUE(row->d_move);
    EXPECT_EQ(*row->d_move, row->d_created);
  }
}

TEST(RowDecoding, BooleansAndNarrowIntegers) {
  TempDatabase t;
  // Any nonzero integer reads as true, negative ones included; only the class is restricted, as
  // the failing text case shows.
  for (const auto& [expr, expected] :
       std::vector<std::pair<std::string, bool>>{{"0", false}, {"1", true}, {"2", true}, {"-5", true}}) {
    auto row = read_probe<device_config::Entity>(t.conn(), {{"is_registered", expr}});
    ASSERT_TRUE(row) << row.error().text;
    EXPECT_EQ(row->is_registered, expected) << expr;
  }
  // The largest value that still fits, the counterpart of the failing 2147483648 above.
  auto edge = read_probe<device_config::Entity>(t.conn(), {{"income_backdate_max_days", "2147483647"}});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->income_backdate_max_days, 2147483647);
  // The top of the unsigned byte range; a signed byte in between would turn it into -1.
  auto tank = read_probe<tanks::Entity>(t.conn(), {{"address", "255"}});
  ASSERT_TRUE(tank) << tank.error().text;
  EXPECT_EQ(tank->address, std::optional<std::uint8_t>(255));
}

TEST(RowDecoding, MissingOrNullOptionalColumnsReadAsAbsent) {
  TempDatabase t;
  // Two columns are present but null, three are left out of the row altogether. Both must read as
  // absent for optional fields, whereas a required field gives a different error for each.
  auto row = read_probe<orders::Entity>(t.conn(), {{"comment", "NULL"}, {"d_move", "NULL"}},
                                        {"client_id", "d_received", "moved_by_user_id"});
  ASSERT_TRUE(row) << row.error().text;
  EXPECT_FALSE(row->comment);
  EXPECT_FALSE(row->d_move);
  EXPECT_FALSE(row->client_id);
  EXPECT_FALSE(row->d_received);
  EXPECT_FALSE(row->moved_by_user_id);
  // A column named in neither list gets a filler value from the probe, so the rest of the row
  // still reads normally.
  EXPECT_EQ(row->order_type, "x");

  // Text columns keep what is stored, date-time text included.
  auto stamps = read_probe<orders::Entity>(t.conn(), {{"created_at", "'2024-05-01 10:20:30'"}});
  ASSERT_TRUE(stamps);
  EXPECT_EQ(stamps->created_at, "2024-05-01 10:20:30");
}

// A statement kept in the cache is prepared again by SQLite at its first step after the schema
// changed on the connection; its column list may then differ from the one it was prepared with,
// so the reader must find its columns in the statement as it runs, not as it was taken.
class CachedReadAcrossSchemaChange : public ::testing::Test {
 protected:
  CachedReadAcrossSchemaChange() {
    // Emptied first, because the checks expect exactly one unit.
    t.db().exec("DELETE FROM units");
    t.db().exec(
        "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, version, last_synced_at) "
        "VALUES ('u1', 'kilogram', 'kg', 'dev', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 3, 'synced')");
  }
  // Every unit through one statement text, read as the repositories read it.
  database::DbResult<std::vector<units::Model>> read_units() {
    // The text must stay the same from call to call, or the cached statement would not be met
    // again. The star matters too: it lets the column list follow the table.
    const database::BuiltStatement all{"SELECT * FROM \"units\" ORDER BY \"id\"", {}};
    auto rows = DORVANT_TRY(database::run(conn(), all));
    // Built before the first step, so before SQLite may prepare the statement again. That is why
    // read is handed the running rows each time.
    const RowReader<units::Entity> reader(rows, "");
    std::vector<units::Model> out;
    while (DORVANT_TRY(rows.next())) out.push_back(DORVANT_TRY(reader.read(rows)));
    return out;
  }
  // Each call makes a new Conn, but the cache belongs to the fixture, so prepared statements live
  // on between reads.
  database::Conn conn() { return database::Conn(t.db(), &cache); }
  // Only last_synced_at differs between the stages of the tests; every other value checked must
  // survive each schema change.
  void expect_unit(const database::DbResult<std::vector<units::Model>>& got, const std::optional<std::string>& synced) {
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->size(), 1u);
    const auto& u = got->front();
    EXPECT_EQ(u.id, "u1");
    EXPECT_EQ(u.name, "kilogram");
    EXPECT_EQ(u.short_name, "kg");
    EXPECT_EQ(u.device_id, "dev");
    EXPECT_EQ(u.updated_at, "2024-01-02 00:00:00");
    EXPECT_EQ(u.version, 3);
    EXPECT_EQ(u.last_synced_at, synced);
  }
  // The table made anew with its columns in another order, as a migration's rebuild does.
  void rebuild_units_reordered() {
    // Needs the old table already renamed to units_old, for the copy below and to leave the name
    // units free. The id moves from first place to last, and version, an INTEGER, comes first.
    t.db().exec(
        "CREATE TABLE units_new (version INTEGER NOT NULL, last_synced_at TEXT, short_name TEXT NOT NULL, "
        "updated_at TEXT NOT NULL, name TEXT NOT NULL, deleted_at TEXT, created_at TEXT NOT NULL, "
        "device_id TEXT NOT NULL, id TEXT PRIMARY KEY)");
    // Columns are named on both sides, so values are matched by name and the new order cannot mix
    // them up.
    t.db().exec(
        "INSERT INTO units_new (version, last_synced_at, short_name, updated_at, name, deleted_at, created_at, "
        "device_id, id) SELECT version, last_synced_at, short_name, updated_at, name, deleted_at, created_at, "
        "device_id, id FROM units_old");
    t.db().exec("ALTER TABLE units_new RENAME TO units");
  }

  MigratedDatabase t;
  // Declared after the database so that it is destroyed first: its statements must be gone before
  // their connection closes.
  database::StatementCache cache;
};

TEST_F(CachedReadAcrossSchemaChange, ColumnsAddedOrMovedLandInTheirFields) {
  // An older file without the last column; a migration adds it back with a default.
  t.db().exec("ALTER TABLE units DROP COLUMN last_synced_at");
  // The star leaves the dropped column out of the row, and the optional field reads as absent.
  expect_unit(read_units(), std::nullopt);
  t.db().exec("ALTER TABLE units ADD COLUMN last_synced_at TEXT DEFAULT 'added'");
  // SQLite gives existing rows the default of an added column, so the old unit now shows it though
  // it was never updated.
  expect_unit(read_units(), "added");

  // The same text again after the table was rebuilt with every column elsewhere.
  t.db().exec("ALTER TABLE units RENAME TO units_old");
  rebuild_units_reordered();
  t.db().exec("DROP TABLE units_old");
  // Positions remembered from the earlier run would now look for the id where version stands.
  expect_unit(read_units(), "added");
  expect_unit(read_units(), "added");  // and once more, from the cache as it now stands
}

TEST_F(CachedReadAcrossSchemaChange, AStatementThatFailedIsReusedOnTheNewTable) {
  // Puts the statement into the cache through a successful read, so the failure below hits a used
  // statement.
  expect_unit(read_units(), "synced");
  t.db().exec("ALTER TABLE units RENAME TO units_old");
  auto gone = read_units();
  EXPECT_FALSE(gone) << "the table is gone: the cached statement must fail, not read the old one";
  // The same text must work again once a table named units exists, so the earlier failure may not
  // stick to the cached statement.
  rebuild_units_reordered();
  t.db().exec("DROP TABLE units_old");
  expect_unit(read_units(), "synced");
}

}  // namespace
}  // namespace dorvant::entity
