// A fleet client's contract with a money limit, on a station paired to the fake central server,
// which brings a till its own pushes back on a pull as the central server does. What a pour spent
// of the limit stands across a full sync (`sync_force`), the full sync of a reconnect after a
// dropped connection, a restart and a kill: a second pour past the limit stays refused, and the
// server holds the same spending.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/sync_server.hpp"
#include "tools/support/pump_station.hpp"
#include "tools/support/sync_till.hpp"

namespace dorvant::headless {
namespace sync_fleet_limit {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;
using dorvant::testing::sync_figure;
using dorvant::testing::sync_text;
using types::Json;

constexpr auto kFleetWaitBound = 90s;  // only a failing run waits so long
// The refusal of a 62 500 pour with 37 500 of the limit left.
constexpr std::string_view kPastTheLimit =
    "validation_error.contract_quota_exceeded: available=37500.0, required=62500";

// The fuelling line of the station's only active order (get_active_orders); null when none.
Json fleet_fueling_line(PumpStation& station) {
  const auto orders = station.runner().data("get_active_orders");
  const auto* list = orders.as_array();
  if (!list || list->empty()) return Json();
  const auto* items = list->front().find("items");
  if (!items || !items->as_array()) return Json();
  for (const auto& item : *items->as_array()) {
    const auto* fo = item.find("fueling_order");
    if (fo && !fo->is_null()) return *fo;
  }
  return Json();
}

class SyncFleetLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.send_own_rows_back();
    station_.set_runner_environment({{"DORVANT_SYNC_CA_FILE", server_.ca_file().string()}});
    ASSERT_TRUE(station_.start());
    ASSERT_EQ(station_.set_up(), "");
    fleet_ = station_.add_fleet_card("100");
    // The contract's limit is in money, no quota of a product: 100 000, of which a 5 l pour at
    // 12 500 spends 62 500.
    station_.write("DELETE FROM contract_products");
    station_.write("UPDATE contracts SET limit_amount = '100000' WHERE id = '" + fleet_.contract + "'");
    // Paired after: the pairing's upload gives the server the contract as yet unspent.
    server_.issue_setup_code("CODE-FLEET", "device-1");
    const auto paired = station_.runner().call("sync_setup_by_code",
                                               R"({"serverUrl":")" + server_.base_url() + R"(","code":"CODE-FLEET"})");
    ASSERT_EQ(sync_text(paired, "device_id"), "device-1") << types::write_json(paired);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(dorvant::testing::wait_draining(
        station_, [&] { return spent_on_server() == "0.00"; }, kFleetWaitBound))
        << spent_on_server();
  }

  // Connected with nothing left to send.
  bool settled() {
    return dorvant::testing::wait_draining(
        station_,
        [&] {
          return sync_text(station_.runner().data("sync_get_status"), "state") == "Connected" &&
                 types::write_json(station_.runner().data("sync_pending_count")) == "0";
        },
        kFleetWaitBound);
  }
  // A full sync has run since `requests` pulls were asked for (every type is pulled in one).
  bool pulled_since(std::size_t requests) {
    return dorvant::testing::wait_draining(
               station_, [&] { return server_.received("SYNC_REQUEST").size() >= requests + 20; }, kFleetWaitBound) &&
           settled();
  }
  std::string start_fleet_pour() {
    station_.pump().lift(1);
    return station_.runner().outcome(
        "start_fueling",
        station_.preset_args("Volume", "5",
                             R"(,"card_id":")" + fleet_.card + R"(","contract_id":")" + fleet_.contract + R"(")"));
  }
  std::string spent_on_till() { return sync_figure(station_.stored("SELECT limit_spent FROM contracts")); }
  std::string spent_on_server() {
    const auto rows = server_.stored("contracts");
    return rows.contains(fleet_.contract) ? sync_figure(sync_text(rows.at(fleet_.contract).data, "limit_spent"))
                                          : "<none>";
  }

  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_{dorvant::testing::make_dir(tmp_, "server")};
  PumpStation station_{"Shelf", 2000};
  dorvant::testing::PumpFleetIds fleet_;
};

// Before, a full sync pulled the till's own earlier push of the contract back over its spending
// (62 500 → 0): a second 62 500 pour, refused before the sync, was accepted after it.
TEST_F(SyncFleetLimitTest, APoursSpendingStandsAndTheNextPourPastTheLimitIsRefused) {
  ASSERT_EQ(start_fleet_pour(), "ok");
  Json line;
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station_,
      [&] {
        line = fleet_fueling_line(station_);
        const auto* moved = line.find("d_move");
        return moved && !moved->is_null();
      },
      kFleetWaitBound))
      << "the pour was not completed";
  const auto order_id = station_.stored("SELECT id FROM orders WHERE d_move IS NULL AND deleted_at IS NULL");
  ASSERT_EQ(
      station_.runner().outcome(
          "close_active_order",
          R"({"params":{"order_id":")" + order_id + R"(","payments":[{"payment_type":"CashlessFuel","card_id":")" +
              fleet_.card + R"(","summ":")" + station_.stored("SELECT summ FROM orders WHERE id = '" + order_id + "'") +
              R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})"),
      "ok");
  ASSERT_EQ(spent_on_till(), "62500.00");
  ASSERT_TRUE(settled());
  EXPECT_EQ(spent_on_server(), "62500.00");
  const auto refusal = start_fleet_pour();
  ASSERT_TRUE(refusal.starts_with(kPastTheLimit)) << refusal;

  const auto events = dorvant::testing::full_sync_happenings(
      server_, station_, [&] { return station_.runner().outcome("sync_force") == "ok"; });
  for (const auto& event : events) {
    SCOPED_TRACE(event.name);
    const auto requests = server_.received("SYNC_REQUEST").size();
    ASSERT_TRUE(event.happen());
    ASSERT_TRUE(pulled_since(requests));
    EXPECT_EQ(spent_on_till(), "62500.00");
    EXPECT_EQ(spent_on_server(), "62500.00");
    const auto again = start_fleet_pour();
    EXPECT_TRUE(again.starts_with(kPastTheLimit)) << again;
  }
}

}  // namespace sync_fleet_limit
}  // namespace dorvant::headless
