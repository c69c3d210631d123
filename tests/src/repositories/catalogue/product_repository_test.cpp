/*
 * Exercises the product repository against a real store: free functions that turn rows into
 * records are called on values built in memory, while loading, saving, paging, balance and report
 * functions run on rows put in through the fixture's helpers. Reads go through on_connection and
 * most writes through in_transaction, so a refused save can be checked for having left the store
 * as it was. ProductStore seeds the unit and group that the products lean on, and ProductSave adds
 * a change stamp and a save helper on top of it. Time is passed in as a fixed instant or a stamp,
 * which keeps prices, versions and dates repeatable.
 */
#include "support/decimal_text.hpp"
#include "repositories/catalogue/product_repository.hpp"

#include <gtest/gtest.h>

#include "repositories/catalogue/product_report_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::PriceType;
using types::Decimal;

// The parse result is dereferenced unchecked, so the text must be a valid RFC 3339 time.
types::UtcTime utc_at(std::string_view text) { return *types::parse_rfc3339(text); }
using dorvant::testing::dec;
namespace rows = dorvant::testing::rows;

// Prices are judged at this instant: January 2026 starts are in effect, a March start is still in
// the future, and a row starting on 1 February sits exactly on the boundary.
const types::UtcTime kNow = utc_at("2026-02-01T00:00:00Z");

// Builds a price that belongs to no product and has no id. A deleted one gets a deletion time
// before kNow, though what matters to the test is that deleted_at is set at all.
PriceEntity price(PriceType type, std::string_view start, std::string_view value, bool deleted = false) {
  PriceEntity p;
  p.price_type = type;
  p.start_time = utc_at(start);
  p.value = dec(value);
  if (deleted) p.deleted_at = "2026-01-20T00:00:00+00:00";
  return p;
}

// The price in effect is the one with the greatest start at or before now, among live rows of the
// asked type. Starts are compared rather than list positions; position decides only between equal
// starts, and no match gives zero.
TEST(CurrentPrice, LatestStartNotAfterNowLiveRowsOnly) {
  struct Case {
    std::string name;
    std::vector<PriceEntity> prices;
    PriceType type;
    // Held as text so that the comparison covers the printed form as well: a missing price must
    // print as "0".
    std::string expected;
  };
  const std::vector<Case> cases{
      {"no rows", {}, PriceType::Sale, "0"},
      {"1 March listed first, 1 January in effect on 1 February",
       {price(PriceType::Sale, "2026-03-01T00:00:00Z", "300"), price(PriceType::Sale, "2026-01-01T00:00:00Z", "100")},
       PriceType::Sale,
       "100"},
      {"only a future row", {price(PriceType::Sale, "2026-03-01T00:00:00Z", "300")}, PriceType::Sale, "0"},
      {"a row starting exactly now counts",
       {price(PriceType::Sale, "2026-01-01T00:00:00Z", "100"), price(PriceType::Sale, "2026-02-01T00:00:00Z", "200")},
       PriceType::Sale,
       "200"},
      {"a tie goes to the row standing later",
       {price(PriceType::Sale, "2026-01-05T00:00:00Z", "1"), price(PriceType::Sale, "2026-01-05T00:00:00Z", "2")},
       PriceType::Sale,
       "2"},
      {"a soft-deleted newer row never counts",
       {price(PriceType::Sale, "2026-01-20T00:00:00Z", "999", true),
        price(PriceType::Sale, "2026-01-01T00:00:00Z", "100")},
       PriceType::Sale,
       "100"},
      {"per type",
       {price(PriceType::Sale, "2026-01-01T00:00:00Z", "100"), price(PriceType::Income, "2026-01-02T00:00:00Z", "80"),
        price(PriceType::Outcome, "2026-01-03T00:00:00Z", "90")},
       PriceType::Income,
       "80"},
  };
  // The case name is added to the failure message because all cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(current_price(c.prices, c.type, kNow).to_string(), c.expected) << c.name;
}

