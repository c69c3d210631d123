/*
 * Runs try_recover_ev_order against a local HTTP server that plays the charging service, then
 * checks what the recovery leaves behind. The fixture builds one open charging order tied to
 * transaction 77, in the store and in the till's active list. Each canned reply goes through a
 * real HTTP client, and the tests compare the stored rows, the till's entry and the emitted
 * events. Only a session reported as stopped may finish the order; other replies, or no client,
 * must leave it open.
 */
#include "usecases/ev/order_ev_recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "repositories/orders/order_repository.hpp"
#include "support/decimal_text.hpp"
#include "support/loopback_http.hpp"
#include "tests/src/usecases/ev/csms_transaction_json.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::csms_transaction_json;
using dorvant::testing::dec;
using dorvant::testing::LoopbackHttpServer;

// The paging figures are fixed at one page whatever the items, so a reply lacking session 77 gives
// no reason to ask for a second page.
std::string sessions_page(const std::string& items) {
  return LoopbackHttpServer::reply(200, "OK",
                                   R"({"items":[)" + items + R"(],"total":1,"page":1,"limit":100,"total_pages":1})");
}

// A charging order whose session 77 still runs on the till (price 1000 a kWh).
class EvRecoveryTill : public ::testing::Test {
 protected:
  EvRecoveryTill() {
    db_.put_product("p-ev", "Charge", "Electricity", "1000");
    DispenserOrderRequest pour;
    pour.device_id = "till-1";
    pour.nozzle = db_.nozzle_of("p-ev");
    pour.preset = dec("20");
    pour.price = dec("1000");
    auto order = create_dispenser_order(db_.store(), pour, repositories::testing::simple_pricing,
                                        repositories::testing::store_now());
    EXPECT_TRUE(order);
    order_id_ = *order->id;
    // There is no WHERE because the store holds just this one fuelling row. The update bypasses
    // the entity in memory, so the order is read again before it enters the active list; otherwise
    // the till's copy would lack transaction 77.
    db_.exec("UPDATE fueling_order SET csms_transaction_id = 77");
    auto reloaded = repositories::find_order_by_id(db_.store(), order_id_, repositories::testing::store_now());
    insert_active_order(active_, *reloaded);
  }

  repositories::testing::OrderStation db_;
  station::ActiveOrders active_;
  std::string order_id_;
  std::vector<std::pair<std::string, std::string>> events_;
};

TEST_F(EvRecoveryTill, AStoppedSessionFinishesTheLineAndTheOrderOthersLeaveItOpen) {
  struct EvCase {
    const char* name;
    std::string reply;
    const char* summ;      // the order's total afterwards
    const char* finished;  // fueling_order.d_move set: "1", else "0"
  };
  // The order of the cases matters: they share one order, so the stopped session, which closes it,
  // must come last. 12345 Wh is 12.345 kWh, and at 1000 a kWh the total is 12345.
  const std::vector<EvCase> cases = {
      {"still running", sessions_page(csms_transaction_json(77)), "0", "0"},
      {"not on the first page", sessions_page(csms_transaction_json(78, R"(,"stopped_at":"2026-06-01T10:00:00Z")")),
       "0", "0"},
      {"key refused", LoopbackHttpServer::reply(401, "Unauthorized", "{}"), "0", "0"},
      {"service error", LoopbackHttpServer::reply(500, "Error", R"({"error":"db down"})"), "0", "0"},
      {"stopped at 12345 Wh",
       sessions_page(csms_transaction_json(77, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12345)")),
       "12345", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case starts its request log empty, which is what lets the count
    // below be exactly one.
    LoopbackHttpServer server({c.reply});
    const auto client = csms::make_http_transactions_client({server.base_url(), "key-1"});
    events_.clear();
    const EvRecovery recovery{
        db_.store(), active_, client.get(),
        [this](std::string_view event, const std::string& json) { events_.emplace_back(std::string(event), json); }};
    try_recover_ev_order(recovery, order_id_, 77);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/transactions?page=1&limit=100");
    EXPECT_EQ(server.requests()[0].authorization, "key-1");
    EXPECT_EQ(db_.amount("orders", "summ", order_id_), dec(c.summ));
    EXPECT_EQ(db_.text("SELECT d_move IS NOT NULL FROM fueling_order"), c.finished);
    EXPECT_EQ(events_.size(), std::string(c.finished) == "1" ? 2U : 0U);
  }
  // From here on the checks see what the last case left, including its two events.
  EXPECT_EQ(dec(db_.text("SELECT count FROM order_items WHERE order_id = '" + order_id_ + "'")), dec("12.345"));
  EXPECT_EQ(dec(db_.text("SELECT volume FROM fueling_order")), dec("12.345"));
  EXPECT_EQ(dec(db_.text("SELECT amount FROM fueling_order")), dec("12345"));
  // SQL does the comparison, so a NULL power would not give 1: the column must really hold zero.
  EXPECT_EQ(db_.number("SELECT power_kw = 0 FROM fueling_order"), 1);
  const auto held = find_active_order(active_, order_id_);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->summ, dec("12345")) << "the till's entry shows the finished order";
  ASSERT_EQ(events_.size(), 2U);
  EXPECT_EQ(events_[0].first, "HubEvent");
  EXPECT_NE(events_[0].second.find("\"ActiveOrder\""), std::string::npos);
  EXPECT_EQ(events_[1].first, "ev_charging_stopped");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(events_[1].second.rfind(R"({"energy_kwh":12.345,"order_id":")" + order_id_ + R"(","total_cost":12345)", 0),
            0U)
      << events_[1].second;
  EXPECT_NE(events_[1].second.find(R"("transaction_id":77})"), std::string::npos);
}

TEST_F(EvRecoveryTill, WithoutAServiceNothingIsAskedAndNothingChanges) {
  const EvRecovery recovery{db_.store(), active_, nullptr, {}};
  try_recover_ev_order(recovery, order_id_, 77);
  EXPECT_EQ(db_.text("SELECT d_move IS NULL FROM fueling_order"), "1");
  EXPECT_EQ(open_ev_transaction(*find_active_order(active_, order_id_)), 77);

  // The order is still open after the call without a client, so it can now be finished. The event
  // callback is empty here, and the order must close all the same.
  LoopbackHttpServer server({sessions_page(csms_transaction_json(77, R"(,"stopped_at":"2026-06-01T10:00:00Z")"))});
  const auto client = csms::make_http_transactions_client({server.base_url(), "key-1"});
  try_recover_ev_order(EvRecovery{db_.store(), active_, client.get(), {}}, order_id_, 77);
  EXPECT_EQ(db_.amount("orders", "summ", order_id_), dec("0")) << "no energy reported: everything 0";
  EXPECT_EQ(db_.text("SELECT d_move IS NOT NULL FROM fueling_order"), "1");
}

}  // namespace
}  // namespace dorvant::usecases
