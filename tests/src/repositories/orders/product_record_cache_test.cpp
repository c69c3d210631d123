#include "repositories/orders/product_record_cache.hpp"

#include <gtest/gtest.h>

#include <map>

#include <SQLiteCpp/Database.h>

#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::ProductEntity;

// A till's catalogue: product p1 with unit, group, a sale price, a tax and a discount of its own
// and one of its group; p2 plain. Every load goes through the order paths' loader.
struct CachedCatalogueTill {
  CachedCatalogueTill() {
    testing::rows::unit("u1").insert(db.store());
    testing::rows::group("g1").insert(db.store());
    db.put_product("p1", "Oil", "Product", "50000", "12");
    db.put_product("p2", "Water", "Product", "3000");
    testing::rows::discount("d-own").insert(db.store());
    testing::rows::discount_link("d-own", "p1").insert(db.store());
    testing::rows::discount("d-group").insert(db.store());
    testing::rows::discount_group_link("d-group", "g1").insert(db.store());
  }

  // The products as the order paths load them, inside a transaction (where records are kept).
  ProductsById load(const std::vector<std::string>& ids, const types::UtcTime& now = testing::store_now()) {
    auto loaded = db.store().in_transaction([&](SQLite::Database& tx) -> types::Result<ProductsById> {
      return load_products_by_ids(database::Conn(tx), ids, now);
    });
    EXPECT_TRUE(loaded) << loaded.error().text();
    return loaded ? *loaded : ProductsById{};
  }
  std::string loaded_json(const std::string& id, const types::UtcTime& now = testing::store_now()) {
    auto products = load({id}, now);
    return products.contains(id) ? types::write_json(products.at(id)) : std::string("absent");
  }
  // The record read whole from the tables now, by the catalogue's own reader (no cache).
  std::string stored(const std::string& id, const types::UtcTime& now = testing::store_now()) {
    auto lease = db.store().acquire();
    EXPECT_TRUE(lease);
    if (!lease) return {};
    const database::Conn conn(lease->db());
    auto row = find_product_row(conn, id, Liveness::Any);
    EXPECT_TRUE(row && *row);
    if (!row || !*row) return {};
    auto product = load_product_with_relations(conn, **row, now);
    EXPECT_TRUE(product) << product.error().text();
    return product ? types::write_json(*product) : std::string();
  }
  // Another writer: a connection of its own on the file, outside the pool.
  void write_elsewhere(const std::string& sql) const {
    SQLite::Database other(db.file().string(), SQLite::OPEN_READWRITE);
    other.exec(sql);
  }

  testing::OrderStation db;
};

class ProductRecords : public ::testing::Test, protected CachedCatalogueTill {};

TEST_F(ProductRecords, EveryChangeToWhatARecordIsMadeOfIsSeenAtTheNextLoad) {
  struct Case {
    const char* what;
    const char* sql;
  };
  const Case cases[] = {
      {"renamed", "UPDATE products SET name = 'Motor oil' WHERE id = 'p1'"},
      {"deleted", "UPDATE products SET deleted_at = '2026-05-01T00:00:00+00:00' WHERE id = 'p1'"},
      {"moved to another unit",
       "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, version) SELECT 'u2', 'Litre', "
       "'l', device_id, created_at, updated_at, 1 FROM units WHERE id = 'u1'; "
       "UPDATE products SET unit_id = 'u2' WHERE id = 'p1'"},
      {"new sale price",
       "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, version) "
       "SELECT 'p1-new', 'p1', '2026-03-01T00:00:00+00:00', 61000, 'Sale', device_id, created_at, updated_at, 1 FROM "
       "prices WHERE id = 'p1-Sale'"},
      {"price row deleted", "DELETE FROM prices WHERE id = 'p1-Sale'"},
      {"price row soft-deleted", "UPDATE prices SET deleted_at = '2026-05-01T00:00:00+00:00' WHERE id = 'p1-Sale'"},
      {"tax rate changed", "UPDATE taxes SET rate = 15 WHERE id = 'tax-p1'"},
      {"tax unlinked", "DELETE FROM tax_to_product WHERE product_id = 'p1'"},
      {"own discount changed", "UPDATE discounts SET value = 9 WHERE id = 'd-own'"},
      {"own discount unlinked", "DELETE FROM discount_to_product WHERE product_id = 'p1'"},
      {"group renamed", "UPDATE groups SET name = 'Lubricants' WHERE id = 'g1'"},
      {"group discount unlinked", "DELETE FROM discount_to_group WHERE group_id = 'g1'"},
      {"unit renamed", "UPDATE units SET name = 'Piece' WHERE id = 'u1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CachedCatalogueTill till;  // each change on a catalogue of its own
    const auto before = till.loaded_json("p1");
    ASSERT_EQ(before, till.stored("p1"));
    till.write_elsewhere(c.sql);
    ASSERT_NE(till.stored("p1"), before) << "the case changes nothing";
    EXPECT_EQ(till.loaded_json("p1"), till.stored("p1"));
  }
}

TEST_F(ProductRecords, TheBalanceAndTheCurrentPriceAreFreshOnEveryLoad) {
  EXPECT_EQ(types::write_json(load({"p1", "p2"}).at("p1")), stored("p1"));
  // A sale moves the balance only (no new catalogue number): the kept record still answers,
  // with the balance as stored now.
  write_elsewhere("UPDATE products SET balance = -7 WHERE id = 'p1'");
  auto again = load({"p1", "p2"});
  EXPECT_EQ(again.at("p1").balance.to_string(), "-7");
  EXPECT_EQ(types::write_json(again.at("p1")), stored("p1"));
  EXPECT_EQ(types::write_json(again.at("p2")), stored("p2"));

  // A price that starts later is current only from then on, whatever the kept record was read at.
  write_elsewhere(
      "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, version) "
      "SELECT 'p1-later', 'p1', '2026-09-01T00:00:00+00:00', 70000, 'Sale', device_id, created_at, updated_at, 1 "
      "FROM prices WHERE id = 'p1-Sale'");
  const auto june = testing::store_now();
  const auto october = june + std::chrono::hours(24 * 130);
  EXPECT_EQ(load({"p1"}, june).at("p1").sale_price.to_string(), "50000");
  EXPECT_EQ(load({"p1"}, october).at("p1").sale_price.to_string(), "70000");
  EXPECT_EQ(load({"p1"}, june).at("p1").sale_price.to_string(), "50000");
  EXPECT_EQ(loaded_json("p1", october), stored("p1", october));
}

TEST_F(ProductRecords, AChangeRolledBackLeavesNoRecordOfItBehind) {
  load({"p1"});
  // A transaction renames the product, loads it (under its own, uncommitted number) and rolls
  // back: the next load must not answer with the name that never was.
  auto undone = db.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
    tx.exec("UPDATE products SET name = 'Never' WHERE id = 'p1'");
    auto inside = DORVANT_TRY(load_products_by_ids(database::Conn(tx), {"p1"}, testing::store_now()));
    EXPECT_EQ(inside.at("p1").name, "Never");
    return std::unexpected(types::AppError::Database("rolled back"));
  });
  ASSERT_FALSE(undone);
  EXPECT_EQ(load({"p1"}).at("p1").name, "Oil");
  EXPECT_EQ(loaded_json("p1"), stored("p1"));
}