// A bad stored value must not stop a product from loading. Type names match by exact case, so
// "electricity" falls back to FuelLiquid just as an empty text does.
TEST(ProductFromModel, TypeAndImagePathsFallBackQuietly) {
  struct Case {
    std::string product_type;
    std::optional<std::string> image_paths;
    records::ProductType type;
    std::vector<std::string> paths;
  };
  // Image paths are kept only when the whole text is a JSON array of strings. [1, 2] has the wrong
  // element type and ["a"] x has text after the array, so both give an empty list, while blanks
  // and a line break around a valid array do no harm.
  const std::vector<Case> cases{
      {"Electricity", std::nullopt, records::ProductType::Electricity, {}},
      {"electricity", "", records::ProductType::FuelLiquid, {}},
      {"", "null", records::ProductType::FuelLiquid, {}},
      {"Service", "[1, 2]", records::ProductType::Service, {}},
      {"Service", "[\"a\"] x", records::ProductType::Service, {}},
      {"Product",
       " [\"product_images/p/1.png\", \"b.jpg\"]\n",
       records::ProductType::Product,
       {"product_images/p/1.png", "b.jpg"}},
      {"Product", "[]", records::ProductType::Product, {}},
  };
  for (const auto& c : cases) {
    ProductRow row;
    row.id = "p";
    row.product_type = c.product_type;
    row.image_paths = c.image_paths;
    // Relations are left empty, since only the columns of the row itself are under test here.
    const auto p = product_from_model(row, {}, {}, {}, std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(p.product_type, c.type) << c.product_type;
    EXPECT_EQ(p.image_paths, c.paths) << c.image_paths.value_or("<null>");
  }
}

// Gives each test a live unit u1 and group g1, the ones tests name for ordinary products. A test
// that needs a missing or deleted relation names another id.
class ProductStore : public ::testing::Test, public testing::CatalogueStore {
 protected:
  void SetUp() override {
    put_unit("u1");
    put_group("g1");
  }
};

// One product with a full set of relations, mixing live, soft-deleted and missing ones, shows
// which of them reach the record and which count towards its prices.
TEST_F(ProductStore, LoadsOneProductWithItsRelations) {
  rows::mark("m1").device("d").stamped("t").insert(store());
  put_group("g2", false, "m1");
  put_discount("dg");
  rows::discount_group_link("dg", "g2").insert(store());
  put_product("p1", "u1", "g2");
  put_price("pr1", "p1", "2026-01-01T00:00:00Z", "100");
  put_price("pr2", "p1", "2026-03-01T00:00:00Z", "300");
  put_price("pr3", "p1", "2026-01-15T00:00:00Z", "50", "Income", true);
  put_tax("t1");
  put_tax("t2", true);
  link_tax("t1", "p1");
  link_tax("t2", "p1");
  // No tax has the id "gone", so this link must vanish from the result instead of failing the load
  // or adding an empty tax.
  link_tax("gone", "p1");
  put_discount("d1");
  link_discount("d1", "p1");
  link_discount("gone", "p1");

  auto p = on_connection([](const database::Conn& c) { return find_product_by_id(c, "p1", kNow); });
  ASSERT_TRUE(p) << types::fmt_app_error(p.error());
  EXPECT_EQ(p->unit->id, "u1");
  ASSERT_TRUE(p->group);
  EXPECT_EQ(p->group->mark->name, "Mark");
  ASSERT_EQ(p->group->discounts.size(), 1u);
  // The list holds the future price and the soft-deleted one too. They are left out only when the
  // price in effect is worked out: of 300 from March and 100 from January, the sale price on 1
  // February is 100.
  ASSERT_EQ(p->prices.size(), 3u);
  EXPECT_EQ(*p->prices[0].id, "pr2") << "newest start first";
  EXPECT_EQ(p->sale_price.to_string(), "100");
  EXPECT_EQ(p->income_price.to_string(), "0") << "the soft-deleted income price does not count";
  EXPECT_EQ(p->taxes.size(), 2u) << "a soft-deleted tax is listed, a missing one left out";
  ASSERT_EQ(p->discounts.size(), 1u);
  EXPECT_EQ(p->discounts[0].order_types, std::vector<records::OrderType>{records::OrderType::Sale});

  // A soft-deleted product gives the same error as an id that was never stored, so a caller cannot
  // tell the two apart.
  put_product("p2", "u-gone", "g-gone", "", true);
  auto missing = on_connection([](const database::Conn& c) { return find_product_by_id(c, "p2", kNow); });
  EXPECT_EQ(types::fmt_app_error(missing.error()), "db_data_not_found.product_not_found");
  EXPECT_EQ(types::fmt_app_error(
                on_connection([](const database::Conn& c) { return find_product_by_id(c, "nope", kNow); }).error()),
            "db_data_not_found.product_not_found");
}

// Soft deletion hides a product from this lookup but does not hide its unit or group: an old
// product must still show what it was measured in and filed under.
TEST_F(ProductStore, SoftDeletedGroupOrUnitStillLoadsByIdAsInALIst) {
  put_unit("u-old", true);
  put_group("g-old", true);
  put_product("p1", "u-old", "g-old");
  put_product("p2", "u-missing", "g-missing");
  // p1 points at soft-deleted rows and gets both relations; p2 points at ids without a row and
  // gets neither, yet still loads without an error.
  for (const auto& id : {"p1", "p2"}) {
    auto p = on_connection([&](const database::Conn& c) { return find_product_by_id(c, id, kNow); });
    ASSERT_TRUE(p) << id << ": " << types::fmt_app_error(p.error());
    EXPECT_EQ(p->unit.has_value(), std::string(id) == "p1") << id;
    EXPECT_EQ(p->group.has_value(), std::string(id) == "p1") << id;
  }
}

// SQLite's usual default allows 32766 bound values in a statement, so the relations of 33000
// products cannot be fetched with one list of ids. Lowering kProducts below that limit would make
// the test pass without touching the chunked path.
TEST_F(ProductStore, ListsLongerThanTheBoundValueLimitLoadInChunks) {
  constexpr int kProducts = 33000;
  // So many rows are generated in SQL.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kProducts) +
       ") INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
       "device_id, created_at, updated_at, version) SELECT 'bulk-' || i, 'B' || i, 'B', 'Product', 'u1', 'bc-' || i, "
       "'art-' || i, 0, 'g1', 'dev', 't', 't', 1 FROM n");
  exec(
      "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, version) "
      "SELECT 'price-' || id, id, '2026-01-01T00:00:00Z', 7, 'Sale', 'dev', 't', 't', 1 FROM products WHERE id LIKE "
      "'bulk-%'");
  // Only the last generated product carries the tax, so finding it there proves that the final,
  // partly filled chunk was loaded as well.
  put_tax("t1");
  link_tax("t1", "bulk-" + std::to_string(kProducts));
  auto all = on_connection([](const database::Conn& c) -> types::Result<std::vector<ProductEntity>> {
    return load_products_with_relations(c, DORVANT_TRY(find_product_rows(c, Liveness::LiveOnly)), kNow);
  });
  ASSERT_TRUE(all) << types::fmt_app_error(all.error());
  // A lower bound, because the store may hold products besides the generated ones; the loop skips
  // those by their id prefix and counts the rest exactly.
  ASSERT_GE(all->size(), static_cast<std::size_t>(kProducts));
  std::size_t priced = 0;
  for (const auto& p : *all) {
    if (!p.id->starts_with("bulk-")) continue;
    ++priced;
    EXPECT_EQ(p.sale_price.to_string(), "7");
    ASSERT_TRUE(p.group && p.unit);
  }
  EXPECT_EQ(priced, static_cast<std::size_t>(kProducts));
  // Relies on the rows coming back with the last generated product at the end.
  EXPECT_EQ(all->back().taxes.size(), 1u) << "the last chunk's relations are attached too";
}

