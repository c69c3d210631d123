/*
 * Checks how a finished pour is settled into its order. The fixture stores a pour of 20, then
 * records 10.5 as pumped, and `complete_fueling` has to carry that volume into the line, the
 * fuelling order, the totals and the product balance. The second test lets completion fail in five
 * ways and compares one text snapshot of the tables from before and after, so any write that
 * survives a failure shows up.
 */
#include "support/decimal_text.hpp"
#include "usecases/orders/order_store_fuelling.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "usecases/orders/order_store_creation.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {
namespace {

using repositories::testing::simple_pricing;
using types::Decimal;

using dorvant::testing::dec;

class Completion : public ::testing::Test {
 protected:
  // Read once from the real clock and used for creation, update and completion alike, so the tests
  // compare no literal times.
  const types::UtcTime completed_at_ = types::SystemClock::instance().now_utc();
  Completion() {
    db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12000", "12");
    DispenserOrderRequest r;
    r.device_id = "till-7";
    r.nozzle = db_.nozzle_of("p-fuel");
    r.preset = dec("20");
    r.price = dec("12000");
    order_ = *create_dispenser_order(db_.store(), r, simple_pricing, completed_at_);
    // The pump reported 10.5 litres.
    auto fo = *order_.items[0].fueling_order;
    // Less than the preset of 20, so settling by the preset instead of the pumped volume would
    // show. The amount is 10.5 × 12000 = 126000, before tax.
    fo.volume = dec("10.5");
    fo.amount = dec("126000");
    // The stored version goes back into the order, since the tests hand this entity to the
    // completion.
    order_.items[0].fueling_order = *repositories::update_fueling_order(db_.store(), fo, completed_at_);
  }
  ProductBalance counting_balance() {
    return [this](SQLite::Database& tx, const std::string& id) -> types::Result<void> {
      balances_.push_back(id);
      // Writes through the transaction it is given, so a rollback must undo the balance as well.
      tx.exec("UPDATE products SET balance = '-10.5' WHERE id = '" + id + "'");
      return {};
    };
  }
  // Joins the settled columns into one text. `group_concat` skips nulls, hence the "-" for a
  // fuelling order without a move date.
  std::string snapshot() {
    return db_.text(
        "SELECT group_concat(x, '|') FROM (SELECT count || ',' || cost || ',' || tax AS x FROM order_items UNION ALL "
        "SELECT coalesce(d_move, '-') FROM fueling_order UNION ALL SELECT summ || ',' || tax FROM orders UNION ALL "
        "SELECT balance FROM products WHERE id = 'p-fuel')");
  }
  repositories::testing::OrderStation db_;
  records::OrderEntity order_;
  std::vector<std::string> balances_;
};

TEST_F(Completion, ThePourSettlesTheLineTheFuellingOrderAndTheTotals) {
  const auto done = complete_fueling(db_.store(), order_, simple_pricing, counting_balance(), completed_at_);
  ASSERT_TRUE(done) << done.error().text();
  ASSERT_EQ(done->items.size(), 1U);
  const auto& line = done->items[0];
  EXPECT_EQ(line.count, dec("10.5"));
  EXPECT_EQ(line.cost, dec("141120"));  // 10.5 × 12000 + 12 % tax
  EXPECT_EQ(line.tax, dec("15120"));
  ASSERT_TRUE(line.fueling_order);
  // The fuelling order gets its move date here, while the order itself does not.
  EXPECT_TRUE(line.fueling_order->d_move);
  EXPECT_EQ(done->summ, dec("141120"));
  // The tax is 12 % of 126000, that is 15120, and the total of 141120 includes it.
  EXPECT_EQ(done->tax, dec("15120"));
  EXPECT_FALSE(done->d_move);  // the order stays open
  EXPECT_EQ(done->version, 1);
  EXPECT_EQ(balances_, std::vector<std::string>{"p-fuel"});
  EXPECT_EQ(db_.amount("products", "balance", "p-fuel"), dec("-10.5"));
}

TEST_F(Completion, RefusalsAndRollbacks) {
  const auto before = snapshot();
  auto no_id = order_;
  no_id.id.reset();
  EXPECT_EQ(types::fmt_app_error(
                complete_fueling(db_.store(), no_id, simple_pricing, counting_balance(), completed_at_).error()),
            "dispenser_error.order_id_not_found");
  auto other_line = order_;
  // The fuel line is looked up by this id, so one that matches no line of the order is refused.
  other_line.fueling_order_item_id = "elsewhere";
  EXPECT_EQ(types::fmt_app_error(
                complete_fueling(db_.store(), other_line, simple_pricing, counting_balance(), completed_at_).error()),
            "dispenser_error.order_item_not_found");
  auto no_fueling = order_;
  no_fueling.items[0].fueling_order.reset();
  EXPECT_EQ(types::fmt_app_error(
                complete_fueling(db_.store(), no_fueling, simple_pricing, counting_balance(), completed_at_).error()),
            "database_error.No fueling order found");
  // Changes the balance first and fails afterwards, which leaves a write to be rolled back.
  const ProductBalance failing = [this](SQLite::Database& tx, const std::string& id) -> types::Result<void> {
    (void)counting_balance()(tx, id);
    return std::unexpected(types::AppError::Database("balance failed"));
  };
  EXPECT_FALSE(complete_fueling(db_.store(), order_, simple_pricing, failing, completed_at_));
  // Blocks just the update of the order's total; writes to the other tables still pass and have to
  // be undone.
  db_.exec("CREATE TRIGGER refuse BEFORE UPDATE OF summ ON orders BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(complete_fueling(db_.store(), order_, simple_pricing, counting_balance(), completed_at_));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace dorvant::usecases
