/*
 * Checks how orders are stored, read back and rewritten through the repository functions, against
 * a database seeded with two products and one client. Orders and their lines, payments and
 * fuelling order go in through the repository's own write calls. They are then read back as one
 * aggregate, as a list or as a single row. Raw SQL sets up states that the tests don't reach
 * through those calls, such as a deleted client, and reads single cells to confirm what an update
 * really wrote.
 */
#include "support/decimal_text.hpp"
#include "repositories/orders/order_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::OrderEntity;
using records::OrderItemEntity;
using types::Decimal;

using dorvant::testing::dec;

// GoogleTest builds a new fixture object for each test, so the seeding runs again every time and
// tests can reuse ids such as "o1".
class Orders : public ::testing::Test {
 protected:
  Orders() {
    db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12500", "12");
    db_.put_product("p-goods", "Oil", "Product", "50000");
    db_.put_client("c1", "Fleet LLC");
  }

  OrderEntity new_order(const std::string& id, records::OrderType type) {
    OrderEntity o;
    o.id = id;
    o.order_type = type;
    o.device_id = "till-7";
    o.created_at = testing::kStamp;
    o.updated_at = testing::kStamp;
    o.summ = dec("999");  // replaced by the stored lines' totals
    return o;
  }

  // The amounts are taken as given and nothing is calculated here, so callers must pass a cost
  // that agrees with count, price and tax. The product carries only its id, and the line has no id
  // of its own until save_order_item returns the stored entity.
  OrderItemEntity line_of(const std::string& order_id, const std::string& product_id, const char* count,
                          const char* price, const char* cost, const char* tax) {
    OrderItemEntity l;
    l.order_id = order_id;
    l.product = records::ProductEntity{};
    l.product->id = product_id;
    l.count = dec(count);
    l.price = dec(price);
    l.cost = dec(cost);
    l.tax = dec(tax);
    return l;
  }

  // An order with a fuel line (tax, discount, fuelling order), a goods line, a removed line,
  // a payment and a soft-deleted payment; returns the ids of the fuel and goods lines.
  std::pair<std::string, std::string> put_full_order(const std::string& id) {
    std::pair<std::string, std::string> ids;
    // The steps share one transaction, and ids is assigned last, so a step that fails leaves the
    // returned pair empty.
    auto done = db_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
      const database::Conn conn(tx);
      auto order = new_order(id, records::OrderType::SaleDispenser);
      order.client = records::ClientEntity{};
      order.client->id = "c1";
      order.contract_id = "k1";
      // The order goes in before its lines, when there is nothing to add up yet, so its stored
      // summ starts at zero and not at the 999 from new_order.
      DORVANT_TRY(insert_order(conn, order));

      // 20 × 12500 is 250000, 12 percent tax on that is 30000, and together they give the cost of
      // 280000.
      auto fuel = line_of(id, "p-fuel", "20", "12500", "280000", "30000");
      // The two decimals matter: the aggregate test compares this price as text and expects
      // "12500.00" back.
      fuel.base_price = dec("12500.00");
      fuel.taxes.push_back({std::nullopt, "", "VAT", dec("30000"), dec("12")});
      records::OrderItemDiscountEntity d;
      d.name = "Fleet";
      d.value = dec("0");
      d.unit_type = records::DiscountUnitType::MoneyPrice;
      d.bound_type = records::DiscountBoundType::Volume;
      d.rate = dec("100");
      fuel.discounts.push_back(d);
      auto stored_fuel = DORVANT_TRY(save_order_item(conn, fuel, testing::store_now()));
      // This takes the stored line, not the local fuel, because the stored one carries the id. The
      // preset is a volume of 20 at 12500.00, which the aggregate test expects to come back as a
      // preset_amount of 250000.
      DORVANT_TRY(insert_fueling_order(
          conn, stored_fuel,
          {"n1", records::PresetType::Volume, dec("20"), dec("12500.00"), std::nullopt, std::nullopt},
          testing::store_now()));
      auto goods =
          DORVANT_TRY(save_order_item(conn, line_of(id, "p-goods", "2", "50000", "100000", "0"), testing::store_now()));
      // It shares its order and product with the goods line, so only the deletion mark tells them
      // apart. If it were counted, the order would total 430000 instead of 380000.
      auto removed =
          DORVANT_TRY(save_order_item(conn, line_of(id, "p-goods", "1", "50000", "50000", "0"), testing::store_now()));
      DORVANT_TRY(mark_order_lines_deleted(conn, id, testing::kStamp));  // then restore the two live ones
      tx.exec("UPDATE order_items SET deleted_at = NULL WHERE id IN ('" + *stored_fuel.id + "', '" + *goods.id + "')");
      (void)removed;
      records::PaymentEntity cash;
      cash.payment_type = records::PaymentType::Cash;
      // Equals the two live lines together: 280000 for fuel plus 100000 for goods.
      cash.summ = dec("380000");
      DORVANT_TRY(insert_payment(conn, id, cash, testing::kStamp));
      auto old = cash;
      old.deleted_at = testing::kStamp;
      DORVANT_TRY(insert_payment(conn, id, old, testing::kStamp));
      ids = {*stored_fuel.id, *goods.id};
      return {};
    });
    // A non-fatal check is needed because ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_TRUE(done) << done.error().text();
    return ids;
  }

  testing::OrderStation db_;
};

