// products.balance follows every change of the counted lines at the cost of the change: after
// each step of a till's day (adds, count changes, removals, returns, a posted receipt, a pour,
// deletions, closes) the stored figure is exactly the one the full recompute from every line
// gives. And each add answers the order and the product exactly as stored once it committed
// (the till shows that answer until it reads the order again), whatever lines the order holds,
// and leaves the order's one pending change record with the row's data as stored, as the opening
// does; it refuses a missing product before a missing order.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_items.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_parse.hpp"
#include "support/decimal_text.hpp"
#include "sync/entity_mapper.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using records::OrderType;
using repositories::testing::simple_pricing;

// Runs the order use cases against a test database with three products and compares what they
// leave in products, orders and sync_queue with values read back or recomputed from the same
// database. Orders enter the active list on opening or after a pour; line edits, closes and
// deletions are then handed that same list. Balances are checked by a recompute in a transaction
// that is not committed, so a check leaves the stored figure alone. The order of calls matters,
// because later steps work on the orders and stock of earlier ones.
const char* const kStockProducts[] = {"p-tea", "p-oil", "p-fuel"};

// A till selling tea (2.50), oil (4, 12 % tax) and fuel (12 000 a litre).
class StockTill : public ::testing::Test {
 protected:
  StockTill() {
    db_.put_product("p-tea", "Tea", "Product", "2.50");
    db_.put_product("p-oil", "Oil", "Product", "4", "12");
    db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12000");
  }

  // The edit holds the pricing by reference: it lives as long as the fixture.
  const LinePricing pricing_{simple_pricing};
  // The time is fixed, so a read that passes edit().now uses the very instant the add was given.
  // The address of active_ lets the add put its answer into the till's list itself.
  LineEdit edit() {
    return LineEdit{db_.store(), pricing_, stored_product_balance(), *types::parse_rfc3339("2026-06-01T10:00:00+00:00"),
                    &active_};
  }
  static IncomeContext admin() { return IncomeContext{{records::RoleType::Administrator}, "u-admin", {}}; }

  // create_order is not given the active list, so the opened order is put there by hand; the later
  // close looks it up in that list.
  std::string open(OrderType type) {
    auto order = create_order(db_.store(), NewOrder{type, std::nullopt, "till-1", std::nullopt},
                              repositories::testing::store_now());
    EXPECT_TRUE(order) << order.error().text();
    insert_active_order(active_, *order);
    return *order->id;
  }
  // The count is a change to the line, not its new total: "2", then "1.5", then "-0.5" leave 3 on
  // it. On failure ASSERT_TRUE ends just this helper, and the calling test runs on.
  void add(const std::string& order, const char* product, const char* count,
           std::optional<types::Decimal> price = std::nullopt) {
    auto added = add_item_to_order(edit(), records::AddProductDTO{order, product, dec(count), price}, admin());
    ASSERT_TRUE(added) << types::fmt_app_error(added.error());
  }
  std::string line_of(const std::string& order, const char* product) {
    return db_.text("SELECT id FROM order_items WHERE order_id = '" + order + "' AND product_id = '" + product + "'");
  }
  // The fault is a callback that is told which step the close has reached; an error returned from
  // it makes the close fail there. The empty default injects nothing.
  CloseScope scope(CloseFault fault = {}) {
    return CloseScope{db_.store(),
                      types::SystemClock::instance().now_utc(),
                      active_,
                      {},
                      admin(),
                      simple_pricing,
                      stored_product_balance(),
                      repositories::table_hold_targets(),
                      {},
                      std::move(fault)};
  }
  // Reads the total from the order's row at the moment of the call, so build the payment after the
  // last add: a line added later would leave it unequal to the total.
  records::CloseOrderDTO paid_in_full(const std::string& order) {
    records::CloseOrderDTO dto{order, {}};
    dto.payments.push_back(records::PaymentDTO{records::PaymentType::Cash, db_.amount("orders", "summ", order), 0, "",
                                               "", "", std::nullopt});
    return dto;
  }
  // Closed with one cash payment of its total.
  void close(const std::string& order) {
    auto closed = close_order(scope(), paid_in_full(order));
    ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  }
  void remove(const std::string& order) {
    auto gone = soft_delete_order(db_.store(), active_, order, repositories::table_hold_targets(),
                                  stored_product_balance(), {}, repositories::testing::store_now());
    ASSERT_TRUE(gone) << types::fmt_app_error(gone.error());
  }
  // A pour of `volume` litres on its own order, completed as the pump reported it.
  std::string pour(const char* volume) {
    // The preset of 50 litres is just the amount ordered. Stock loses the pumped volume set below,
    // so pour("10.5") takes 10.5 off the fuel balance and not 50.
    DispenserOrderRequest request;
    request.device_id = "till-1";
    request.nozzle = db_.nozzle_of("p-fuel");
    request.preset = dec("50");
    request.price = dec("12000");
    auto order = create_dispenser_order(db_.store(), request, simple_pricing, repositories::testing::store_now());
    EXPECT_TRUE(order) << types::fmt_app_error(order.error());
    // This is a copy of the item's fuelling. The volume is written to the store first and the
    // stored result put back into the order, so complete_fueling gets an order that agrees with
    // the store.
    auto fueling = *order->items[0].fueling_order;
    fueling.volume = dec(volume);
    order->items[0].fueling_order =
        *repositories::update_fueling_order(db_.store(), fueling, repositories::testing::store_now());
    auto done = complete_fueling(db_.store(), *order, simple_pricing, stored_product_balance(),
                                 types::SystemClock::instance().now_utc());
    EXPECT_TRUE(done) << types::fmt_app_error(done.error());
    insert_active_order(active_, *done);
    return *order->id;
  }