// Relations are fetched by id but must be handed out by position: for the input b, a, b the result
// has three records in that order, not two, and the second b is as complete as the first.
TEST_F(ProductStore, BatchLoadKeepsTheCallersOrderAndRepeats) {
  put_product("a");
  put_product("b");
  auto rows = on_connection([](const database::Conn& c) -> types::Result<std::vector<ProductRow>> {
    // Liveness::Any takes the row whether deleted or not. The rows are dereferenced below, which
    // holds because both products were just put in.
    auto a = DORVANT_TRY(find_product_row(c, "a", Liveness::Any));
    auto b = DORVANT_TRY(find_product_row(c, "b", Liveness::Any));
    return std::vector<ProductRow>{*b, *a, *b};
  });
  auto loaded =
      on_connection([&](const database::Conn& c) { return load_products_with_relations(c, std::move(*rows), kNow); });
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 3u);
  EXPECT_EQ(*(*loaded)[0].id, "b");
  EXPECT_EQ(*(*loaded)[1].id, "a");
  EXPECT_EQ(*(*loaded)[2].id, "b");
  EXPECT_TRUE((*loaded)[2].unit) << "a repeated row gets its relations each time";
}

// The balance is rebuilt from order lines, not adjusted step by step. The sum has to be exact in
// decimals, and writing it must not look like an edit of the product.
TEST_F(ProductStore, BalanceIsTheExactSignedSumOfCountedLines) {
  put_product("p");
  put_product("q", "u1", "g1", "", false, 4);
  put_product("idle");
  struct Line {
    std::string order, type, d_move, count;
    bool order_deleted = false, line_deleted = false;
  };
  // Sales are taken off whether posted or not: s1 has no d_move and its 1.5 still counts. Receipts
  // count only once posted, which is why i2 with its 100 is left out.
  const std::vector<Line> lines{
      {"s1", "Sale", "NULL", "1.5"},
      {"s2", "SaleDispenser", "2026-01-02T00:00:00Z", "2.25"},
      {"i1", "Income", "2026-01-03T00:00:00Z", "10"},
      {"i2", "Income", "NULL", "100"},   // open receipt: not yet counted
      {"r1", "Returns", "NULL", "0.1"},  // returns add, posted or not
      {"r2", "Returns", "2026-01-04T00:00:00Z", "0.2"},
      {"w1", "WriteOff", "2026-01-05T00:00:00Z", "0.3"},
      {"x1", "Sale", "NULL", "50", true, false},  // deleted order
      {"x2", "Sale", "NULL", "60", false, true},  // deleted line
      {"z1", "SomethingElse", "NULL", "0"},
  };
  int n = 0;
  for (const auto& l : lines) {
    put_order(l.order, l.type, l.d_move, "NULL", l.order_deleted);
    put_line("l" + std::to_string(++n), l.order, "p", l.count, "1", l.line_deleted);
  }
  // A line whose order does not exist counts for nothing; were it added as a receipt, the balance
  // would be 1000 higher.
  put_line("orphan", "no-order", "p", "1000");
  // Order s1 now has lines of two products, so the sum must follow the product of the line: p
  // loses 1.5 and q loses 3.
  put_line("lq", "s1", "q", "3");

  // Naming a product limits the work to it, and the result is the number of rows updated. That is
  // why q still reads 0.0 afterwards although it has a line of 3 waiting to be counted.
  auto one = store().in_transaction([](SQLite::Database& tx) { return recalc_product_balance(tx, "p"); });
  ASSERT_TRUE(one) << types::fmt_app_error(one.error());
  EXPECT_EQ(*one, 1);
  // 10 - 1.5 - 2.25 + 0.1 + 0.2 - 0.3: a REAL sum would leave 6.250000000000001.
  EXPECT_EQ(text("SELECT CAST(balance AS TEXT) FROM products WHERE id = 'p'"), "6.25");
  EXPECT_EQ(text("SELECT balance FROM products WHERE id = 'q'"), "0.0") << "only the product asked for";

  // Without an id all products are recalculated, including those with no lines: idle gets 0.0 and
  // still counts as an updated row.
  auto all = store().in_transaction([](SQLite::Database& tx) { return recalc_product_balance(tx, std::nullopt); });
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, number("SELECT COUNT(*) FROM products"));
  EXPECT_EQ(text("SELECT CAST(balance AS TEXT) FROM products WHERE id = 'q'"), "-3.0");
  EXPECT_EQ(text("SELECT CAST(balance AS TEXT) FROM products WHERE id = 'idle'"), "0.0");
  // A recalculated balance is derived data: version 4 and updated_at stay as they were and nothing
  // enters the sync queue.
  EXPECT_EQ(number("SELECT version FROM products WHERE id = 'q'"), 4) << "the version stays";
  EXPECT_EQ(text("SELECT updated_at FROM products WHERE id = 'q'"), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'products'"), 0);
  // An unknown id is not an error, it simply updates no rows.
  EXPECT_EQ(*store().in_transaction([](SQLite::Database& tx) { return recalc_product_balance(tx, "no-such"); }), 0);
}

