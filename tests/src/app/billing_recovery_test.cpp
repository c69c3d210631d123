/*
 * Runs the start-up billing recovery against a station database seeded with the leftovers of a
 * crash. The fixture creates pours through the real order path, closes one by hand, and each test
 * compares the stored rows and the printed report after recover_contract_billing. The recovery
 * retries the settlement journal first, then frees cards, then recomputes product reserves and
 * contract holds. The last test leaves recovery aside and drives the conditional reservation
 * updates on one connection.
 */
#include "app/billing_recovery.hpp"

#include <gtest/gtest.h>

#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_store_journal.hpp"
#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "support/decimal_text.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::app {
namespace {

using dorvant::testing::dec;
using repositories::table_hold_targets;

// A station after a crash: open pours on a quota (10 + 15 litres), on a contract's money limit
// (150) and on a card; a closed pour; cards and reserved sums as a crash left them.
class BillingRecovery : public ::testing::Test {
 protected:
  // The seeded reserved sums deliberately disagree with the open pours: K-idle starts at 42.5 with
  // no pour behind it, so a recovery that left old values in place would be noticed.
  BillingRecovery() {
    db_.put_product("p1", "AI-92", "Fuel", "12.5");
    db_.put_client("c1", "Fleet");
    db_.put_contract("K-quota", "0", "0", "Active", "", "", "5000");
    db_.put_contract("K-money", "999", "0", "Active", "", "", "5000");
    db_.put_contract("K-idle", "42.5", "0", "Active", "", "", "5000");
    db_.put_contract("K-nolimit", "7", "0");
    db_.put_contract_product("CP-vol", "K-quota", "p1", "1000", "3", "Volume");
    db_.put_contract_product("CP-sum", "K-quota", "p1", "1000", "9", "Sum");
    db_.put_card("card-open", "Pour");
    db_.put_card("card-stuck", "Pour");
    db_.put_card("card-ready", "Ready");
    const auto amount = records::PresetType::Amount;
    pour({"K-quota", "card-open", "CP-vol", "10", records::PresetType::Volume});
    pour({"K-quota", std::nullopt, "CP-vol", "15", records::PresetType::Volume});
    pour({"K-money", std::nullopt, std::nullopt, "150", amount});
    const auto closed = pour({"K-money", "card-stuck", std::nullopt, "80", amount});
    // Setting d_move directly ends the pour without running any settlement, which leaves
    // card-stuck in Pour with no open pour to justify it.
    db_.exec("UPDATE orders SET d_move = '2026-02-01T00:00:00+00:00' WHERE id = '" + closed + "'");
  }
  struct PourRow {
    // The rows above are filled by position: contract, card, then contract product. Reordering
    // these members would silently swap ids, as all three have the same type.
    std::optional<std::string> contract_id, card_id, contract_product_id;
    std::string preset;
    records::PresetType type = records::PresetType::Volume;
  };
  std::string pour(const PourRow& p) {
    usecases::DispenserOrderRequest request;
    request.device_id = "dev";
    request.contract_id = p.contract_id;
    request.card_id = p.card_id;
    request.contract_product_id = p.contract_product_id;
    request.nozzle = db_.nozzle_of("p1");
    request.preset = dec(p.preset);
    request.price = dec("12.5");
    request.preset_type = p.type;
    auto order = usecases::create_dispenser_order(db_.store(), request, repositories::testing::simple_pricing,
                                                  repositories::testing::store_now());
    // A fatal ASSERT cannot be used in a function that returns a value, so a refused order is
    // recorded as a failure and an empty id is returned.
    EXPECT_TRUE(order) << (order ? "" : order.error().text());
    return order ? *order->id : "";
  }
  // Returns what recovery printed, since the report on stdout is part of what the tests compare.
  std::string recover() {
    ::testing::internal::CaptureStdout();
    recover_contract_billing(db_.store(), table_hold_targets(), types::SystemClock::instance().now_utc());
    return ::testing::internal::GetCapturedStdout();
  }
  repositories::testing::OrderStation db_;
};

TEST_F(BillingRecovery, HoldsAreRecomputedFromTheOpenPoursAndStuckCardsReleased) {
  // The exact comparison also proves that recomputing the holds prints nothing when it succeeds.
  EXPECT_EQ(recover(), "[billing-recovery] released 1 stuck Pour card(s)\n");
  // An open pour still names this card, so it must stay locked.
  EXPECT_EQ(db_.cell("cards", "state", "card-open"), "Pour");
  EXPECT_EQ(db_.cell("cards", "state", "card-stuck"), "Ready");
  EXPECT_EQ(db_.cell("cards", "state", "card-ready"), "Ready");
  // The two open volume pours give 10 + 15 = 25; CP-sum has no open pour and drops to 0.
  EXPECT_EQ(db_.amount("contract_products", "reserved", "CP-vol"), dec("25"));
  EXPECT_EQ(db_.amount("contract_products", "reserved", "CP-sum"), dec("0"));
  // Quota pours never count against the money limit; the closed pour no longer holds anything.
  EXPECT_EQ(db_.cell("contracts", "limit_reserved", "K-quota"), "0");
  // Only the open pour of 150 counts; including the closed one would give 230.
  EXPECT_EQ(db_.cell("contracts", "limit_reserved", "K-money"), "150.0");
  EXPECT_EQ(db_.cell("contracts", "limit_reserved", "K-idle"), "0");
  EXPECT_EQ(db_.cell("contracts", "limit_reserved", "K-nolimit"), "7");  // no money limit: left alone
  // A second start finds nothing left to do.
  EXPECT_EQ(recover(), "");
}

TEST_F(BillingRecovery, FailedSettlementsAreAppliedAgainAndUnreadableOnesStayPending) {
  // O1 names an operation the retry knows and must succeed. O2 carries an unknown operation name,
  // so it can only fail, and it must not keep O1 from being applied.
  usecases::journal_failed_settlement(db_.store(), "O1", repositories::kOpContractAmount, "K-idle", dec("40"),
                                      dec("-40"), "database_error.locked", repositories::testing::store_now());
  usecases::journal_failed_settlement(db_.store(), "O2", "cpquota", "CP-vol", dec("-1"), dec("-1"), "x",
                                      repositories::testing::store_now());
  const auto out = recover();
  // Only the start is compared because the fixture's stuck card adds its own release line after
  // the journal's.
  EXPECT_TRUE(out.starts_with(
      "[settlement-journal] retry failed for cpquota CP-vol (order O2, attempt 2): validation_error.unknown "
      "settlement journal op: cpquota\n"
      "[billing-recovery] settlement journal: 1 re-applied, 1 still pending\n"))
      << out;
  EXPECT_EQ(db_.text("SELECT last_error FROM settlement_journal WHERE order_id = 'O2'"),
            "validation_error.unknown settlement journal op: cpquota");
  EXPECT_EQ(db_.amount("contracts", "limit_spent", "K-idle"), dec("40"));
  // A journalled row starts with one attempt, the settlement that failed. A successful retry
  // leaves that number alone, while a failed one raises it, so O2 ends at 2.
  EXPECT_EQ(db_.text("SELECT status || '/' || attempts FROM settlement_journal WHERE order_id = 'O1'"), "Done/1");
  EXPECT_EQ(db_.text("SELECT status || '/' || attempts FROM settlement_journal WHERE order_id = 'O2'"), "Pending/2");
  // The entry that could not be read must leave the quota it names unchanged.
  EXPECT_EQ(db_.amount("contract_products", "count", "CP-vol"), dec("1000"));
}

TEST_F(BillingRecovery, AMissingConnectionReportsEachOperationAndStopsNothing) {
  // A store without a connection makes each step fail at its first access to the database.
  const database::DataStore unconnected(nullptr, std::nullopt);
  ::testing::internal::CaptureStdout();
  recover_contract_billing(unconnected, table_hold_targets(), types::SystemClock::instance().now_utc());
  // The expected text fixes the order of the four steps as well: each reports its own failure and
  // the next one still runs.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[billing-recovery] settlement journal retry failed: db_connection_error\n"
            "[billing-recovery] pour-card reconciliation failed: db_connection_error\n"
            "[billing-recovery] contract_products.reserved reconciliation failed: db_connection_error\n"
            "[billing-recovery] contracts.limit_reserved reconciliation failed: db_connection_error\n");
}

