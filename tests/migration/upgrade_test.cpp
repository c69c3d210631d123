/*
 * Checks that a database stopped at an older position of the migration list, with rows in it, ends
 * up like a fresh one and keeps its data. The parameterised test migrates part of the way, inserts
 * rows in the shape of that time, lets run_pending finish and then compares the schema text, the
 * number of recorded migrations and the results of the fixture's queries. The last test starts
 * from a stored dump instead of migrating to the starting point. Both compare against the same
 * golden schema, so a migration that changes the final schema needs that file renewed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "migration/migrator.hpp"
#include "migration/test_db.hpp"

namespace dorvant::migration {
namespace {

using testing::golden_schema;
using testing::SeedPasswords;
using testing::TestDb;

struct Check {
  const char* query;
  const char* expected;  // the rows joined by ","
};

// `position` is the 1-based place of the first migration still to run when the rows go in. With
// 18, migrations 1 to 17 run first, the rows are inserted, and the upgrade starts at 18. The rows
// must therefore fit the schema as it stands after `position` - 1.
struct Fixture {
  std::size_t position;
  std::vector<const char*> rows;
  std::vector<Check> checks;
};

// Only the first column of each row is read, so the queries glue their values together with ||. In
// SQLite one NULL operand makes the whole || result NULL, which would show as "<null>"; columns
// that may be NULL are wrapped in IFNULL or COALESCE for that reason. A query without rows gives
// an empty string.
std::string joined(TestDb& t, const char* query) {
  std::string out;
  for (const auto& value : t.column(query)) out += (out.empty() ? "" : ",") + value;
  return out;
}

// Equipment, an order with its children and a contract, as an older
// version stored them before the dispenser and nozzle rebuilds.
const std::vector<const char*> kEarlyRows = {
    "INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES "
    "('port', 'Sanki', 'COM3', 9600, 'device-default-001')",
    "INSERT INTO dispensers (id, name, base_address, port_id, state, device_id) VALUES "
    "('disp', 'Pump 1', 1, 'port', 'Ready', 'device-default-001')",
    "INSERT INTO nozzles (id, dispenser_id, address, tank_id, device_id) VALUES "
    "('nz-b', 'disp', 7, 'tank', 'device-default-001'), ('nz-a', 'disp', 3, 'tank', 'device-default-001')",
    "INSERT INTO orders (id, order_type, d_created, summ, tax, device_id) VALUES "
    "('ord', 'SaleDispenser', '2026-01-01', 10.5, 0, 'device-default-001')",
    "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax) VALUES "
    "('item', 'ord', '00000000-0000-0000-0008-000000000001', 1, 10.5, 0, 10.5, 0)",
    "INSERT INTO fueling_order (id, title, d_created, order_item_id, nozzle_id, preset_volume, "
    "preset_amount, volume, amount, preset_type, fueling_type) VALUES "
    "('fuel', 'F', '2026-01-01', 'item', 'nz-a', 1, 10.5, 1, 10.5, 'Volume', 'Regular')",
    "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", ticket, data) "
    "VALUES ('pay', 'ord', 'Cash', 10.5, 0, '', '', '')",
    "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id) VALUES "
    "('con', 'cli', 'C', 'C-1', '2026-01-01', '2027-01-01', 'device-default-001')",
    "INSERT INTO contract_cars (id, contract_id, name, comment, device_id) VALUES "
    "('car', 'con', 'Truck', '', 'device-default-001')",
};

// The expected values show what the rebuilds do to old rows. Nozzle nz-b went in first with
// address 7 and nz-a second with address 3, yet nz-a ends as number 1 and nz-b as 2, so insertion
// order does not decide. Columns the old rows lacked get defaults, such as a volume limit of
// 999.99 and the status Draft. The row in fueling_order is queued under the name fueling_orders,
// while the order, the nozzles and the contract are not queued. The placeholder device id and the
// 00000000- product id are both replaced.
const std::vector<Check> kEarlyChecks = {
    {"SELECT id || ':' || address || ':' || nozzle_no FROM nozzles ORDER BY id", "nz-a:1:1,nz-b:2:2"},
    {"SELECT dispenser_type || ':' || max_single_volume || ':' || port_id FROM dispensers", "FuelLiquid:999.99:port"},
    {"SELECT nozzle_id || ':' || unit_price || ':' || typeof(amount) FROM fueling_order", "nz-a:0:real"},
    {"SELECT status || ':' || limit_spent || ':' || limit_reserved FROM contracts", "Draft:0:0"},
    {"SELECT entity_type || ':' || entity_id FROM _pending_row_push ORDER BY 1",
     "contract_cars:car,dispensers:disp,fueling_orders:fuel,order_items:item,payments:pay"},
    {"SELECT COUNT(*) FROM orders WHERE device_id = (SELECT device_id FROM device_config)", "1"},
    {"SELECT COUNT(*) FROM order_items WHERE product_id LIKE '00000000-%'", "0"},
};

// Each Fixture runs as a test of its own on its own database file.
class Upgrade : public ::testing::TestWithParam<Fixture> {};

TEST_P(Upgrade, EndsInTheFreshSchemaWithRowsCarriedOver) {
  // Lives through both migration steps, whichever of them creates the users.
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto& fixture = GetParam();
  // The fixture's position itself is left pending, hence the minus one.
  ASSERT_TRUE(t.migrate_to(fixture.position - 1));
  for (const char* sql : fixture.rows) t.exec(sql);
  // run_pending gets only the database, so it has to tell from the file what has already been
  // applied.
  auto done = run_pending(t.db());
  ASSERT_TRUE(done) << done.error();
  // The comparison is of the stored SQL text, so a column added in another place than in a fresh
  // database fails here even if the tables would behave alike.
  EXPECT_EQ(t.schema_text(), golden_schema());
  // One row for each migration in the list, counting those applied before the rows went in.
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM seaql_migrations"), static_cast<long long>(migration_list().size()));
  for (const auto& check : fixture.checks) EXPECT_EQ(joined(t, check.query), check.expected) << check.query;
}

// Position 36 proves that prices and shifts still join to their product and users after the seeded
// ids change. At 59 nozzle A has address 2 and number 1, B the reverse, and the addresses end up
// following the numbers: A:1, B:2. At 68 the order item with deleted_at set is not queued, while
// the live one is. At 87 a negative balance and empty article and bar code survive as they are.
// Test names come from the position, as in Before59, so two fixtures cannot share one.
INSTANTIATE_TEST_SUITE_P(
    Positions, Upgrade,
    ::testing::Values(
        Fixture{18, kEarlyRows, kEarlyChecks}, Fixture{29, kEarlyRows, kEarlyChecks},
        Fixture{36,
                {"INSERT INTO prices (id, product_id, start_time, value, price_type, device_id) VALUES "
                 "('price', '00000000-0000-0000-0008-000000000002', '2026-01-01', 12000, 'Sale', "
                 "'device-default-001')",
                 "INSERT INTO shifts (id, d_open, data_open, user_open_id, user_close_id, device_id) VALUES "
                 "('shift', '2026-01-01', '{}', '00000000-0000-0000-0001-000000000001', "
                 "'00000000-0000-0000-0001-000000000002', 'device-default-001')"},
                {{"SELECT p.name FROM prices x JOIN products p ON p.id = x.product_id", "Бензин АИ95"},
                 {"SELECT u.username FROM shifts s JOIN users u ON u.id = s.user_open_id", "admin"},
                 {"SELECT u.username FROM shifts s JOIN users u ON u.id = s.user_close_id", "operator"},
                 {"SELECT COUNT(*) FROM shifts WHERE device_id = (SELECT device_id FROM device_config)", "1"},
                 {"SELECT product_type || ':' || u.name FROM products p JOIN units u ON u.id = p.unit_id "
                  "WHERE bar_code = 'EV001'",
                  "Electricity:Киловатт-час"},
                 {"SELECT COUNT(*) FROM _seed_uuid_migration_v1", "28"}}},
        Fixture{59,
                {"INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES "
                 "('port', 'Sanki', 'COM3', 9600, 'd')",
                 "INSERT INTO dispensers (id, name, base_address, port_id, state, device_id) VALUES "
                 "('disp', 'Pump', 1, 'port', 'Ready', 'd')",
                 "INSERT INTO nozzles (id, dispenser_id, address, device_id, nozzle_no) VALUES "
                 "('A', 'disp', 2, 'd', 1), ('B', 'disp', 1, 'd', 2)"},
                {{"SELECT id || ':' || address FROM nozzles ORDER BY id", "A:1,B:2"},
                 {"SELECT max_single_volume FROM dispensers", "999.99"}}},
        Fixture{68,
                {"INSERT INTO dispensers (id, name, base_address, state, device_id) VALUES "
                 "('disp', 'Pump', 1, 'Ready', 'd')",
                 "INSERT INTO orders (id, order_type, d_created, summ, tax, device_id) VALUES "
                 "('ord', 'Income', '2026-01-01', 1, 0, 'd')",
                 "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, "
                 "deleted_at) VALUES ('live', 'ord', 'p', 1, 1, 0, 1, 0, NULL), "
                 "('gone', 'ord', 'p', 1, 1, 0, 1, 0, 'x')"},
                {{"SELECT entity_type || ':' || entity_id FROM _pending_row_push ORDER BY 1",
                  "dispensers:disp,order_items:live"},
                 {"SELECT max_single_volume FROM dispensers", "999.99"},
                 {"SELECT COALESCE(d_received, 'null') || ':' || COALESCE(base_price, 'null') FROM orders "
                  "JOIN order_items ON order_items.order_id = orders.id AND order_items.id = 'live'",
                  "null:null"},
                 {"SELECT income_backdate_max_days FROM device_config", "7"}}},
        Fixture{87,
                {"INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, "
                 "group_id, device_id, deleted_at, merged_into_id) VALUES ('p-blank', 'Blank', 'B', 'Product', "
                 "'u', '', '', -3, 'g', 'd', NULL, NULL), ('p-set', 'Set', 'S', 'Product', 'u', 'B-9', 'A-9', 1.5, "
                 "'g', 'd', 'x', 'p-blank')"},
                {{"SELECT id || ':' || article || ':' || bar_code || ':' || balance || ':' || IFNULL(merged_into_id, "
                  "'-') FROM products WHERE id LIKE 'p-%' ORDER BY id",
                  "p-blank:::-3.0:-,p-set:A-9:B-9:1.5:p-blank"},
                 {"SELECT COUNT(*) FROM products WHERE bar_code = 'EV001'", "1"}}}),
    [](const ::testing::TestParamInfo<Fixture>& info) { return "Before" + std::to_string(info.param.position); });

// A database file the previous version wrote (its dump in tests/migration/data): signed contracts
// that kept no price, one poured 5 l of its 20 l quota at 8 000 after 160 000 was paid (a third
// payment of 50 000 was deleted), one whose price is no decimal, one priced at signing and a draft.
// After the upgrade each signed contract without a price holds what was paid for it, raised in
// version and queued for the central server; the others are as they were.
TEST(UpgradeFromFile, SignedContractsWithoutAPriceHoldWhatWasPaid) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "signed_contracts_before_price.sql");
  std::stringstream dump;
  dump << in.rdbuf();
  // Stops here with a clear message, since an unreadable file would otherwise show up only as a
  // missing table in the next query.
  ASSERT_FALSE(dump.str().empty()) << "the earlier version's database dump is missing";
  // The dump brings its own tables and migration records, so no migrate_to comes before it.
  t.exec(dump.str());
  // The names begin with date and sequence number in fixed width, so the greatest text is the
  // latest migration.
  ASSERT_EQ(t.text("SELECT version FROM seaql_migrations ORDER BY version DESC LIMIT 1"),
            "m20261229_000004_integration_outbox_document_index")
      << "the file is of the version before the signing amounts";
  auto done = run_pending(t.db());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(t.schema_text(), golden_schema());
  // k-poured gets 160000 and not 210000 because the deleted payment of 50000 does not count. The
  // price of k-unreadable, which is no decimal, is replaced by what was paid in the same way. The
  // draft keeps its null price and version 1.
  EXPECT_EQ(joined(t,
                   "SELECT id || ':' || status || ':' || IFNULL(contract_price, 'null') || ':' || version FROM "
                   "contracts ORDER BY id"),
            "k-draft:Draft:null:1,k-poured:Active:160000:5,k-priced:Active:2250000:3,k-unreadable:Active:500000:3");
  // Exactly the two contracts whose price was filled in are queued; k-priced and k-draft would
  // appear here if the migration touched rows it need not.
  EXPECT_EQ(joined(t, "SELECT entity_id FROM _pending_row_push WHERE entity_type = 'contracts' ORDER BY 1"),
            "k-poured,k-unreadable");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM contract_signing_amounts"), 0) << "what they needed is not known here";
  // 20 l less the 5 l poured leaves 15, and filling in the price must not reset that.
  EXPECT_EQ(t.text("SELECT count FROM contract_products WHERE id = 'q-poured'"), "15.0") << "the quota is untouched";
}

}  // namespace
}  // namespace dorvant::migration