// Adds what a write needs to the seeded store: a stamp with the device and time, a ready product,
// and a save in its own transaction.
class ProductSave : public ProductStore {
 protected:
  // Not const, so a test can move the time on between two saves and tell created_at from
  // updated_at.
  sync::ChangeStamp stamp{"this-till", "2026-02-01T10:00:00+00:00"};
  // Without an id the product is saved as a new one. Bar code and article are fixed, so two new
  // products in a test clash unless both are changed.
  ProductEntity product(std::optional<std::string> id = std::nullopt) {
    ProductEntity p;
    p.id = std::move(id);
    p.name = "Oil";
    p.short_name = "O";
    p.product_type = records::ProductType::Product;
    p.bar_code = "4600000000001";
    p.article = "17";
    p.image_paths = {"product_images/x/1.png"};
    return p;
  }
  // Product, links and queue entry go into one transaction, so an error returned from the write
  // undoes whatever part of it was already done.
  types::Result<ProductRow> save(const ProductEntity& p, ProductLinks links) {
    return store().in_transaction([&](SQLite::Database& tx) { return write_product_with_links(tx, p, links, stamp); });
  }
};

// The stored row decides the next version and the creation time, not the record handed in. Link
// lists replace the stored ones completely, while a unit or group id left out keeps its stored
// value.
TEST_F(ProductSave, NewAndEditedRowsWithTheirLinksAndVersions) {
  put_discount("d1");
  put_discount("d2", false, 3);
  put_tax("t1");
  auto created = save(product(), {"u1", "g1", {"d1"}, {"t1"}});
  ASSERT_TRUE(created) << types::fmt_app_error(created.error());
  const auto id = created->id;
  EXPECT_EQ(created->version, 1);
  EXPECT_EQ(created->created_at, stamp.now);
  EXPECT_EQ(created->updated_at, stamp.now);
  EXPECT_EQ(created->device_id, "this-till");
  EXPECT_EQ(created->image_paths, R"(["product_images/x/1.png"])");
  EXPECT_EQ(queued_versions("products", id), std::vector<std::string>{"1"});

  // A stored version 4, soft-deleted: the edit writes 5 and makes it live again.
  exec("UPDATE products SET version = 4, deleted_at = 't' WHERE id = '" + id + "'");
  // An open sale of 2 gives the edit a balance to work out; the product handed in sets none, so -2
  // can only come from the line.
  put_order("o", "Sale", "NULL");
  put_line("l", "o", id, "2");
  auto edit = product(id);
  // A stale version on purpose: the stored 4 must lead to 5, where counting on from this 0 would
  // give 1.
  edit.version = 0;
  edit.image_paths = {};
  stamp.now = "2026-02-02T10:00:00+00:00";
  // No unit or group id keeps u1 and g1, d2 takes the place of d1, and the empty tax list removes
  // the link to t1.
  auto edited = save(edit, {std::nullopt, std::nullopt, {"d2"}, {}});
  ASSERT_TRUE(edited) << types::fmt_app_error(edited.error());
  EXPECT_EQ(edited->version, 5);
  EXPECT_EQ(edited->created_at, "2026-02-01T10:00:00+00:00");
  EXPECT_EQ(edited->updated_at, stamp.now);
  EXPECT_FALSE(edited->deleted_at);
  EXPECT_EQ(edited->unit_id, "u1") << "no unit id keeps the stored one";
  EXPECT_EQ(edited->image_paths, "[]");
  EXPECT_EQ(edited->balance.to_string(), "-2") << "the balance comes from the lines";
  // The entry for version 1 is gone: a product has one place in the queue, held by its newest
  // version.
  EXPECT_EQ(queued_versions("products", id), std::vector<std::string>{"5"});
  EXPECT_EQ(column("SELECT discount_id FROM discount_to_product WHERE product_id = '" + id + "'"),
            std::vector<std::string>{"d2"});
  EXPECT_EQ(number("SELECT COUNT(*) FROM tax_to_product WHERE product_id = '" + id + "'"), 0);
}

