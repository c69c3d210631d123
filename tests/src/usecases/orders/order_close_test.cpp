/*
 * Checks that closing an order is all or nothing: payments are matched to the total, the order is
 * moved, and stock and change records are written, while a refusal or an injected failure leaves
 * the order open and listed. open_sale builds an order through the use cases and puts it in the
 * active list; close_order then gets that list in a scope, with the payments made by paid. Results
 * are read from the returned order, the list and the tables. The last test uses no database and
 * calls the date, price and settings rules for goods receipts directly.
 */
#include "usecases/orders/order_close.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_income.hpp"
#include "usecases/orders/order_items.hpp"
#include "usecases/orders/order_payments.hpp"
#include "repositories/orders/order_repository.hpp"
#include "sync/entity_mapper.hpp"
#include "shared/types/time_parse.hpp"
#include "support/decimal_text.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using repositories::testing::simple_pricing;

// A till with one shop product (price 5, no tax) and the orders it opens.
class ClosingTill : public ::testing::Test {
 protected:
  ClosingTill() { db_.put_product("p-water", "Water", "Product", "5"); }

  // The edit holds the pricing by reference: it lives as long as the fixture.
  const LinePricing pricing_{simple_pricing};
  // The till's list is not passed here, so an add cannot update it; whoever adds must insert or
  // replace the order in active_ afterwards.
  LineEdit edit() { return LineEdit{db_.store(), pricing_, stored_product_balance(), now()}; }
  static types::UtcTime now() { return *types::parse_rfc3339("2026-06-01T10:00:00+00:00"); }

  // An open order of `count` waters (total 5 × count), in the till's list.
  std::string open_sale(const char* count, records::OrderType type = records::OrderType::Sale) {
    // The order is listed after the add and from the add's answer, so the listed copy already
    // carries its line and total.
    auto order = create_order(db_.store(), NewOrder{type, std::nullopt, "till-1", std::nullopt}, now());
    EXPECT_TRUE(order) << order.error().text();
    records::AddProductDTO add{*order->id, "p-water", dec(count), std::nullopt};
    IncomeContext admin{{records::RoleType::Administrator}, "u1", {}};
    auto added = add_item_to_order(edit(), add, admin);
    EXPECT_TRUE(added) << added.error().text();
    insert_active_order(active_, added->first);
    return *order->id;
  }

  // The user id matters: a closed order must name u-seller as the one who moved it. The time is
  // taken when the scope is built, so a test that needs it later has to keep the scope.
  CloseScope scope(CloseFault fault = {}) {
    return CloseScope{db_.store(),
                      types::SystemClock::instance().now_utc(),
                      active_,
                      {},
                      IncomeContext{{records::RoleType::Seller}, "u-seller", {}},
                      simple_pricing,
                      stored_product_balance(),
                      repositories::table_hold_targets(),
                      {},
                      std::move(fault)};
  }

  // Makes one payment per text, all of the same type: {"4", "6.00"} gives two that together pay
  // 10. An empty list means a close without payments.
  static records::CloseOrderDTO paid(const std::string& id, std::vector<const char*> sums,
                                     records::PaymentType type = records::PaymentType::Cash) {
    records::CloseOrderDTO dto{id, {}};
    for (const auto* s : sums) dto.payments.push_back(records::PaymentDTO{type, dec(s), 0, "", "", "", std::nullopt});
    return dto;
  }

  // Everything the close may write, as one text: the order row, its payments, its lines, the
  // product balance and the change queue.
  std::string snapshot(const std::string& id) {
    // In SQLite a NULL joined with || makes the whole text NULL, and an open order has no move
    // date; without COALESCE its snapshot would lose the total and version. The queue is counted
    // as a whole, so a record left behind for another entity shows as well.
    return db_.text(
               "SELECT COALESCE(d_move, '-') || '|' || summ || '|' || version || '|' || "
               "COALESCE(moved_by_user_id, '-') FROM orders WHERE id = '" +
               id + "'") +
           " pay:" + std::to_string(db_.number("SELECT COUNT(*) FROM payments WHERE order_id = '" + id + "'")) +
           " lines:" + std::to_string(db_.number("SELECT COUNT(*) FROM order_items WHERE order_id = '" + id + "'")) +
           " balance:" + db_.text("SELECT balance FROM products WHERE id = 'p-water'") +
           " queued:" + std::to_string(db_.number("SELECT COUNT(*) FROM sync_queue"));
  }

