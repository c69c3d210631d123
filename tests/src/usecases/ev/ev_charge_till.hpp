#pragma once
// The EV till of the session tests: a charger, its store, its open orders and the link to the
// charging service, at a manual clock, its retry waits recorded and its front-end events kept.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "usecases/ev/ev_charging.hpp"
#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "support/decimal_text.hpp"
#include "support/loopback_http.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {

// An EV charger "d-ev" (charge point "CP 1", connector 2 on nozzle "n1") selling electricity at
// 1500.00 a kWh; the events it emits are kept.
class EvChargeTill : public ::testing::Test {
 protected:
  EvChargeTill() {
    db_.put_product("p-ev", "Charge", "Electricity", "1500.00");
    records::DispenserEntity charger;
    charger.id = "d-ev";
    charger.dispenser_type = records::DispenserType::EvCharger;
    charger.csms_charge_point_id = "CP 1";
    auto nozzle = db_.nozzle_of("p-ev");
    nozzle.csms_connector_id = 2;
    charger.nozzles.push_back(nozzle);
    dispensers_->insert("d-ev", charger);
    nozzles_->with([](auto& index) { index["n1"] = "d-ev"; });
    env_.store = std::shared_ptr<const database::DataStore>(&db_.store(), [](const database::DataStore*) {});
    env_.active = active_;
    env_.nozzles = nozzles_;
    env_.dispensers = dispensers_;
    env_.csms = csms_;
    env_.sleeper = &waits_;
    env_.clock = &clock_;
    env_.emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(events_mutex_);
      events_.emplace_back(std::string(event), payload);
    };
  }

  void connect(const dorvant::testing::LoopbackHttpServer& server) {
    csms_->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(server.base_url(), "key-1")),
                 nullptr);
  }

  // A charge stored and held on the till without asking the service, its session `transaction`
  // (none: its start was never heard).
  std::string open_charge(records::PresetType type, const char* preset, std::optional<std::int32_t> transaction = 77) {
    auto order = create_ev_order(db_.store(), "till-1", db_.nozzle_of("p-ev"), type, dorvant::testing::dec(preset),
                                 clock_.now_utc());
    EXPECT_TRUE(order) << (order ? "" : types::fmt_app_error(order.error()));
    insert_active_order(*active_, *order);
    if (transaction) {
      EXPECT_TRUE(link_transaction_to_order(env_, *order->id, *transaction));
    }
    return *order->id;
  }

  // A charge the recovery finished on the till's own figures, the service listing no session of
  // its `transaction`: billed at the last meter value the till heard (`recorded_wh`; none: 0).
  std::string guessed_charge(std::int32_t transaction, std::optional<double> recorded_wh) {
    const auto order_id = open_charge(records::PresetType::Energy, "0", transaction);
    if (recorded_wh) {
      dispatch_csms_event(env_, records::csms_event::MeterValuesReceived{"CP 1", 2, std::nullopt, *recorded_wh, 1.0,
                                                                         std::nullopt, order_id});
    }
    dorvant::testing::LoopbackHttpServer server({dorvant::testing::LoopbackHttpServer::reply(
        200, "OK", R"({"items":[],"total":0,"page":1,"limit":100,"total_pages":1})")});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    return order_id;
  }

  std::vector<std::string> event_names() {
    std::lock_guard lock(events_mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.first);
    return out;
  }
  std::string fo(const std::string& column) { return db_.text("SELECT " + column + " FROM fueling_order"); }

  repositories::testing::OrderStation db_;
  std::shared_ptr<station::ActiveOrders> active_ = std::make_shared<station::ActiveOrders>();
  std::shared_ptr<station::NozzleIndex> nozzles_ = std::make_shared<station::NozzleIndex>();
  std::shared_ptr<station::DispenserMap> dispensers_ = std::make_shared<station::DispenserMap>();
  std::shared_ptr<CsmsConnection> csms_ = std::make_shared<CsmsConnection>();
  types::ManualClock clock_{repositories::testing::store_now()};  // the rows' time
  types::ManualSleeper waits_{clock_};                            // the retry waits, recorded instead of waited
  EvEnv env_;
  std::mutex events_mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace dorvant::usecases
