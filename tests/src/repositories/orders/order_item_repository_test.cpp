#include "support/decimal_text.hpp"
#include "repositories/orders/order_item_repository.hpp"

#include <gtest/gtest.h>

#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::OrderItemEntity;
using types::Decimal;

using dorvant::testing::dec;

class OrderLines : public ::testing::Test {
 protected:
  OrderLines() : lease_(*db_.store().acquire()), conn_(lease_.db()) {
    db_.put_product("p1", "Oil", "Product", "50000");
    db_.put_product("p-gone", "Old", "Product", "10", "", false, true);
  }
  OrderItemEntity line(const char* product_id) {
    OrderItemEntity l;
    l.order_id = "o1";
    l.product = records::ProductEntity{};
    l.product->id = product_id;
    l.count = dec("2");
    l.price = dec("50000");
    l.cost = dec("100000");
    l.taxes.push_back({std::nullopt, "", "VAT", dec("12000"), std::nullopt});
    records::OrderItemDiscountEntity d;
    d.name = "Promo";
    d.value = dec("500");
    d.applied_count = dec("2");
    l.discounts.push_back(d);
    return l;
  }
  std::int64_t children(const std::string& id) {
    return db_.number("SELECT (SELECT COUNT(*) FROM order_item_taxes WHERE order_item_id = '" + id +
                      "') + (SELECT COUNT(*) FROM order_item_discounts WHERE order_item_id = '" + id + "')");
  }
  testing::OrderStation db_;
  database::PooledConnection lease_;
  database::Conn conn_;
};

TEST_F(OrderLines, ANewLineIsInsertedAndAStoredOneUpdatedWithFreshChildren) {
  const auto first = save_order_item(conn_, line("p1"), testing::store_now());
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(first->id);
  const std::string id = *first->id;
  EXPECT_EQ(db_.cell("order_items", "version", id), "1");
  EXPECT_EQ(db_.cell("order_items", "created_at", id), testing::kStoreNowText);
  EXPECT_EQ(db_.cell("order_items", "updated_at", id), testing::kStoreNowText);
  ASSERT_EQ(first->taxes.size(), 1U);
  EXPECT_TRUE(first->taxes[0].id);
  EXPECT_EQ(first->taxes[0].order_item_id, id);
  EXPECT_FALSE(first->taxes[0].rate);  // kept as handed in ...
  EXPECT_EQ(*Decimal::parse(db_.text("SELECT rate FROM order_item_taxes WHERE order_item_id = '" + id + "'")),
            Decimal());  // ... stored 0
  EXPECT_EQ(db_.text("SELECT unit_type FROM order_item_discounts WHERE order_item_id = '" + id + "'"), "<null>");
  ASSERT_TRUE(first->product);
  EXPECT_EQ(first->product->name, "Oil");
  const auto first_tax_id = *first->taxes[0].id;

  auto again = *first;
  again.count = dec("3");
  again.cost = dec("150000");
  again.base_price.reset();
  again.product->id = "p-gone";  // the stored product stays
  again.contract_product = records::ContractProductEntity{};
  again.discounts[0].unit_type = records::DiscountUnitType::Percent;
  const auto second = save_order_item(conn_, again, testing::store_now());
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(db_.cell("order_items", "version", id), "2");
  EXPECT_EQ(db_.amount("order_items", "count", id), dec("3"));
  EXPECT_EQ(db_.cell("order_items", "product_id", id), "p1");
  EXPECT_EQ(db_.cell("order_items", "base_price", id), "<null>");
  EXPECT_EQ(children(id), 2);
  EXPECT_NE(*second->taxes[0].id, first_tax_id);
  EXPECT_EQ(db_.text("SELECT unit_type FROM order_item_discounts WHERE order_item_id = '" + id + "'"), "Percent");
  EXPECT_EQ(second->product->id, "p1");
  EXPECT_FALSE(second->contract_product);
}

