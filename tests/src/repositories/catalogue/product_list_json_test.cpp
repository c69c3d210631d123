#include "repositories/catalogue/product_list_json.hpp"

#include <gtest/gtest.h>

#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::repositories {
namespace {

const types::UtcTime kListJsonNow = *types::parse_rfc3339("2026-02-01T00:00:00Z");

class ProductListJson : public ::testing::Test, public testing::CatalogueStore {
 protected:
  // The list as the record writer writes the loaded records.
  std::string loaded_list_text(Liveness which) {
    auto loaded = on_connection([&](const database::Conn& c) -> types::Result<std::vector<ProductEntity>> {
      return load_products_with_relations(c, DORVANT_TRY(find_product_rows(c, which)), kListJsonNow);
    });
    EXPECT_TRUE(loaded) << types::fmt_app_error(loaded.error());
    return loaded ? types::write_json(*loaded) : std::string();
  }
  // The list as written straight, after `head`.
  std::string written_list_text(Liveness which, const std::string& head = "") {
    std::string out = head;
    auto written =
        on_connection([&](const database::Conn& c) { return write_product_list_json(c, which, kListJsonNow, out); });
    EXPECT_TRUE(written) << types::fmt_app_error(written.error());
    return out;
  }
  void expect_same_lists() {
    for (const auto which : {Liveness::LiveOnly, Liveness::Any}) {
      const auto loaded = loaded_list_text(which);
      ASSERT_FALSE(loaded.empty());
      EXPECT_EQ(written_list_text(which), loaded) << (which == Liveness::Any ? "every row" : "live rows");
    }
  }

  // Products whose relations vary with their number: shared and own taxes and discounts (some
  // missing or soft-deleted), groups with and without a mark and discounts, missing units and
  // groups, soft-deleted products, prices of every type and none.
  // The products, prices and links stay generated in SQL: many rows whose values follow their
  // row number, some deliberately odd (an unknown product type, image paths that are not JSON).
  void put_varied_catalogue(int products) {
    put_unit("u1");
    put_unit("u2", true);
    put_group("g1", false, "m1");
    put_group("g2", true);
    dorvant::testing::rows::mark("m1").stamped("t").insert(store());
    for (const char* tax : {"t1", "t2"}) put_tax(tax);
    put_tax("t3", true);
    put_discount("d1");
    put_discount("d2", true, 3);
    for (const char* discount : {"d1", "d2"})
      dorvant::testing::rows::discount_group_link(discount, "g1").insert(store());
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(products) +
         ") INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
         "device_id, created_at, updated_at, deleted_at, version, image_paths) SELECT printf('v-%05d', (i * 7919) % "
         "100000), 'Name \"' || i || '\"', 'V', CASE i % 4 WHEN 0 THEN 'Bogus' ELSE 'Product' END, 'u' || (i % 3), "
         "'bc-' || i, 'a-' || i, i % 5 || '.25', 'g' || (i % 3), 'dev', 't', 't', CASE WHEN i % 6 = 0 THEN 't' END, "
         "i, CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN '[\"x.png\"]' ELSE 'junk' END FROM n");
    exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) SELECT 'pr-s-' || id, id, '2026-01-01T00:00:00Z', rowid % 9 || '.5', 'Sale', 'dev', "
        "'t', 't', NULL, 1 FROM products WHERE rowid % 5 <> 0");
    exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) SELECT 'pr-i-' || id, id, '2027-01-01T00:00:00Z', 3, 'Income', 'dev', 't', 't', "
        "CASE WHEN rowid % 2 = 0 THEN 't' END, 1 FROM products WHERE rowid % 3 = 0");
    // Several prices of a type: an older one, one of the same start (the later row wins) and
    // outcome prices whose newest is soft-deleted.
    exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) SELECT 'pr-so-' || id, id, '2025-06-01T00:00:00Z', 7, 'Sale', 'dev', 't', 't', NULL, 1 "
        "FROM products WHERE rowid % 4 = 0 UNION ALL SELECT 'pr-st-' || id, id, '2026-01-01T00:00:00Z', 11.25, "
        "'Sale', 'dev', 't', 't', NULL, 2 FROM products WHERE rowid % 8 = 1 UNION ALL SELECT 'pr-o1-' || id, id, "
        "'2025-01-01T00:00:00Z', 4, 'Outcome', 'dev', 't', 't', NULL, 1 FROM products WHERE rowid % 2 = 1 UNION ALL "
        "SELECT 'pr-o2-' || id, id, '2025-12-01T00:00:00Z', 6, 'Outcome', 'dev', 't', 't', CASE WHEN rowid % 3 = 0 "
        "THEN 't' END, 1 FROM products WHERE rowid % 2 = 1");
    exec("INSERT INTO tax_to_product (tax_id, product_id) SELECT 't' || (rowid % 4 + 1), id FROM products");
    exec(
        "INSERT INTO tax_to_product (tax_id, product_id) SELECT 't2', id FROM products WHERE rowid % 7 = 0 "
        "AND rowid % 4 <> 1");
    exec("INSERT INTO discount_to_product (discount_id, product_id) SELECT 'd' || (rowid % 3 + 1), id FROM products");
  }
};

TEST_F(ProductListJson, EmptyTableWritesAnEmptyArrayAfterTheHead) {
  exec("DELETE FROM products");
  EXPECT_EQ(written_list_text(Liveness::Any, "head:"), "head:[]");
  EXPECT_EQ(loaded_list_text(Liveness::Any), "[]");
}

// The list is written a block of products at a time: a short one in one block, a long one in
// several, with the room for its text guessed from its first products and a group and unit that
// only its last block names.
TEST_F(ProductListJson, TextIsTheLoadedRecordsTextShortAndLong) {
  for (const int products : {40, 2600}) {
    SCOPED_TRACE(products);
    exec(
        "DELETE FROM tax_to_product; DELETE FROM discount_to_product; DELETE FROM discount_to_group; DELETE FROM "
        "prices; DELETE FROM products; DELETE FROM units; DELETE FROM groups; DELETE FROM marks; DELETE FROM taxes; "
        "DELETE FROM discounts");
    put_varied_catalogue(products);
    put_group("g-late");
    put_unit("u-late");
    exec("UPDATE products SET group_id = 'g-late', unit_id = 'u-late' WHERE rowid = (SELECT MAX(rowid) FROM products)");
    expect_same_lists();
  }
}

// A link row whose product key is not text names no product: it adds nothing, as for the
// loaded records, and the list is still written.
TEST_F(ProductListJson, ALinkKeyThatIsNotTextLinksNothing) {
  put_varied_catalogue(10);
  exec("INSERT INTO tax_to_product (tax_id, product_id) VALUES ('t1', X'00')");
  expect_same_lists();
}

}  // namespace
}  // namespace dorvant::repositories