TEST_F(Orders, TheWholeAggregateComesBackWithLiveLinesAndEveryPayment) {
  const auto [fuel_id, goods_id] = put_full_order("o1");
  const auto order = find_order_by_id(db_.store(), "o1", testing::store_now());
  ASSERT_TRUE(order) << order.error().text();
  EXPECT_EQ(order->order_type, records::OrderType::SaleDispenser);
  EXPECT_EQ(order->device_id, "till-7");
  EXPECT_EQ(order->summ, Decimal());  // totals of the lines stored before the order row: none
  ASSERT_TRUE(order->client);
  EXPECT_EQ(order->client->name, "Fleet LLC");
  EXPECT_EQ(order->contract_id, "k1");
  EXPECT_EQ(order->payments.size(), 2U);
  ASSERT_EQ(order->items.size(), 2U);
  EXPECT_EQ(order->fueling_order_item_id, fuel_id);

  // The order of the items isn't assumed: the fuel line is found by its id, and the size check
  // above makes both indexes valid.
  const auto& fuel = order->items[0].id == fuel_id ? order->items[0] : order->items[1];
  const auto& goods = order->items[0].id == fuel_id ? order->items[1] : order->items[0];
  ASSERT_TRUE(fuel.product);
  EXPECT_EQ(fuel.product->name, "AI-92");
  EXPECT_EQ(fuel.product->sale_price, dec("12500"));
  ASSERT_EQ(fuel.product->taxes.size(), 1U);
  ASSERT_TRUE(fuel.fueling_order);
  EXPECT_EQ(fuel.fueling_order->preset_amount, dec("250000"));
  EXPECT_EQ(fuel.fueling_order->unit_price.to_string(), "12500.00");
  EXPECT_EQ(fuel.base_price->to_string(), "12500.00");
  ASSERT_EQ(fuel.taxes.size(), 1U);
  EXPECT_EQ(fuel.taxes[0].rate, dec("12"));
  ASSERT_EQ(fuel.discounts.size(), 1U);
  EXPECT_EQ(fuel.discounts[0].unit_type, records::DiscountUnitType::MoneyPrice);
  EXPECT_EQ(fuel.discounts[0].bound_type, records::DiscountBoundType::Volume);
  EXPECT_FALSE(goods.fueling_order);
  EXPECT_EQ(goods.cost, dec("100000"));

  auto lease = db_.store().acquire();
  const database::Conn conn(lease->db());
  const auto totals = sum_order_line_totals(conn, "o1");
  ASSERT_TRUE(totals);
  // The first total is the cost, 280000 + 100000, and the second is the tax, 30000 + 0.
  EXPECT_EQ(totals->first, dec("380000"));  // the removed line never counts
  EXPECT_EQ(totals->second, dec("30000"));
  auto form = *find_order_active_model(conn, "o1");
  // Recalculating changes only the form in memory; the row gets the new summ from
  // update_order_row, so both calls are needed, in this order.
  ASSERT_TRUE(recalc_order_totals(conn, form));
  ASSERT_TRUE(update_order_row(conn, form));
  EXPECT_EQ(db_.amount("orders", "summ", "o1"), dec("380000"));
  EXPECT_EQ(db_.cell("orders", "version", "o1"), "1");
}