// Requeuing raises the version and the update time of each discount found, soft-deleted ones
// included, so that they are sent again. An id without a row is skipped without an error, leaving
// two queue entries for three ids.
TEST_F(ProductSave, RequeuedDiscountsKeepTheirDeviceAndMissingOnesArePassedOver) {
  put_discount("d1", false, 3);
  put_discount("d2", true);
  const std::vector<std::string> ids{"d1", "d2", "d-none"};
  ASSERT_TRUE(store().in_transaction([&](SQLite::Database& tx) { return requeue_discounts(tx, ids, stamp.now); }));
  EXPECT_EQ(queued_versions("discounts", "d1"), std::vector<std::string>{"4"});
  EXPECT_EQ(queued_versions("discounts", "d2"), std::vector<std::string>{"2"}) << "a soft-deleted one too";
  EXPECT_EQ(text("SELECT device_id FROM discounts WHERE id = 'd1'"), "dev-d") << "a discount keeps its device";
  EXPECT_EQ(text("SELECT updated_at FROM discounts WHERE id = 'd1'"), stamp.now);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue"), 2);
}

// Links are checked during the write, so a refusal can come after some rows have changed. Product,
// links and queue must then all read as before.
TEST_F(ProductSave, RefusalsLeaveNothingBehind) {
  put_discount("a1");
  put_discount("b2", true);
  put_tax("t1");
  put_product("p1");
  link_discount("a1", "p1");
  struct Case {
    std::string name;
    std::optional<std::string> id;
    ProductLinks links;
    std::string error;
  };
  // The message lists the ids that could not be used. A discount named twice is refused too, but
  // since a1 itself exists the list is empty. The last case asks for no discounts, so the a1 link
  // checked below survives only if the write is undone.
  const std::vector<Case> cases{
      {"soft-deleted discount",
       "p1",
       {"u1", "g1", {"a1", "b2"}, {}},
       "database_error.Discount(s) not found or deleted: [\"b2\"]"},
      {"a discount twice", "p1", {"u1", "g1", {"a1", "a1"}, {}}, "database_error.Discount(s) not found or deleted: []"},
      {"missing tax after the discounts were replaced",
       "p1",
       {"u1", "g1", {}, {"t1", "t-gone"}},
       "database_error.Tax(es) not found or deleted: [\"t-gone\"]"},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    auto saved = save(product(c.id), c.links);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(types::fmt_app_error(saved.error()), c.error) << c.name;
  }
  // Ends the capture before the text is checked, because GoogleTest prints its failures to the
  // same output and they would be swallowed.
  const auto printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Found 1 existing discounts out of 2 requested\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Setting product discounts: [\"a1\", \"b2\"]\n"), std::string::npos) << printed;
  // The refused saves carried the name "Oil", so the old name shows that the row itself was not
  // changed.
  EXPECT_EQ(text("SELECT name FROM products WHERE id = 'p1'"), "Product p1");
  EXPECT_EQ(column("SELECT discount_id FROM discount_to_product WHERE product_id = 'p1'"),
            std::vector<std::string>{"a1"});
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue"), 0);

  // A bar code another product holds.
  ASSERT_TRUE(save(product(), {"u1", "g1", {}, {}}));
  // Has no id, so it is a second new product. The new article leaves the bar code as the value
  // that clashes.
  auto twin = product();
  twin.article = "18";
  auto clash = save(twin, {"u1", "g1", {}, {}});
  ASSERT_FALSE(clash);
  // Only the prefix is compared, which keeps the test free of the exact wording that follows it.
  EXPECT_TRUE(types::fmt_app_error(clash.error()).starts_with("database_error."))
      << types::fmt_app_error(clash.error());
}

// Both steps raise the version, 3 to 4 to 5, and take only a time, so the device stays the one
// stored with the product. Deleting again fails because only a live product can be soft-deleted.
TEST_F(ProductSave, SoftDeleteAndRestoreRaiseTheVersionAndQueueOneRecord) {
  put_product("p", "u1", "g1", "", false, 3);
  auto deleted = store().in_transaction([](SQLite::Database& tx) { return soft_delete_product(tx, "p", "T1"); });
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->version, 4);
  EXPECT_EQ(*deleted->deleted_at, "T1");
  EXPECT_EQ(deleted->updated_at, "T1");
  EXPECT_EQ(deleted->device_id, "dev");
  auto again = store().in_transaction([](SQLite::Database& tx) { return soft_delete_product(tx, "p", "T2"); });
  EXPECT_EQ(types::fmt_app_error(again.error()), "db_data_not_found.product_not_found");
  auto restored = store().in_transaction([](SQLite::Database& tx) { return restore_product(tx, "p", "T3"); });
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->version, 5);
  EXPECT_FALSE(restored->deleted_at);
  // The restore replaces the queue entry of the deletion, so the one that remains has version 5
  // and a null deleted_at.
  EXPECT_EQ(queued_versions("products", "p"), std::vector<std::string>{"5"});
  EXPECT_EQ(text("SELECT json_extract(data, '$.deleted_at') FROM sync_queue WHERE entity_id = 'p'"), "<null>");
  // Returns the number of rows removed, so a repeat gives 0 and not an error.
  EXPECT_EQ(on_connection([](const database::Conn& c) { return delete_product_permanently(c, "p"); }).value(), 1);
  EXPECT_EQ(on_connection([](const database::Conn& c) { return delete_product_permanently(c, "p"); }).value(), 0);
}