  repositories::testing::OrderStation db_;
  station::ActiveOrders active_;
};

TEST_F(ClosingTill, PaymentsMustMatchTheTotal) {
  struct PaymentCase {
    const char* name;
    std::vector<const char*> sums;
    records::PaymentType type;
    const char* error;  // nullptr: closed
  };
  // Amounts compare by value, so 10.0 pays a total of 10. The message tells which check refused: a
  // gap of 0.01 passes the tolerant first check and is stopped by the exact one at the move ("does
  // not match"), while a gap of 0.02 already fails the first ("must equal").
  const std::vector<PaymentCase> cases = {
      {"equal with another scale", {"10.0"}, records::PaymentType::Cash, nullptr},
      {"split in two", {"4", "6.00"}, records::PaymentType::CashlessCard, nullptr},
      {"one tiyin short passes the first check, not the move",
       {"9.99"},
       records::PaymentType::Cash,
       "validation_error.Payment total (9.99) does not match order total (10)"},
      {"two tiyin short",
       {"9.98"},
       records::PaymentType::Cash,
       "validation_error.Payments sum (9.98) must equal order total (10)"},
      {"none stored, none given",
       {},
       records::PaymentType::Cash,
       "validation_error.Cannot close order without any payments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = open_sale("2");
    const auto closed = close_order(scope(), paid(id, c.sums, c.type));
    if (c.error == nullptr) {
      ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
      EXPECT_TRUE(closed->d_move);
      EXPECT_EQ(closed->moved_by_user_id, "u-seller");
      EXPECT_EQ(closed->payments.size(), c.sums.size());
      EXPECT_FALSE(find_active_order(active_, id));
      // An unset date would appear as null without quotes, so the pattern matches just a record
      // whose move date is set, its text starting with the 2 of the year.
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + id +
                           "' AND data LIKE '%d_move\":\"2%'"),
                1);
    } else {
      ASSERT_FALSE(closed);
      EXPECT_EQ(types::fmt_app_error(closed.error()), c.error);
      EXPECT_TRUE(find_active_order(active_, id)) << "a refused order stays on the till";
      EXPECT_EQ(db_.text("SELECT COALESCE(d_move, 'open') FROM orders WHERE id = '" + id + "'"), "open");
    }
  }
}

TEST_F(ClosingTill, AFailureAtAnyStepLeavesTheOrderAsItWasWithNothingQueued) {
  const CloseStep steps[] = {CloseStep::PaymentsReplaced, CloseStep::FuelingSettled,     CloseStep::OrderMoved,
                             CloseStep::PaymentsChecked,  CloseStep::BalancesRecomputed, CloseStep::Queued};
  for (const auto step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    const auto id = open_sale("3");
    // A payment already stored gives the step that replaces payments something to undo. The
    // snapshot is taken after it, so this payment must survive the failed close.
    ASSERT_TRUE(add_payment_to_order(
        db_.store(), records::CreatePaymentDTO{id, records::PaymentType::Cash, dec("15"), 0, "", "", "", {}}, now()));
    const auto before = snapshot(id);
    const auto failing = scope([step](CloseStep at) -> types::Result<void> {
      if (at == step) return std::unexpected(types::AppError::Database("disk I/O error"));
      return {};
    });
    const auto closed = close_order(failing, paid(id, {"15.00"}));
    ASSERT_FALSE(closed);
    EXPECT_EQ(types::fmt_app_error(closed.error()), "database_error.disk I/O error");
    EXPECT_EQ(snapshot(id), before);
    EXPECT_TRUE(find_active_order(active_, id));
    // The retry needs the order still listed and its rows unmoved. It also sells 3 waters, so
    // stock differs in the next round, which takes a snapshot of its own.
    ASSERT_TRUE(close_order(scope(), paid(id, {"15.00"}))) << "the same close goes through once nothing fails";
  }
}

