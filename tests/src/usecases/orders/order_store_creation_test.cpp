/*
 * Checks how a dispenser order is stored, how it is undone on failure, and how a payment is added
 * to it. A request from the fixture goes through `create_dispenser_order`, which writes an order,
 * a fuel line with its tax and a fuelling order; the tests then compare both the returned entity
 * and the stored cells. Failures are provoked at successive steps by a missing tank, a failing
 * pricing callback or a trigger that refuses inserts, and the four tables must be empty after each
 * one.
 */
#include "support/decimal_text.hpp"
#include "usecases/orders/order_store_creation.hpp"

#include <gtest/gtest.h>

#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using repositories::testing::simple_pricing;
using repositories::testing::store_now;
using types::Decimal;

using dorvant::testing::dec;

class DispenserOrders : public ::testing::Test {
 protected:
  DispenserOrders() { db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12000", "12"); }
  // A valid request for 20 by volume at 12500.00, without client, card or contract; tests add or
  // remove fields before sending it. Its price differs from the product's 12000 on purpose, so a
  // mix-up of the two shows.
  DispenserOrderRequest pour() {
    DispenserOrderRequest r;
    r.device_id = "till-7";
    r.nozzle = db_.nozzle_of("p-fuel");
    r.preset = dec("20");
    r.price = dec("12500.00");
    r.preset_type = records::PresetType::Volume;
    return r;
  }
  // Adds up the rows of the four tables a pour writes to, so a single zero proves that none of
  // them kept anything.
  std::int64_t rows() {
    return db_.number(
        "SELECT (SELECT COUNT(*) FROM orders) + (SELECT COUNT(*) FROM order_items) + (SELECT COUNT(*) FROM "
        "order_item_taxes) + (SELECT COUNT(*) FROM fueling_order)");
  }
  repositories::testing::OrderStation db_;
};

TEST_F(DispenserOrders, APourGetsItsOrderFuelLineAndFuellingOrder) {
  auto request = pour();
  request.client_id = "c1";
  const auto order = create_dispenser_order(db_.store(), request, simple_pricing, store_now());
  ASSERT_TRUE(order) << order.error().text();
  ASSERT_TRUE(order->id);
  EXPECT_EQ(order->order_type, records::OrderType::SaleDispenser);
  EXPECT_EQ(order->device_id, "till-7");
  EXPECT_EQ(db_.cell("orders", "device_id", *order->id), "till-7");
  EXPECT_EQ(db_.cell("orders", "client_id", *order->id), "c1");
  EXPECT_EQ(db_.cell("orders", "contract_id", *order->id), "<null>");
  // Nothing has been pumped yet, so the total and the line count start at zero; the requested
  // quantity lives in the fuelling order.
  EXPECT_EQ(db_.amount("orders", "summ", *order->id), Decimal());
  ASSERT_EQ(order->items.size(), 1U);
  const auto& line = order->items[0];
  EXPECT_EQ(order->fueling_order_item_id, line.id);
  EXPECT_EQ(line.count, Decimal());
  EXPECT_EQ(line.price, dec("12000"));  // the product's sale price, not the pour's
  ASSERT_TRUE(line.fueling_order);
  // Compared as text, which also pins the two decimals of the request; the `dec` comparisons look
  // at the value.
  EXPECT_EQ(line.fueling_order->unit_price.to_string(), "12500.00");
  // A volume preset is turned into money at the pour's own price: 20 × 12500 = 250000. With the
  // product's price it would be 240000.
  EXPECT_EQ(line.fueling_order->preset_amount, dec("250000"));
  EXPECT_EQ(line.fueling_order->nozzle_id, "n1");

  // The same pour with contract and card ids becomes a contract sale, and the card and contract
  // product are kept on the fuelling order rather than on the line.
  auto contract = pour();
  contract.card_id = "card-1";
  contract.contract_id = "k1";
  contract.contract_product_id = "cp1";
  const auto fleet = create_dispenser_order(db_.store(), contract, simple_pricing, store_now());
  ASSERT_TRUE(fleet);
  EXPECT_EQ(fleet->order_type, records::OrderType::ContractSaleDispenser);
  EXPECT_EQ(fleet->contract_id, "k1");
  EXPECT_EQ(fleet->items[0].fueling_order->card_id, "card-1");
  EXPECT_EQ(fleet->items[0].fueling_order->contract_product_id, "cp1");
}

TEST_F(DispenserOrders, AFailureAtAnyStepLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string trigger_table;  // a table whose inserts fail; empty for none
    bool no_tank = false;
    bool pricing_fails = false;
    // The start of the expected error text; for a refused insert the database's own wording may
    // follow it.
    const char* error;
  };
  const Case cases[] = {
      {"no tank", "", true, false, "dispenser_error.Tank or product unavailable"},
      {"pricing", "", false, true, "validation_error.no_price"},
      {"order row", "orders", false, false, "database_error."},
      {"fuel line", "order_items", false, false, "dispenser_error.Error on save order item: database_error."},
      {"line tax", "order_item_taxes", false, false, "dispenser_error.Error on save order item: database_error."},
      {"fuelling order", "fueling_order", false, false, "database_error."},
  };
  for (const auto& c : cases) {
    // The trigger aborts inserts into one table, so the writes made before that step have to be
    // rolled back.
    if (!c.trigger_table.empty()) {
      db_.exec("CREATE TRIGGER refuse BEFORE INSERT ON " + c.trigger_table +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    auto request = pour();
    request.client_id = "c1";
    // Without a tank the request is turned down before any row can stay behind.
    if (c.no_tank) request.nozzle.tank.reset();
    LinePricing pricing = simple_pricing;
    if (c.pricing_fails) {
      pricing = [](records::OrderItemEntity&, records::OrderType) -> types::Result<void> {
        return std::unexpected(types::AppError::Validation("no_price"));
      };
    }
    const auto order = create_dispenser_order(db_.store(), request, pricing, store_now());
    ASSERT_FALSE(order) << c.name;
    // `rfind` with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(types::fmt_app_error(order.error()).rfind(c.error, 0), 0U)
        << c.name << ": " << types::fmt_app_error(order.error());
    EXPECT_EQ(rows(), 0) << c.name;
    // Every round creates a trigger under the same name, so it has to go before the next one.
    if (!c.trigger_table.empty()) db_.exec("DROP TRIGGER refuse");
  }
}

TEST_F(DispenserOrders, NewOrdersAndPayments) {
  const auto a = new_order_entity("till-7", records::OrderType::Sale, store_now());
  const auto b = new_order_entity("till-7", records::OrderType::Sale, store_now());
  // Two orders made from identical arguments still get different ids.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id->size(), 36U);
  EXPECT_EQ(a.device_id, "till-7");
  EXPECT_EQ(a.version, 1);
  EXPECT_EQ(a.d_created, store_now());
  EXPECT_EQ(a.created_at, repositories::testing::kStoreNowText);
  EXPECT_EQ(a.updated_at, repositories::testing::kStoreNowText);
  EXPECT_TRUE(a.items.empty());

  const auto order = *create_dispenser_order(db_.store(), pour(), simple_pricing, store_now());
  records::PaymentEntity cash;
  cash.payment_type = records::PaymentType::CashlessCard;
  cash.summ = dec("250000");
  // An earlier time than the store's clock, to tell the two stamps apart: `created_at` is kept as
  // handed in, while `updated_at` is replaced with the time of the call.
  cash.created_at = "2025-12-31T23:59:59+00:00";
  cash.updated_at = "2025-12-31T23:59:59+00:00";
  cash.card = records::CardEntity{};
  // The payment carries a whole card entity, and its id ends up in the `card_id` column.
  cash.card->id = "card-9";
  const auto paid = add_order_payment(db_.store(), *order.id, cash, store_now());
  ASSERT_TRUE(paid) << paid.error().text();
  ASSERT_EQ(paid->payments.size(), 1U);
  const auto id = *paid->payments[0].id;
  EXPECT_EQ(db_.cell("payments", "payment_type", id), "CashlessCard");
  EXPECT_EQ(db_.cell("payments", "card_id", id), "card-9");
  EXPECT_EQ(db_.cell("payments", "created_at", id), "2025-12-31T23:59:59+00:00");
  EXPECT_EQ(db_.cell("payments", "updated_at", id), repositories::testing::kStoreNowText);
  EXPECT_EQ(db_.amount("orders", "summ", *order.id), Decimal());  // the order is not touched

  cash.id = id;  // the same id again: refused, nothing more stored
  EXPECT_FALSE(add_order_payment(db_.store(), *order.id, cash, store_now()));
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM payments"), 1);
}

}  // namespace
}  // namespace dorvant::usecases