  // The stored balance, then the one the full recompute sets (rolled back), each as SQLite holds it.
  std::pair<std::string, std::string> stored_and_recomputed(const char* product) {
    // typeof is part of the text so that the storage class is compared along with the digits: a
    // balance held as text and the same figure held as real read differently.
    const std::string read =
        std::string("SELECT typeof(balance) || ' ' || balance FROM products WHERE id = '") + product + "'";
    const auto stored = db_.text(read);
    // The transaction ends uncommitted when the function returns. Were the recompute kept, it
    // would repair a wrong balance and hide the error from later steps. The second read goes
    // through tx->db(), where the uncommitted figure is visible.
    auto tx = db_.store().begin();
    EXPECT_TRUE(tx);
    EXPECT_TRUE(repositories::recalc_product_balance(tx->db(), std::string_view(product)));
    const auto recomputed = tx->db().execAndGet(read).getString();
    return {stored, recomputed};
  }

  // The order's pending change records, and its row's data as stored, serialised.
  std::pair<std::string, std::string> queued_and_stored(const std::string& order) {
    // Pending records are joined into one text: two would read as "a | b" and could not equal the
    // data of a single row. Equality of the returned pair therefore also shows that exactly one
    // record is pending.
    const auto queued =
        db_.text("SELECT group_concat(data, ' | ') FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" +
                 order + "' AND synced = 0");
    auto lease = db_.store().acquire();
    EXPECT_TRUE(lease);
    const auto data = sync::serialize_entity_by_id(lease->db(), "orders", order);
    EXPECT_TRUE(data && *data);
    return {queued, data && *data ? types::to_json_text(**data) : std::string()};
  }

  repositories::testing::OrderStation db_;
  station::ActiveOrders active_;
};