// The close answers the order as it is stored once committed (each line's product with its
// balance after the move), and queues the order, each line in the lines' order and each payment,
// each with its row's data as stored.
TEST_F(ClosingTill, TheCloseAnswersAndQueuesTheOrderAsStored) {
  // Tea at 2.50 with 12 % tax comes to 2.80. With three waters at 5 the total is 17.80, which the
  // payments of 10 and 7.80 below meet exactly.
  db_.put_product("p-tea", "Tea", "Product", "2.50", "12");
  const auto id = open_sale("2");
  IncomeContext admin{{records::RoleType::Administrator}, "u1", {}};
  for (const char* product : {"p-tea", "p-water"}) {
    auto added = add_item_to_order(edit(), records::AddProductDTO{id, product, dec("1"), std::nullopt}, admin);
    ASSERT_TRUE(added) << types::fmt_app_error(added.error());
    // Without this the list would still hold the order as open_sale left it, with two waters and a
    // total of 10.
    replace_active_order(active_, added->first);
  }
  const auto close = scope();
  const auto closed = close_order(close, paid(id, {"10", "7.80"}));
  ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  const auto stored = repositories::find_order_by_id(db_.store(), id, close.now);
  ASSERT_TRUE(stored);
  EXPECT_EQ(types::write_json(*closed), types::write_json(*stored));

  // The ids of the order's rows in a table, in the rows' order, each after the given word.
  const auto ids = [&](const std::string& table, const std::string& word = "") {
    return db_.text("SELECT group_concat('" + word + "' || id, ' ') FROM (SELECT id FROM " + table +
                    " WHERE order_id = '" + id + "' ORDER BY rowid)");
  };
  // One comparison covers which records were queued and in what order: the order, its lines, its
  // payments. Opening the order and adding to it queue it too, so the single orders entry also
  // shows that no earlier record stands beside the new one.
  EXPECT_EQ(db_.text("SELECT group_concat(entity_type || ' ' || entity_id, ' ') FROM (SELECT entity_type, "
                     "entity_id FROM sync_queue WHERE entity_type IN ('orders', 'order_items', 'payments') ORDER BY "
                     "id)"),
            "orders " + id + " " + ids("order_items", "order_items ") + " " + ids("payments", "payments "));
  auto lease = db_.store().acquire();
  ASSERT_TRUE(lease);
  for (const char* type : {"orders", "order_items", "payments"}) {
    // The ids are split at spaces. The order's own id is used directly, because ids() finds rows
    // by their order_id.
    std::istringstream queued(std::string(type) == "orders" ? id : ids(type));
    for (std::string row_id; queued >> row_id;) {
      SCOPED_TRACE(std::string(type) + " " + row_id);
      const auto data = sync::serialize_entity_by_id(lease->db(), type, row_id);
      ASSERT_TRUE(data && *data);
      EXPECT_EQ(db_.text("SELECT data FROM sync_queue WHERE entity_type = '" + std::string(type) +
                         "' AND entity_id = '" + row_id + "'"),
                types::to_json_text(**data));
    }
  }
}

TEST_F(ClosingTill, TheClosingChecksRefuseBeforeAnythingIsWritten) {
  // This order stays open throughout: it must still be listed at the end, after the refusals and
  // the closes of the other two.
  const auto id = open_sale("1");
  EXPECT_EQ(types::fmt_app_error(close_order(scope(), paid("not-on-the-till", {"5"})).error()),
            "dispenser_error.order_not_found");

  // The sum of 5 is right for one water, so cash is refused for its type alone. The same sum as
  // CashlessFuel then goes through, so the refusal left the order fit to close.
  const auto contract = open_sale("1", records::OrderType::ContractSaleDispenser);
  EXPECT_EQ(types::fmt_app_error(close_order(scope(), paid(contract, {"5"})).error()),
            "validation_error.contract_order_payment_type_invalid: only CashlessFuel allowed");
  EXPECT_TRUE(close_order(scope(), paid(contract, {"5"}, records::PaymentType::CashlessFuel)));

  // Two waters make a total of 10, yet no payment is given; a plain sale is refused for that.
  const auto write_off = open_sale("2", records::OrderType::WriteOff);
  const auto moved = close_order(scope(), paid(write_off, {}));
  ASSERT_TRUE(moved) << "a write-off takes no payment";
  EXPECT_TRUE(moved->d_move);
  EXPECT_TRUE(find_active_order(active_, id));
}