TEST_F(OrderLines, EdgeCasesOfTheSave) {
  // A deleted product: the line is stored and returned without product.
  const auto gone = save_order_item(conn_, line("p-gone"), testing::store_now());
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->product);

  // An id that is not stored: nothing changes.
  auto ghost = line("p1");
  ghost.id = "no-such-line";
  const auto missing = save_order_item(conn_, ghost, testing::store_now());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Order item not found after save");
  EXPECT_EQ(children("no-such-line"), 0);

  // A soft-deleted stored line is still updated and stays deleted.
  db_.exec("UPDATE order_items SET deleted_at = '" + std::string(testing::kStamp) + "' WHERE id = '" + *gone->id + "'");
  auto deleted = *gone;
  deleted.count = dec("9");
  ASSERT_TRUE(save_order_item(conn_, deleted, testing::store_now()));
  EXPECT_EQ(db_.amount("order_items", "count", *gone->id), dec("9"));
  EXPECT_NE(db_.cell("order_items", "deleted_at", *gone->id), "<null>");

  // A line without product stores the empty product id.
  auto bare = line("p1");
  bare.product.reset();
  const auto stored = save_order_item(conn_, bare, testing::store_now());
  ASSERT_TRUE(stored);
  EXPECT_EQ(db_.cell("order_items", "product_id", *stored->id), "");
}

// A line's product is the whole catalogue record: receipts print its unit, and a line priced
// again after a reload (a count change, the pour's final figures) needs its discounts and its
// group's.
TEST_F(OrderLines, ALinesProductComesWithItsUnitGroupDiscountsAndPriceRows) {
  namespace rows = dorvant::testing::rows;
  rows::unit("u1").named("Litre", "l").stamped("t").insert(db_.store());
  rows::group("g1").name("Fuel").stamped("t").insert(db_.store());
  rows::discount("d1").name("Morning").stamped("t").insert(db_.store());
  rows::discount_link("d1", "p1").insert(db_.store());

  const auto saved = save_order_item(conn_, line("p1"), testing::store_now());
  ASSERT_TRUE(saved) << saved.error().text();
  const auto loaded = load_products_by_ids(conn_, {"p1"}, testing::store_now());
  ASSERT_TRUE(loaded) << loaded.error().text();
  for (const auto* product : {&*saved->product, &loaded->at("p1")}) {
    ASSERT_TRUE(product->unit);
    EXPECT_EQ(product->unit->short_name, "l");
    ASSERT_TRUE(product->group);
    EXPECT_EQ(product->group->name, "Fuel");
    ASSERT_EQ(product->discounts.size(), 1U);
    EXPECT_EQ(product->discounts[0].name, "Morning");
    EXPECT_EQ(product->prices.size(), 3U);
    EXPECT_EQ(product->sale_price, dec("50000"));
    ASSERT_EQ(product->taxes.size(), 0U);
  }
}

TEST(OrderLineRows, StoredTextsThatNameNothingReadAsAbsent) {
  const auto at = testing::store_now();
  entity::order_item_discounts::Model d;
  d.unit_type = "Bogus";
  d.bound_type = "money";
  const auto discount = line_discount_from_model(d);
  EXPECT_FALSE(discount.unit_type);
  EXPECT_FALSE(discount.bound_type);
  OrderItemRow row;
  row.product_id = "missing";
  row.base_price = "12,5";
  auto l = assemble_order_line(row, std::nullopt, {}, {}, {});
  EXPECT_FALSE(l.product);
  EXPECT_FALSE(l.base_price);
  EXPECT_EQ(order_line_to_active_model(l, at).values().product_id, "");
  EXPECT_EQ(order_line_to_active_model(l, at).values().base_price, std::nullopt);
  l.id.reset();  // a line never stored gets a new id on every call
  EXPECT_NE(order_line_to_active_model(l, at).values().id, order_line_to_active_model(l, at).values().id);
}

}  // namespace
}  // namespace dorvant::repositories