// Covers sorting, the bounds of page and row count, the search text and the activity period. The
// table is emptied first because the totals are compared exactly.
TEST_F(ProductStore, PagingRules) {
  exec("DELETE FROM products");
  for (const auto& [id, article] :
       std::vector<std::pair<std::string, std::string>>{{"p10", "10"}, {"p9", "9"}, {"p100", "100"}, {"px", "x1"}}) {
    put_product(id, "u1", "g1", article);
  }
  // Its article 5 would sort between px and p9, so it would show in the lists and in the count if
  // deleted products were let through.
  put_product("gone", "u1", "g1", "5", true);
  // The request is read from JSON as a caller would send it, so field names and the optional
  // filters are tested along with the query.
  const auto page = [&](const std::string& json) {
    auto request = types::read_json_text<records::ProductTableRequest>(json);
    EXPECT_TRUE(request) << json;
    return on_connection([&](const database::Conn& c) { return find_products_page(c, *request, kNow); }).value();
  };
  const auto ids = [](const records::PagedResponse<ProductEntity>& r) {
    std::vector<std::string> out;
    for (const auto& p : r.items) out.push_back(*p.id);
    return out;
  };
  const std::string base = R"({"first":0,"sort_order":"Asc","sort_field":)";
  // Sorted as text the order would be 10, 100, 9, x1; as integers it is 0, 9, 10, 100.
  auto by_article = page(base + R"("Article","rows":10,"page":1,"filters":{}})");
  EXPECT_EQ(ids(by_article), (std::vector<std::string>{"px", "p9", "p10", "p100"})) << "as integers, x1 as 0";
  // Zero rows are worked out as one row a page, giving 4 pages for 4 products, while limit still
  // repeats the 0 that was sent. Page 0 becomes page 1.
  auto one = page(base + R"("Name","rows":0,"page":0,"filters":{}})");
  EXPECT_EQ(one.items.size(), 1u);
  EXPECT_EQ(one.limit, 0u);
  EXPECT_EQ(one.page, 1u);
  EXPECT_EQ(one.pageCount, 4u);
  EXPECT_EQ(one.count, 4u);
  auto second = page(base + R"("Article","rows":3,"page":2,"filters":{}})");
  EXPECT_EQ(ids(second), std::vector<std::string>{"p100"});
  EXPECT_EQ(second.pageCount, 2u);
  // The blanks around the search text are trimmed, leaving 1_, which needs a character after the
  // 1. Articles 10 and 100 have one; x1 ends there and does not match.
  auto search = page(R"({"first":0,"rows":10,"page":1,"sort_field":"Name","sort_order":"Desc",)"
                     R"("filters":{"search":"  1_ "}})");
  EXPECT_EQ(ids(search), (std::vector<std::string>{"p100", "p10"})) << "underscore matches one character";
  EXPECT_EQ(page(base + R"("Name","rows":10,"page":1,"filters":{"search":"   "}})").count, 4u);

  // The sale is not posted and only its other date lies in January, which is enough to make p9
  // active in that period.
  put_order("o1", "Sale", "NULL", "2026-01-10T00:00:00Z");
  put_line("l1", "o1", "p9", "1");
  const std::string period = R"({"first":0,"sort_field":"Name","sort_order":"Asc","rows":5,"page":0,"filters":{)";
  auto active = page(period + R"("activeDateFrom":"2026-01-01","activeDateTo":"2026-01-31"}})");
  EXPECT_EQ(ids(active), std::vector<std::string>{"p9"});
  // No product moved in this period, and the answer is built differently: page 0 is sent back as
  // 0, where an ordinary request turns it into 1.
  auto quiet = page(period + R"("activeDateFrom":"2025-01-01","activeDateTo":"2025-01-31"}})");
  EXPECT_EQ(quiet.items.size(), 0u);
  EXPECT_EQ(quiet.page, 0u) << "an empty period echoes the page as sent";
  EXPECT_EQ(quiet.limit, 5u);
  EXPECT_EQ(page(period + R"("activeDateFrom":"2025-01-01"}})").count, 4u) << "one date alone filters nothing";
}

