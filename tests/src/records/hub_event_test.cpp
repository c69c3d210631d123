#include "records/hub_event.hpp"

#include <gtest/gtest.h>

namespace dorvant::records {
namespace {

TEST(HubEventTest, EveryVariant) {
  const NozzleAddress address{1, false, std::nullopt, std::nullopt};
  const std::string address_json = R"({"address":1,"side_wide":false,"nozzle":null,"side":null})";

  DispenserEntity dispenser;
  dispenser.id = "d-1";
  OrderEntity order;
  order.id = "o-1";
  ProductEntity product;
  product.id = "p-1";
  CardEntity card;
  card.id = "k-1";
  ClientEntity client;
  client.login = "l";
  client.password = SecretText("secret");
  card.client = client;

  struct Case {
    HubEvent event;
    std::string name;
    std::string payload;
  };
  const Case cases[] = {
      {hub::DispenserSerial{{address, BsAnswer{bs::StopFueling{}}}}, "DispenserSerial",
       R"({"BS":[)" + address_json + R"(,"StopFueling"]})"},
      {hub::Dispenser{dispenser}, "Dispenser", types::write_json(dispenser)},
      {hub::DispenserCommStatus{"d-1", true}, "DispenserCommStatus", R"({"dispenser_id":"d-1","is_online":true})"},
      {hub::DispenserSettling{"d-1", std::nullopt}, "DispenserSettling", R"({"side":"d-1","settling":null})"},
      {hub::DispenserSettling{"d-1",
                              SettlingState{*UtcTime::from_unix(1714557600), *UtcTime::from_unix(1714557595), 5, 6}},
       "DispenserSettling",
       R"({"side":"d-1","settling":{"quiet_until":"2024-05-01T10:00:00Z","last_seen":"2024-05-01T09:59:55Z","volume":5,"amount":6}})"},
      {hub::ActiveOrder{order}, "ActiveOrder", types::write_json(order)},
      {hub::ProductUpdated{product}, "ProductUpdated", types::write_json(product)},
      {hub::CardRead{card}, "CardRead", types::write_json(card)},
      {hub::CardReadError{"AB12", "card_blocked"}, "CardReadError", R"({"hw_id":"AB12","reason":"card_blocked"})"},
      {hub::FuelingStartRefused{}, "FuelingStartRefused", R"({"nozzle_id":null,"order_id":null})"},
      {hub::FuelingStartRefused{"n-1", "o-1"}, "FuelingStartRefused", R"({"nozzle_id":"n-1","order_id":"o-1"})"},
      {hub::PourRecovered{"n-1", "o-1", *types::Decimal::parse("3.50")}, "PourRecovered",
       R"({"nozzle_id":"n-1","order_id":"o-1","volume":"3.50"})"},
      {hub::NozzleStillAuthorized{"n-1", "o-1"}, "NozzleStillAuthorized", R"({"nozzle_id":"n-1","order_id":"o-1"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hub_event_variant(c.event), c.name);
    EXPECT_EQ(hub_event_json(c.event), "{\"" + c.name + "\":" + c.payload + "}");
  }
  EXPECT_EQ(hub_event_json(hub::FuelingStartRefused{}),
            R"({"FuelingStartRefused":{"nozzle_id":null,"order_id":null}})");
  EXPECT_EQ(kHubEventName, "HubEvent");
}

TEST(HubEventTest, CardEventsCarryNoPassword) {
  CardEntity card;
  ClientEntity client;
  client.password = SecretText("secret");
  card.client = client;
  const std::string json = hub_event_json(hub::CardRead{card});
  EXPECT_EQ(json.find("secret"), std::string::npos);
  EXPECT_NE(json.find(R"("password":null)"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::records