TEST_F(Orders, WritingAnOrderBackKeepsItsContractLinks) {
  put_full_order("o1");
  db_.exec("UPDATE orders SET contract_car_id = 'car-1' WHERE id = 'o1'");
  auto order = *find_order_by_id(db_.store(), "o1", testing::store_now());
  // Only the contract's id is stored, with no contract entity attached, so the write below has to
  // take the link from contract_id or it would be lost.
  EXPECT_FALSE(order.contract);
  order.comment = "checked";
  auto lease = db_.store().acquire();
  ASSERT_TRUE(update_order_row(database::Conn(lease->db()), order_to_active_model(order)));
  EXPECT_EQ(db_.cell("orders", "contract_id", "o1"), "k1");
  EXPECT_EQ(db_.cell("orders", "contract_car_id", "o1"), "car-1");
  EXPECT_EQ(db_.cell("orders", "comment", "o1"), "checked");

  // The entity now holds both contract_id "k1" and an attached contract "k2"; the attached one
  // wins when the row is written.
  order.contract = records::ContractEntity{};
  order.contract->id = "k2";
  ASSERT_TRUE(update_order_row(database::Conn(lease->db()), order_to_active_model(order)));
  EXPECT_EQ(db_.cell("orders", "contract_id", "o1"), "k2");
}

TEST_F(Orders, ListsLoadEveryOrderWithItsOwnRelations) {
  put_full_order("o1");
  {
    auto lease = db_.store().acquire();
    ASSERT_TRUE(insert_order(database::Conn(lease->db()), [&] {
      auto o = new_order("o2", records::OrderType::Sale);
      o.client = records::ClientEntity{};
      o.client->id = "c1";
      return o;
    }()));
  }
  db_.exec("UPDATE clients SET deleted_at = '2026-02-01T00:00:00+00:00' WHERE id = 'c1'");
  db_.exec("UPDATE orders SET order_type = 'sale' WHERE id = 'o2'");
  auto lease = db_.store().acquire();
  const database::Conn conn(lease->db());
  // The list names o1 twice and puts o2 first: results must follow the input order, and both
  // copies of o1 must get the full set of relations, not just the first.
  std::vector<OrderRow> rows{**find_order_row(conn, "o2"), **find_order_row(conn, "o1"), **find_order_row(conn, "o1")};
  const auto orders = load_orders_with_relations(conn, rows, testing::store_now());
  ASSERT_TRUE(orders) << orders.error().text();
  ASSERT_EQ(orders->size(), 3U);
  EXPECT_EQ((*orders)[0].id, "o2");
  EXPECT_EQ((*orders)[0].order_type, records::OrderType::Income);  // a text that names no type
  EXPECT_TRUE((*orders)[0].items.empty());
  ASSERT_TRUE((*orders)[0].client);  // lists attach a deleted client as well
  EXPECT_EQ((*orders)[1].items.size(), 2U);
  EXPECT_EQ((*orders)[2].items.size(), 2U);
  EXPECT_EQ((*orders)[2].payments.size(), 2U);
  EXPECT_TRUE(load_orders_with_relations(conn, {}, testing::store_now())->empty());

  // The single lookup attaches only a live client.
  EXPECT_FALSE(find_order_by_id(db_.store(), "o2", testing::store_now())->client);
}

TEST_F(Orders, LookupsOfAMissingOrder) {
  auto lease = db_.store().acquire();
  EXPECT_EQ(types::fmt_app_error(find_order_by_id(db_.store(), "nope", testing::store_now()).error()),
            "dispenser_error.order_not_found");
  EXPECT_EQ(types::fmt_app_error(find_order_model(db_.store(), "nope").error()), "dispenser_error.order_not_found");
  EXPECT_EQ(types::fmt_app_error(find_order_active_model(database::Conn(lease->db()), "nope").error()),
            "dispenser_error.order_not_found");
  ASSERT_TRUE(insert_order(database::Conn(lease->db()), new_order("o3", records::OrderType::Sale)));
  // An order that exists gives a success holding no value here, while a missing id gives an error,
  // so callers must tell the two apart.
  EXPECT_EQ(*find_order_model(db_.store(), "o3"), std::nullopt);
  const auto totals = sum_order_line_totals(database::Conn(lease->db()), "o3");
  // With no lines the sum is zero rather than an error, and the 999 set by new_order doesn't reach
  // the row either.
  EXPECT_EQ(totals->first, Decimal());
  EXPECT_EQ(db_.amount("orders", "summ", "o3"), Decimal());
}

}  // namespace
}  // namespace dorvant::repositories