// The conditional reservations: equality passes, one more hundredth does not, and the update
// itself decides when two starts read the same availability.
TEST_F(BillingRecovery, ReservationsSucceedOnlyWhileEnoughIsLeft) {
  // This leaves 100 - 90 = 10 on the quota, and the next line leaves 1000 - 900 - 0 = 100 on the
  // money limit.
  db_.exec("UPDATE contract_products SET count = 100, reserved = 90 WHERE id = 'CP-vol'");
  db_.exec("UPDATE contracts SET limit_amount = '1000', limit_spent = '900', limit_reserved = '0' WHERE id = 'K-idle'");
  // The connection wraps the leased database, so the lease is declared first and outlives it.
  auto lease = db_.store().acquire();
  const database::Conn conn(lease->db());
  struct ReserveCase {
    bool quota;
    std::string id, amount;
    bool taken;
  };
  // The rows depend on their order. On CP-vol 10.01 is refused, 10 brings the reserve to 100, and
  // then even 0.01 is refused. An unknown row and a contract without a money limit answer false,
  // not an error.
  const ReserveCase cases[] = {
      {true, "CP-vol", "10.01", false}, {true, "CP-vol", "10", true},       {true, "CP-vol", "0.01", false},
      {true, "CP-none", "1", false},    {false, "K-idle", "100.01", false}, {false, "K-idle", "100", true},
      {false, "K-idle", "1", false},    {false, "K-nolimit", "1", false},
  };
  const auto kReserveNow = types::SystemClock::instance().now_utc();
  for (const auto& c : cases) {
    const auto taken = c.quota ? repositories::reserve_contract_product_quota(conn, c.id, dec(c.amount), kReserveNow)
                               : repositories::reserve_contract_limit(conn, c.id, dec(c.amount), kReserveNow);
    // Two results are told apart here: whether the update could run at all, and, inside it,
    // whether the amount was reserved.
    ASSERT_TRUE(taken) << c.id;
    EXPECT_EQ(*taken, c.taken) << c.id << " " << c.amount;
  }
  // 90 + 10 = 100: the refused attempts left no trace in the reserve.
  EXPECT_EQ(db_.amount("contract_products", "reserved", "CP-vol"), dec("100"));
  EXPECT_EQ(db_.cell("contracts", "limit_reserved", "K-idle"), "100.0");
}

}  // namespace
}  // namespace dorvant::app