TEST_F(ProductRecords, UnknownIdsAreAbsentAndAStoreWithoutTheStampsRowStillLoads) {
  const auto some = load({"p1", "nope"});
  EXPECT_EQ(some.size(), 1U);
  EXPECT_TRUE(some.contains("p1"));
  EXPECT_TRUE(load({"nope"}).empty());

  // A wipe of every table's rows takes the stamp's row too: the loader is asked every time, and
  // the next change to the catalogue brings the row back.
  db.exec("DELETE FROM catalogue_stamp");
  EXPECT_EQ(loaded_json("p1"), stored("p1"));
  write_elsewhere("UPDATE products SET name = 'Renamed' WHERE id = 'p1'");
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM catalogue_stamp"), 1);
  EXPECT_EQ(load({"p1"}).at("p1").name, "Renamed");
  write_elsewhere("UPDATE products SET name = 'Again' WHERE id = 'p1'");
  EXPECT_EQ(load({"p1"}).at("p1").name, "Again");
}

// A few ids are read one lookup each, more as one list: either way every known id once, with its
// balance as stored, whatever the order, repeats or unknown ids of the list.
TEST_F(ProductRecords, EveryKnownIdIsReadOnceWithItsStoredBalanceHoweverLongTheList) {
  std::vector<std::string> catalogue = {"p1", "p2"};
  for (int i = 3; i <= 12; ++i) {
    const auto id = "p" + std::to_string(i);
    db.put_product(id, "Item " + std::to_string(i), "Product", "1000");
    catalogue.push_back(id);
  }
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    write_elsewhere("UPDATE products SET balance = " + std::to_string(10 * i + 1) + ".5 WHERE id = '" + catalogue[i] +
                    "'");
  struct Case {
    const char* what;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"one", {"p7"}},
      {"two, unsorted", {"p9", "p2"}},
      {"a repeat and an unknown id", {"p3", "nope", "p3"}},
      {"eight", {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}},
      {"nine", {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}},
      {"all, with repeats and an unknown id",
       [&] {
         auto all = catalogue;
         all.insert(all.end(), {"p12", "nope", "p1"});
         return all;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> expected;
    for (const auto& id : c.ids) {
      if (id == "nope") continue;
      expected[id] = db.text("SELECT CAST(balance AS TEXT) FROM products WHERE id = '" + id + "'");
    }
    std::map<std::string, std::string> loaded;
    for (const auto& [id, product] : load(c.ids)) loaded[id] = product.balance.to_string();
    EXPECT_EQ(loaded, expected);
    auto lease = db.store().acquire();
    ASSERT_TRUE(lease);
    auto balances = read_product_balances(database::Conn(lease->db()), c.ids);
    ASSERT_TRUE(balances) << balances.error().text();
    std::map<std::string, std::string> read;
    for (const auto& [id, balance] : *balances) read[id] = balance.to_string();
    EXPECT_EQ(read, expected);
  }
}

// The stamp's triggers on products must name every column but the balance: a column added later
// and left out would change records without a new number.
TEST_F(ProductRecords, TheProductsTriggerCoversEveryColumnButTheBalance) {
  const auto sql = db.text(
      "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'catalogue_stamp_after_update_on_products'");
  std::vector<std::string> columns;
  {
    auto lease = db.store().acquire();
    SQLite::Statement st(lease->db(), "SELECT name FROM pragma_table_info('products')");
    while (st.executeStep()) columns.push_back(st.getColumn(0).getString());
  }
  ASSERT_FALSE(columns.empty());
  for (const auto& column : columns) {
    const bool named = sql.find("\"" + column + "\"") != std::string::npos;
    EXPECT_EQ(named, column != "balance") << column;
  }
  for (const char* table : {"products", "prices", "tax_to_product", "taxes", "discount_to_product", "discounts",
                            "groups", "discount_to_group", "units"}) {
    EXPECT_EQ(db.number(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = '") +
                        table + "' AND name LIKE 'catalogue_stamp_%'"),
              3)
        << table;
  }
}

}  // namespace
}  // namespace dorvant::repositories
