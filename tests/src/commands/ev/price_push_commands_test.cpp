#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/catalogue/product_commands.hpp"
#include "commands/router.hpp"
#include "peers/csms/csms_pricing.hpp"
#include "shared/host/peer_lanes.hpp"
#include "station/session.hpp"
#include "usecases/equipment/dispenser_usecases.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/loopback_http.hpp"

namespace dorvant::commands {
namespace {

using LoopbackServer = dorvant::testing::LoopbackHttpServer;

constexpr const char* kChargedProduct = "prod-kwh";

// Price commands on a station with one EV charger whose connector 1 dispenses the seeded product.
class PricePushStation : public testing::CommandTest {
 protected:
  PricePushStation() {
    register_product_commands(router_);
    add_fuel_product(kChargedProduct);
    station_.app().state.manage(slot_);
    records::UserEntity u;
    u.id = "u-1";
    u.username = "manager";
    u.roles = {records::RoleType::Manager};
    station_.context().session().set(u);

    records::ProductEntity product;
    product.id = kChargedProduct;
    records::TankEntity tank;
    tank.product_id = kChargedProduct;
    tank.product = product;
    records::NozzleEntity connector;
    connector.tank = tank;
    connector.csms_connector_id = 1;
    records::DispenserEntity charger;
    charger.id = "ev-1";
    charger.dispenser_type = records::DispenserType::EvCharger;
    charger.csms_charge_point_id = "CP-1";
    charger.nozzles = {connector};
    station_.context().dispensers().insert("ev-1", charger);
  }

  // An envelope without an error.
  static bool answered(const commands::Reply& reply) { return reply.json.starts_with(R"({"error":null,)"); }
  static std::string price(const std::string& type, const std::string& value, const std::string& month) {
    return std::string(R"({"params":{"product_id":")") + kChargedProduct + R"(","start_time":"2026-)" + month +
           R"(-01T00:00:00Z","value":)" + value + R"(,"price_type":")" + type + R"("}})";
  }

  std::shared_ptr<csms::PricingClientSlot> slot_ = std::make_shared<csms::PricingClientSlot>();
};

TEST_F(PricePushStation, SalePricesReachTheChargerConnectorsOnlyWithAClient) {
  LoopbackServer server({LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})")});

  // No charging service configured: the price is saved and nothing is sent.
  EXPECT_TRUE(answered(call("save_price", price("Sale", "1000", "01"))));
  EXPECT_TRUE(server.requests().empty());

  slot_->set(csms::make_http_pricing_client({server.base_url(), "key-1"}));
  const auto saved = call("save_price", price("Sale", "1500", "02"));
  ASSERT_TRUE(answered(saved)) << saved.json;
  EXPECT_TRUE(answered(call("save_price", price("Income", "900", "03"))));  // not a sale price: no push
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v1/charge-points/CP-1/connectors/1/pricing");
  EXPECT_EQ(requests[0].authorization, "key-1");
  EXPECT_EQ(requests[0].body, R"({"price_per_kwh":150000,"currency":"UZS"})");

  // Deleting the sale price sends the price now in effect (the first one, 1000).
  const auto json = types::parse_json(saved.json);
  const auto row = json->find("result")->find("data");
  ASSERT_NE(row, nullptr) << saved.json;
  const auto deleted = call("delete_price", R"({"params":)" + types::to_json_text(*row) + "}");
  ASSERT_TRUE(answered(deleted)) << deleted.json;
  requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, R"({"price_per_kwh":100000,"currency":"UZS"})");
}

// A sale price dated to start later goes to the connectors at its start, once: its save sends the
// price in effect then (the station's clock stands at the end of May), its start the new one.
TEST_F(PricePushStation, APriceDatedToStartLaterReachesTheConnectorsAtItsStart) {
  LoopbackServer server({LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})")});
  slot_->set(csms::make_http_pricing_client({server.base_url(), "key-1"}));
  ASSERT_TRUE(answered(call("save_price", price("Sale", "1000", "01"))));
  ASSERT_TRUE(answered(call("save_price", price("Sale", "1500", "06"))));
  usecases::take_started_prices(station_.context());
  auto bodies = [&] {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.body);
    return out;
  };
  const std::string before = R"({"price_per_kwh":100000,"currency":"UZS"})";
  const std::string after = R"({"price_per_kwh":150000,"currency":"UZS"})";
  EXPECT_EQ(bodies(), (std::vector<std::string>{before, before}));

  station_.clock().advance(std::chrono::hours(24 * 4));
  usecases::take_started_prices(station_.context());
  usecases::take_started_prices(station_.context());
  EXPECT_EQ(bodies(), (std::vector<std::string>{before, before, after}));
}

// Before, a price the central server wrote reached the fuel nozzles and never the connectors: the
// chargers went on selling at the old price.
TEST_F(PricePushStation, APriceTheServerWritesReachesTheConnectors) {
  LoopbackServer server({LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})")});
  slot_->set(csms::make_http_pricing_client({server.base_url(), "key-1"}));
  dorvant::testing::rows::Price("from-server", kChargedProduct)
      .value("1750")
      .starts("2026-02-01T00:00:00+00:00")
      .device("device-elsewhere")
      .stamped("t")
      .insert(*station_.store());
  usecases::take_received_row(station_.context(), "prices", "from-server");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v1/charge-points/CP-1/connectors/1/pricing");
  EXPECT_EQ(requests[0].body, R"({"price_per_kwh":175000,"currency":"UZS"})");
}

// Prices saved while a push waits on the charging service's lane ride on it: the connectors get
// the last one, in one request (a full sync brings a product's prices one row at a time).
TEST_F(PricePushStation, PricesSavedWhileAPushWaitsRideOnIt) {
  LoopbackServer server({LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})")});
  slot_->set(csms::make_http_pricing_client({server.base_url(), "key-1"}));
  host::PeerLanes lanes;
  station_.app().peers = &lanes;
  // Every thread of the lane held, so the push waits in its queue.
  std::mutex held;
  std::unique_lock hold(held);
  const auto threads = host::peer_bound(host::Peer::ChargingMoney).under_way;
  for (std::size_t i = 0; i < threads; ++i)
    ASSERT_TRUE(lanes.post(host::Peer::ChargingMoney, [&held] { std::lock_guard wait(held); }));
  ASSERT_TRUE(answered(call("save_price", price("Sale", "1000", "01"))));
  ASSERT_TRUE(answered(call("save_price", price("Sale", "1200", "02"))));
  ASSERT_TRUE(answered(call("save_price", price("Sale", "1500", "03"))));
  hold.unlock();
  lanes.stop();
  station_.app().peers = nullptr;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"price_per_kwh":150000,"currency":"UZS"})");
}

}  // namespace
}  // namespace dorvant::commands