TEST(IncomeRules, PriceAndDateRulesByRole) {
  const auto at = [](const char* text) { return *types::parse_rfc3339(text); };
  const auto now = at("2026-06-10T12:00:00+00:00");
  const auto created = at("2026-06-05T12:00:00+00:00");
  const std::vector<records::RoleType> seller{records::RoleType::Seller};
  const std::vector<records::RoleType> manager{records::RoleType::Manager};
  // Under the default settings a seller may neither backdate nor change a price. The lenient ones
  // allow both, with at most 3 days back.
  IncomeSettings strict;
  IncomeSettings lenient{3, true, true};

  struct IncomeDateCase {
    const char* name;
    types::UtcTime date;
    const std::vector<records::RoleType>& roles;
    IncomeSettings settings;
    const char* error;
  };
  // Both 300 s margins are inclusive. One nanosecond past the future margin is refused, so the
  // comparison must not round to seconds, and it binds a manager too. Backdating counts from the
  // order's creation: 72 h is exactly the 3 days of lenient, 73 h is too old. A manager is held
  // neither by the permission nor by the day limit.
  const std::vector<IncomeDateCase> dates = {
      {"now + 300 s", now + std::chrono::seconds(300), seller, strict, nullptr},
      {"now + 301 s", now + std::chrono::seconds(301), seller, strict, "validation_error.income_date_in_future"},
      {"now + 300 s + 1 ns", now + std::chrono::seconds(300) + std::chrono::nanoseconds(1), manager, strict,
       "validation_error.income_date_in_future"},
      {"300 s before creation needs no permission", created - std::chrono::seconds(300), seller, strict, nullptr},
      {"301 s before creation", created - std::chrono::seconds(301), seller, strict,
       "validation_error.income_backdate_forbidden"},
      {"allowed, within max_days", created - std::chrono::hours(72), seller, lenient, nullptr},
      {"allowed, beyond max_days", created - std::chrono::hours(73), seller, lenient,
       "validation_error.income_backdate_too_old"},
      {"a manager goes back as far as needed", created - std::chrono::hours(24 * 400), manager, strict, nullptr},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.name);
    const auto checked = check_income_date(c.settings, c.roles, c.date, created, now, true);
    // Success and a null expected error both become "ok", so one comparison covers accepted and
    // refused dates.
    EXPECT_EQ(checked ? "ok" : types::fmt_app_error(checked.error()), c.error ? c.error : "ok");
  }

  // 10.0 and 10.00 are the same price, so nothing counts as edited and the seller needs no
  // permission.
  EXPECT_TRUE(check_income_price(strict, seller, dec("10.0"), dec("10.00")));
  EXPECT_EQ(types::fmt_app_error(check_income_price(strict, seller, dec("10"), dec("11")).error()),
            "validation_error.income_price_edit_forbidden");
  EXPECT_TRUE(check_income_price(strict, manager, dec("10"), dec("11")));
  // Zero is an accepted price. Below it the role no longer helps: −1 is refused even for a manager
  // under lenient settings.
  EXPECT_TRUE(check_income_price(lenient, seller, dec("10"), dec("0")));
  EXPECT_EQ(types::fmt_app_error(check_income_price(lenient, manager, dec("10"), dec("-1")).error()),
            "validation_error.income_price_negative");

  // The stored number of days is clamped to the range 1 to 365: 0 and −5 become 1, 1000 becomes
  // 365, and 30 is kept.
  for (const auto& [stored, days] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {1000, 365}, {30, 30}}) {
    records::DeviceConfigEntity config;
    config.income_backdate_max_days = stored;
    EXPECT_EQ(income_settings_from_config(config).max_days, days) << stored;
  }
}

}  // namespace
}  // namespace dorvant::usecases
