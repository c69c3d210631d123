/*
 * Runs the price push and its HTTP client against a loopback server that plays scripted replies
 * and records the requests it gets. The small builders make dispensers in memory, so no store is
 * needed. The tests then check which connectors are sent a price, how a price becomes tiyin, how a
 * reply turns into success or error text, and that one failed connector leaves the rest to be
 * served.
 */
#include "usecases/ev/ev_price_push.hpp"

#include "support/loopback_http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvant::usecases {
namespace {

using LoopbackServer = dorvant::testing::LoopbackHttpServer;

const std::string kAccepted = LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})");

records::ProductEntity product(const std::string& id, const char* price) {
  records::ProductEntity p;
  p.id = id;
  // The parse result is dereferenced unchecked, so the price must be valid decimal text.
  p.sale_price = *types::Decimal::parse(price);
  return p;
}

records::NozzleEntity nozzle(std::optional<std::uint32_t> connector, std::optional<std::string> product_id) {
  records::NozzleEntity n;
  n.csms_connector_id = connector;
  n.tank = records::TankEntity{};
  // The tank's product is priced 0, unlike the product being pushed, so an amount taken from the
  // nozzle by mistake would show up in the request body.
  if (product_id) n.tank->product = product(*product_id, "0");
  return n;
}

records::DispenserEntity charger(std::optional<std::string> charge_point, std::vector<records::NozzleEntity> nozzles,
                                 records::DispenserType type = records::DispenserType::EvCharger) {
  records::DispenserEntity d;
  d.dispenser_type = type;
  d.csms_charge_point_id = std::move(charge_point);
  d.nozzles = std::move(nozzles);
  return d;
}

TEST(EvPricePush, SendsTheExactRequestToEveryMatchingConnector) {
  LoopbackServer server({kAccepted});
  const auto client = csms::make_http_pricing_client({server.base_url(), "Bearer token-1"});
  // Only connectors 1 and 2 of CP-1 qualify. The others each miss one condition: no connector id,
  // another product, no charge point id, a dispenser that is not an EV charger, or a tank given no
  // product.
  const std::vector dispensers{
      charger("CP-1", {nozzle(1, "ev"), nozzle(std::nullopt, "ev"), nozzle(2, "ev"), nozzle(3, "other")}),
      charger(std::nullopt, {nozzle(4, "ev")}),
      charger("CP-2", {nozzle(5, "ev")}, records::DispenserType::FuelLiquid),
      charger("CP-3", {nozzle(6, std::nullopt)}),
  };
  EXPECT_EQ(push_ev_price_to_csms(client.get(), dispensers, product("ev", "1500")), 2u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v1/charge-points/CP-1/connectors/1/pricing");
  EXPECT_EQ(requests[1].path, "/api/v1/charge-points/CP-1/connectors/2/pricing");
  EXPECT_EQ(requests[0].authorization, "Bearer token-1");
  // 1500 a kWh goes out as 1500 × 100 = 150000 tiyin, a whole JSON number.
  EXPECT_EQ(requests[0].body, R"({"price_per_kwh":150000,"currency":"UZS"})");

  EXPECT_EQ(push_ev_price_to_csms(nullptr, dispensers, product("ev", "1500")), 0u) << "no client, no request";
  // The server's list keeps growing over the test, so a count still at 2 proves the null client
  // sent nothing.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(EvPricePush, PriceInTiyin) {
  struct Case {
    const char* price;
    std::optional<std::int64_t> tiyin;
  };
  // A price must come to whole tiyin: 1500.5 gives 150050, while 0.001 would be 0.1 tiyin and
  // yields no value instead of being rounded. Zero and negative prices convert like the rest.
  for (const auto& c : std::vector<Case>{{"1500", 150000},
                                         {"1500.5", 150050},
                                         {"1500.50", 150050},
                                         {"0", 0},
                                         {"-2.5", -250},
                                         {"0.001", std::nullopt}})
    EXPECT_EQ(price_per_kwh_tiyin(*types::Decimal::parse(c.price)), c.tiyin) << c.price;
}

TEST(EvPricePush, AnswersAndTheirErrors) {
  struct Case {
    std::string reply;
    std::string error;  // empty: accepted
  };
  // A 200 reply passes even with success false, but fails to parse if that field is absent. On
  // other statuses a string in "error" becomes the message; a number there, or a body that isn't
  // JSON, falls back to the status line.
  const std::vector<Case> cases{
      {kAccepted, ""},
      {LoopbackServer::reply(200, "OK", R"({"success":false,"data":null,"error":"busy"})"), ""},
      {LoopbackServer::reply(401, "Unauthorized", "{}"), "Authentication failed — check API key"},
      {LoopbackServer::reply(403, "Forbidden", ""), "Authentication failed — check API key"},
      {LoopbackServer::reply(500, "Internal Server Error", R"({"success":false,"error":"connector offline"})"),
       "connector offline"},
      {LoopbackServer::reply(404, "Not Found", "no such route"), "HTTP 404 Not Found"},
      {LoopbackServer::reply(418, "Teapot Here", R"({"error":7})"), "HTTP 418 Teapot Here"},
      {LoopbackServer::reply(200, "OK", "not json"), "Failed to parse response: "},
      {LoopbackServer::reply(200, "OK", R"({"data":null})"), "Failed to parse response: "},
  };
  for (const auto& c : cases) {
    // A fresh server for each case keeps the request count below at one per case.
    LoopbackServer server({c.reply});
    const auto client = csms::make_http_pricing_client({server.base_url(), "key-1"});
    auto done = client->update_connector_pricing("CP-1", 1, {150050});
    if (c.error.empty()) {
      EXPECT_TRUE(done) << c.reply << " → " << done.error().display();
    } else {
      ASSERT_FALSE(done) << c.reply;
      // Only the start is compared, since the parse failures may carry further detail after the
      // colon.
      EXPECT_TRUE(done.error().display().starts_with(c.error)) << done.error().display();
    }
    ASSERT_EQ(server.requests().size(), 1u) << "one attempt, no retry";
    EXPECT_EQ(server.requests()[0].authorization, "key-1");
  }
}

TEST(EvPricePush, AFailedConnectorDoesNotStopTheOthers) {
  // The replies are played in order: connector 1 gets the 500, connector 2 the acceptance, hence
  // two requests but a result of 1.
  LoopbackServer server({LoopbackServer::reply(500, "Internal Server Error", "{}"), kAccepted});
  const auto client = csms::make_http_pricing_client({server.base_url(), "k"});
  const std::vector dispensers{charger("CP-1", {nozzle(1, "ev"), nozzle(2, "ev")})};
  EXPECT_EQ(push_ev_price_to_csms(client.get(), dispensers, product("ev", "1")), 1u);
  EXPECT_EQ(server.requests().size(), 2u);

  // Nobody listening: the connection is refused.
  std::string closed;
  {
    // The server lives only inside this block; its address is copied out so that the call below
    // reaches a port nobody serves any more.
    LoopbackServer gone({kAccepted});
    closed = gone.base_url();
  }
  // The client is called directly because the push returns just a count, which would hide the
  // error text.
  auto refused = csms::make_http_pricing_client({closed, "k"})->update_connector_pricing("CP-1", 1, {1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Connection refused — CSMS server not reachable at " + closed);
}

}  // namespace
}  // namespace dorvant::usecases