// The newest receipt is found by its received date where there is one and by its posting date
// otherwise. The March dates lie after kNow, but this lookup takes no time and has no upper bound.
TEST_F(ProductStore, LastIncomePriceFollowsThePostingDate) {
  put_product("a");
  put_product("b");
  put_product("c");
  struct Receipt {
    std::string order, product, d_move, d_received, price;
    bool deleted = false;
  };
  // For b, posting dates alone would choose b1 (10 March, 90). Its received date moves it back to
  // 1 March, so b2 of 5 March wins with 95.
  const std::vector<Receipt> receipts{
      {"a1", "a", "2026-03-01T00:00:00Z", "NULL", "100"},
      {"a2", "a", "2026-03-05T00:00:00Z", "NULL", "120"},
      {"b1", "b", "2026-03-10T00:00:00Z", "2026-03-01T00:00:00Z", "90"},  // received 1 March
      {"b2", "b", "2026-03-05T00:00:00Z", "NULL", "95"},                  // effective 5 March: wins
      {"c1", "c", "NULL", "NULL", "70"},                                  // open receipt
      {"c2", "c", "2026-03-05T00:00:00Z", "NULL", "75", true},            // deleted receipt
  };
  for (const auto& r : receipts) {
    put_order(r.order, "Income", r.d_move, r.d_received, r.deleted);
    put_line("l-" + r.order, r.order, r.product, "1", r.price);
  }
  auto prices = on_connection([](const database::Conn& c) { return find_last_income_prices(c); });
  ASSERT_TRUE(prices) << types::fmt_app_error(prices.error());
  EXPECT_EQ(prices->at("a").to_string(), "120");
  EXPECT_EQ(prices->at("b").to_string(), "95");
  // A product without a counted receipt has no entry at all, so callers must look before using at.
  EXPECT_FALSE(prices->contains("c"));
}

// Both reports go by the posting date, so the open sale of 7 appears in neither, although the
// stored balance would count it.
TEST_F(ProductStore, HistoryAndMovementReport) {
  exec("DELETE FROM products");
  put_product("p");
  put_product("q", "u-missing", "g-missing");
  // An empty short name must be reported as absent, the same as the names of q's missing unit and
  // group.
  exec("UPDATE products SET short_name = '' WHERE id = 'q'");
  rows::client("cl")
      .type("Physical")
      .named("Client", "C")
      .login("cl")
      .password("x")
      .device("d")
      .stamped("t")
      .insert(store());
  // Movements before the period make the opening balance: 10 received less 1 poured under a
  // contract gives 9.
  put_order("before", "Income", "2025-12-20T00:00:00Z");
  put_line("l0", "before", "p", "10", "5");
  put_order("csd", "ContractSaleDispenser", "2025-12-21T00:00:00Z");
  put_line("l1", "csd", "p", "1", "5");
  // Posted at the very first instant of the period, so it shows that the start is inclusive.
  put_order("in", "Income", "2026-01-01T00:00:00Z");
  put_line("l2", "in", "p", "0.1", "3");
  put_order("sale", "Sale", "2026-01-02T00:00:00Z", "NULL", false, "cl");
  put_line("l3", "sale", "p", "0.25", "4");
  put_order("open", "Sale", "NULL", "2026-01-03T00:00:00Z");
  put_line("l4", "open", "p", "7", "3");

  records::ProductHistoryFilter hf{"p", "2026-01-01T00:00:00Z", "2026-01-31T00:00:00Z"};
  auto history = on_connection([&](const database::Conn& c) { return find_product_history(c, hf); });
  ASSERT_TRUE(history) << types::fmt_app_error(history.error());
  ASSERT_EQ(history->size(), 2u) << "the open order is not listed";
  EXPECT_EQ((*history)[0].orderId, "in");
  EXPECT_EQ((*history)[1].clientName, "Client");
  EXPECT_EQ((*history)[1].cost.to_string(), "1");

  records::ProductMovementFilter mf{"2026-01-01T00:00:00Z", "2026-01-31T00:00:00Z", std::nullopt};
  auto report = on_connection([&](const database::Conn& c) { return product_movement_report(c, mf); });
  ASSERT_TRUE(report) << types::fmt_app_error(report.error());
  // q has no movements and is listed all the same, so the report runs over products and not over
  // order lines.
  ASSERT_EQ(report->items.size(), 2u);
  const auto& p = report->items[0];
  EXPECT_EQ(p.productId, "p");
  EXPECT_EQ(p.startBalance.to_string(), "9");
  EXPECT_EQ(p.incomeQty.to_string(), "0.1");
  EXPECT_EQ(p.saleQty.to_string(), "0.25");
  EXPECT_EQ(p.saleSum.to_string(), "1");
  // 9 + 0.1 - 0.25 = 8.85, and diff is the closing balance less the opening one: -0.15.
  EXPECT_EQ(p.endBalance.to_string(), "8.85");
  EXPECT_EQ(p.diff.to_string(), "-0.15");
  EXPECT_EQ(p.unitName, "Unit u1");
  const auto& q = report->items[1];
  EXPECT_FALSE(q.productShortName);
  EXPECT_FALSE(q.unitName);
  EXPECT_FALSE(q.groupName);
  // The id comes from the product row, so it is kept even though no such group exists to give a
  // name.
  EXPECT_EQ(q.groupId, "g-missing");
  mf.productId = "gone";
  EXPECT_TRUE(on_connection([&](const database::Conn& c) { return product_movement_report(c, mf); })->items.empty());
}