TEST_F(StockTill, EveryLineChangeLeavesTheBalanceTheFullRecomputeGives) {
  // The steps fill in these ids as they run and capture them by reference, so a step moved ahead
  // of the one that opens its order would work on an empty id.
  std::string sale, receipt, back, write_off, fuel, last;
  struct StockStep {
    const char* name;
    std::function<void()> run;
  };
  // The comma expressions run left to right, so an id is assigned before the add that reads it. On
  // the first sale 2 + 1.5 − 0.5 makes 3 tea, which the later −3 brings to zero. Oil of 0.1 and
  // 0.2 must give exactly 0.3; binary floating point would give 0.30000000000000004, and the text
  // comparison would show it.
  const std::vector<StockStep> steps = {
      {"a sale line of 2 tea", [&] { sale = open(OrderType::Sale), add(sale, "p-tea", "2"); }},
      {"1.5 tea more on the line", [&] { add(sale, "p-tea", "1.5"); }},
      {"0.5 tea taken off", [&] { add(sale, "p-tea", "-0.5"); }},
      {"0.1 and 0.2 oil", [&] { add(sale, "p-oil", "0.1"), add(sale, "p-oil", "0.2"); }},
      {"an open receipt of 10 tea counts nothing",
       [&] { receipt = open(OrderType::Income), add(receipt, "p-tea", "10"); }},
      {"its price changed",
       [&] {
         auto priced = set_order_item_price(
             edit(), records::SetOrderItemPriceDTO{receipt, line_of(receipt, "p-tea"), dec("1.75")}, admin());
         ASSERT_TRUE(priced) << types::fmt_app_error(priced.error());
       }},
      {"the receipt posted", [&] { close(receipt); }},
      {"a return of 1.25 tea", [&] { back = open(OrderType::Returns), add(back, "p-tea", "1.25"); }},
      {"the oil line removed",
       [&] {
         auto removed = remove_order_item(edit(), records::RemoveOrderItemDTO{sale, line_of(sale, "p-oil")}, {});
         ASSERT_TRUE(removed) << types::fmt_app_error(removed.error());
       }},
      {"the tea line brought to zero", [&] { add(sale, "p-tea", "-3"); }},
      {"the return deleted with its line", [&] { remove(back); }},
      {"a write-off of 0.3 tea closed",
       [&] { write_off = open(OrderType::WriteOff), add(write_off, "p-tea", "0.3"), close(write_off); }},
      {"a pour of 10.5 litres completed", [&] { fuel = pour("10.5"); }},
      {"the pour's order closed", [&] { close(fuel); }},
      {"a sale of 4 tea and 1 fuel closed",
       [&] { last = open(OrderType::Sale), add(last, "p-tea", "4"), add(last, "p-fuel", "1"), close(last); }},
      {"the emptied sale deleted", [&] { remove(sale); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    for (const char* product : kStockProducts) {
      const auto [stored, recomputed] = stored_and_recomputed(product);
      EXPECT_EQ(stored, recomputed) << product;
    }
  }
  // Fixed figures are needed too, because stored and recomputed could agree on the same wrong
  // value. The first sale's tea and the returned 1.25 are gone by now and count nothing.
  EXPECT_EQ(db_.amount("products", "balance", "p-tea"), dec("5.7"));  // 10 received − 0.3 − 4
  EXPECT_EQ(db_.amount("products", "balance", "p-oil"), dec("0"));
  // The 10.5 litres poured and the 1 sold as a plain line; none was received, so the balance goes
  // below zero.
  EXPECT_EQ(db_.amount("products", "balance", "p-fuel"), dec("-11.5"));
}

TEST_F(StockTill, AFailedCloseTakesBackTheBalanceItsMoveGave) {
  const auto receipt = open(OrderType::Income);
  add(receipt, "p-tea", "10");
  const auto before = stored_and_recomputed("p-tea").first;
  // Each pass fails the close at one chosen step and lets the others through. The receipt must
  // stay open, since the next pass closes it again.
  for (const auto failing : {CloseStep::OrderMoved, CloseStep::Queued}) {
    SCOPED_TRACE(static_cast<int>(failing));
    const auto refused = close_order(scope([failing](CloseStep at) -> types::Result<void> {
                                       if (at == failing) return std::unexpected(types::AppError::Database("full"));
                                       return {};
                                     }),
                                     paid_in_full(receipt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(stored_and_recomputed("p-tea").first, before) << "the posting rolled back with the move";
  }
  // The same receipt now posts without a fault. A balance of 10 shows that neither failed attempt
  // left its own 10 behind, which would make 20 or 30.
  close(receipt);
  EXPECT_EQ(db_.amount("products", "balance", "p-tea"), dec("10"));
}

// A deletion and its change record for the central server commit together: a queue that
// refuses the record leaves the order and the stock as they were, and a deletion that stands is
// queued.
TEST_F(StockTill, ADeletionCommitsWithItsChangeRecord) {
  const auto sale = open(OrderType::Sale);
  add(sale, "p-tea", "2");
  const auto before = stored_and_recomputed("p-tea").first;
  // The central server's copy of the order, as queued: deleted or not.
  const auto queued_deleted = [&] {
    // json_extract gives SQL NULL for a missing key and for a JSON null alike, so a record yields
    // 1 just when it carries a deletion date. COALESCE turns the NULL that MAX gives for no
    // pending records into 0.
    return db_.text(
        "SELECT COALESCE(MAX(json_extract(data, '$.deleted_at') IS NOT NULL), 0) FROM sync_queue WHERE "
        "entity_type = 'orders' AND entity_id = '" +
        sale + "' AND synced = 0");
  };
  ASSERT_EQ(queued_deleted(), "0");
  // The trigger makes inserts into sync_queue fail with an SQL error while the orders and products
  // tables still accept writes. It must be dropped before the deletion is tried again.
  db_.exec("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'full'); END");
  const auto refused = soft_delete_order(db_.store(), active_, sale, repositories::table_hold_targets(),
                                         stored_product_balance(), {}, repositories::testing::store_now());
  EXPECT_FALSE(refused) << "the deletion stood without its change record";
  EXPECT_EQ(db_.text("SELECT deleted_at IS NULL FROM orders WHERE id = '" + sale + "'"), "1");
  EXPECT_EQ(stored_and_recomputed("p-tea").first, before);
  db_.exec("DROP TRIGGER refuse_queue");
  // Lists the order again as the store now holds it, so the second deletion starts from an active
  // order whatever the refused one did to the list.
  insert_active_order(active_, *repositories::find_order_by_id(db_.store(), sale, repositories::testing::store_now()));
  remove(sale);
  EXPECT_EQ(db_.text("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + sale + "'"), "1");
  EXPECT_EQ(queued_deleted(), "1") << "the deletion is not queued for the central server";
}

TEST_F(StockTill, EachAddAnswersTheOrderAndTheProductAsStored) {
  struct AddStep {
    const char* product;
    const char* count;
    const char* price;  // nullptr: none given
  };
  struct AddCase {
    const char* name;
    OrderType type;
    std::vector<AddStep> steps;
    std::size_t lines;  // live lines at the end
  };
  // In the third case tea goes 1 + 3 and oil 2 + 0.5, still two lines. In the fourth, tea goes 2 −
  // 2 and its line disappears, leaving the oil. The receipt's two oil adds share one line.
  const std::vector<AddCase> cases = {
      {"a first line", OrderType::Sale, {{"p-tea", "1", nullptr}}, 1},
      {"a taxed product beside it", OrderType::Sale, {{"p-tea", "1", nullptr}, {"p-oil", "2", nullptr}}, 2},
      {"the same product again merges into its line",
       OrderType::Sale,
       {{"p-tea", "1", nullptr}, {"p-oil", "2", nullptr}, {"p-tea", "3", nullptr}, {"p-oil", "0.5", nullptr}},
       2},
      {"a count down to nothing takes the line away",
       OrderType::Sale,
       {{"p-oil", "1", nullptr}, {"p-tea", "2", nullptr}, {"p-tea", "-2", nullptr}},
       1},
      {"a goods receipt at its own price",
       OrderType::Income,
       {{"p-oil", "3", "3.5"}, {"p-tea", "1", nullptr}, {"p-oil", "1", "3.5"}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = open(c.type);
    {
      const auto [queued, stored] = queued_and_stored(id);
      EXPECT_EQ(queued, stored) << "the opening queues its row as stored";
    }
    for (const auto& step : c.steps) {
      SCOPED_TRACE(std::string(step.product) + " " + step.count);
      std::optional<types::Decimal> price;
      if (step.price) price = dec(step.price);
      const auto added =
          add_item_to_order(edit(), records::AddProductDTO{id, step.product, dec(step.count), price}, admin());
      ASSERT_TRUE(added) << types::fmt_app_error(added.error());
      // Read at the time the add was given, so a difference in the JSON cannot come from the
      // clock.
      const auto stored = repositories::find_order_by_id(db_.store(), id, edit().now);
      ASSERT_TRUE(stored) << types::fmt_app_error(stored.error());
      EXPECT_EQ(types::write_json(added->first), types::write_json(*stored));
      const auto product = repositories::find_product_by_id(db_.store(), step.product, edit().now);
      ASSERT_TRUE(product);
      EXPECT_EQ(types::write_json(added->second), types::write_json(*product));
      const auto held = find_active_order(active_, id);
      ASSERT_TRUE(held);
      EXPECT_EQ(types::write_json(*held), types::write_json(added->first)) << "the till holds the answer";
      const auto [queued, stored_data] = queued_and_stored(id);
      EXPECT_EQ(queued, stored_data) << "one pending change, the row as the add left it";
    }
    EXPECT_EQ(repositories::find_order_by_id(db_.store(), id, edit().now)->items.size(), c.lines);
  }
}

TEST_F(StockTill, AnAddRefusesAMissingProductBeforeAMissingOrder) {
  // Unlike p-none this product has a row, yet the add must answer exactly as if it had none.
  db_.put_product("p-gone", "Gone", "Product", "1", "", false, true);
  const auto id = open(OrderType::Sale);
  const auto moved = open(OrderType::Sale);
  // The move date is written straight into the row while the active list still holds the order as
  // opened, so the refusal has to come from the stored row.
  db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + moved + "'");
  struct RefusedAdd {
    const char* order;
    const char* product;
    const char* error;
  };
  // The first case lacks both product and order and must name the product, which fixes the order
  // of the two checks.
  const std::vector<RefusedAdd> cases = {
      {"no-such-order", "p-none", "db_data_not_found.product_not_found"},
      {"no-such-order", "p-tea", "dispenser_error.order_not_found"},
      {id.c_str(), "p-gone", "db_data_not_found.product_not_found"},
      {id.c_str(), "p-none", "db_data_not_found.product_not_found"},
      {moved.c_str(), "p-tea", "dispenser_error.order_already_moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + c.product);
    const auto added = add_item_to_order(edit(), records::AddProductDTO{c.order, c.product, dec("1"), {}}, admin());
    ASSERT_FALSE(added);
    EXPECT_EQ(types::fmt_app_error(added.error()), c.error);
  }
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM order_items"), 0) << "nothing was written";
}

}  // namespace
}  // namespace dorvant::usecases