// A contract's pour leaves the tank as any sale does: the period's turnover counts it, so the
// closing balance is the next period's opening.
TEST_F(ProductStore, ContractPoursCountInTheTurnover) {
  exec("DELETE FROM products");
  put_product("diesel");
  put_order("delivery", "Income", "2025-12-20T00:00:00Z");
  put_line("l-in", "delivery", "diesel", "100", "10");
  put_order("fleet", "ContractSaleDispenser", "2026-01-10T00:00:00Z");
  put_line("l-fleet", "fleet", "diesel", "15.64", "12");
  put_order("till", "SaleDispenser", "2026-01-11T00:00:00Z");
  put_line("l-till", "till", "diesel", "5", "12");

  // Runs the report for the one product and takes its single row; at throws if the report came
  // back empty.
  const auto turnover = [&](const char* from, const char* to) {
    records::ProductMovementFilter f{from, to, std::string("diesel")};
    auto report = on_connection([&](const database::Conn& c) { return product_movement_report(c, f); });
    EXPECT_TRUE(report) << types::fmt_app_error(report.error());
    return report->items.at(0);
  };
  // 15.64 + 5 = 20.64 sold, for 15.64 * 12 + 5 * 12 = 247.68, which leaves 100 - 20.64 = 79.36.
  const auto january = turnover("2026-01-01T00:00:00Z", "2026-01-31T23:59:59Z");
  EXPECT_EQ(january.startBalance.to_string(), "100");
  EXPECT_EQ(january.saleQty.to_string(), "20.64") << "both pours left the tank";
  EXPECT_EQ(january.saleSum.to_string(), "247.68");
  EXPECT_EQ(january.endBalance.to_string(), "79.36");
  EXPECT_EQ(january.diff.to_string(), "-20.64");
  // Nothing moves in February, so its opening balance is made up wholly of earlier orders and must
  // count the contract pour just as January's turnover did.
  const auto february = turnover("2026-02-01T00:00:00Z", "2026-02-28T23:59:59Z");
  EXPECT_EQ(february.startBalance, january.endBalance) << "the next period opens where this one closed";
}

}  // namespace
}  // namespace dorvant::repositories

namespace dorvant::repositories {
namespace {

// Neither case nor a trailing blank is forgiven, and the error repeats the text exactly as it was
// given.
TEST(ContractLimitType, OnlyTheExactNamesParse) {
  struct Case {
    std::string text;
    std::optional<records::ContractLimitType> parsed;
  };
  const std::vector<Case> cases{{"Volume", records::ContractLimitType::Volume},
                                {"Sum", records::ContractLimitType::Sum},
                                {"sum", std::nullopt},
                                {"SUM", std::nullopt},
                                {"Volume ", std::nullopt},
                                {"", std::nullopt}};
  for (const auto& c : cases) {
    auto parsed = parse_contract_limit_type(c.text);
    if (c.parsed) {
      EXPECT_EQ(parsed.value(), *c.parsed) << c.text;
    } else {
      EXPECT_EQ(parsed.error(), types::AppError::Database("Invalid ContractLimitType: " + c.text));
    }
  }
}

// The record is built even when its relations cannot be found: they stay empty and the contract's
// own fields remain. Model rows are made in memory, so only the product is looked up among stored
// rows put in here.
TEST_F(ProductStore, ContractProductCarriesItsLiveProductAndLines) {
  put_product("p1");
  put_product("p-dead", "u1", "g1", "", true);
  entity::contract_products::Model row;
  row.id = "cp";
  row.contract_id = "c";
  row.product_id = "p1";
  row.article = 7;
  row.count = Decimal(100);
  // The strict parser refuses this lower-case text, but a stored row must still load, so here it
  // falls back to Volume.
  row.limit_type = "sum";
  // No discount has this id, so the record is expected without one.
  row.discount_id = "d";
  entity::order_items::Model line;
  line.id = "l1";
  line.order_id = "o1";
  line.count = Decimal(2);
  auto built =
      on_connection([&](const database::Conn& c) { return contract_product_from_model(c, row, {line}, kNow); });
  ASSERT_TRUE(built.product);
  EXPECT_EQ(*built.product->id, "p1");
  EXPECT_EQ(built.limit_type, records::ContractLimitType::Volume) << "an unknown text reads as Volume";
  ASSERT_EQ(built.order_items.size(), 1u);
  EXPECT_EQ(built.order_items[0].order_id, "o1");
  EXPECT_FALSE(built.discount);
  // The same row now points at a soft-deleted product. Unlike a unit or group, a deleted product
  // is not attached.
  row.product_id = "p-dead";
  row.limit_type = "Sum";
  auto orphan = on_connection([&](const database::Conn& c) { return contract_product_from_model(c, row, {}, kNow); });
  EXPECT_FALSE(orphan.product) << "a deleted product leaves the record without it";
  EXPECT_EQ(orphan.limit_type, records::ContractLimitType::Sum);
  EXPECT_EQ(*orphan.id, "cp");
}

}  // namespace
}  // namespace dorvant::repositories
