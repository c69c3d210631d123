// The till's own calls to the charging service have room of their own: while one window's flood of
// screen reads hangs at the service, the automatic stop at the preset and the operator's stop reach
// the service and a price save answers; and on a two-thread executor, two closes of EV orders that
// wait on a hung service leave a shop sale answering. The tests wait for what the service saw and
// for the order of the answers, never for a time.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "shared/host/peer.hpp"
#include "tools/support/ev_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::ev_meter_event;
using dorvant::testing::ev_started_event;
using dorvant::testing::EvStation;
using dorvant::testing::kEvStationTransaction;

constexpr std::size_t kLaneFloodReads = 150;
constexpr const char* kLaneStopPath = "/api/v1/charge-points/CP-1/remote-stop";

// A route whose answers the service holds back while `holding`, counting the requests it took.
struct LaneHeldRoute {
  std::shared_ptr<std::atomic<int>> seen = std::make_shared<std::atomic<int>>(0);

  void serve(fakes::CsmsServer& csms, const std::string& path, const std::string& body) const {
    csms.route("GET", path, [seen = seen, body](const fakes::CsmsRequest&) {
      ++*seen;
      return fakes::CsmsAnswer{200, body, true};
    });
  }
  // The route answers at once from now on, and what it held is let go.
  static void release(fakes::CsmsServer& csms, const std::string& path, const std::string& body) {
    csms.answer("GET", path, 200, body);
    csms.hold_commands(false);
  }
};

// A shop product of the runner's station: its id ("" when it could not be made).
std::string lane_shop_product(EvStation& station) {
  std::string id;
  if (!dorvant::testing::make_sold_product(
           station.runner(), {"Piece", "pc", "Shop", "Water", "Water", "Product", "4780000000501", "501", "500"}, id)
           .empty())
    return "";
  return id;
}

TEST(EvLane, TheStopsAndAPriceSaveGoOutWhileAWindowsReadsHang) {
  fakes::CsmsServer csms;
  const std::string list_path = "/api/v1/charge-points";
  const std::string empty_list = R"({"success":true,"data":[]})";
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");
  const auto shop = lane_shop_product(station);
  ASSERT_FALSE(shop.empty());

  const auto started = station.runner().call("ev_start_charging", station.start_args("1"));
  ASSERT_TRUE(started.is_string()) << types::write_json(started);
  const auto order = *started.as_string();
  csms.push(ev_started_event(order));
  ASSERT_TRUE(station.wait_until([&] {
    return station.stored("SELECT COUNT(*) FROM fueling_order WHERE csms_transaction_id = " +
                          std::to_string(kEvStationTransaction)) == "1";
  })) << "the session was never tied to its order";

  // One window floods the charge-point list; the service holds every one it takes.
  LaneHeldRoute reads;
  reads.serve(csms, list_path, empty_list);
  std::vector<std::string> flood;
  for (std::size_t i = 0; i < kLaneFloodReads; ++i) flood.push_back(station.runner().send("csms_get_charge_points"));
  const auto read_threads = static_cast<int>(host::peer_bound(host::Peer::ChargingService).under_way);
  ASSERT_TRUE(station.wait_until([&] { return *reads.seen >= read_threads; }))
      << "the service took " << *reads.seen << " reads";

  // The meter passes the preset: the automatic stop reaches the service.
  csms.push(ev_meter_event(order, 1200));
  ASSERT_TRUE(station.wait_until([&] { return csms.requests_to("POST", kLaneStopPath).size() == 1; }))
      << "the automatic stop never reached the service";
  // The operator's stop is sent and answered, not refused for the reads.
  const auto stop =
      station.runner().call("ev_stop_charging", R"({"params":{"dispenser_id":")" + station.dispenser_id() + R"("}})");
  EXPECT_EQ(types::write_json(stop), R"("Зарядка остановлена")");
  EXPECT_EQ(csms.requests_to("POST", kLaneStopPath).size(), 2u);
  // A price save of a shop product answers with its local save.
  EXPECT_EQ(station.runner().outcome("save_price", R"({"params":{"product_id":")" + shop +
                                                       R"(","price_type":"Sale","value":"700",)"
                                                       R"("start_time":"2020-01-01T00:00:00Z"}})"),
            "ok");

  LaneHeldRoute::release(csms, list_path, empty_list);
  for (const auto& id : flood) EXPECT_TRUE(station.runner().answered(id)) << "read " << id << " never answered";
}

TEST(EvLane, TwoEvClosesOnAHungServiceLeaveAShopSaleAnswering) {
  fakes::CsmsServer csms;
  const std::string active_path = "/api/v1/charge-points/*/transactions/active";
  const std::string none_active = R"({"success":true,"data":null})";
  EvStation station(csms);
  ASSERT_TRUE(station.start({}, {"--executor-threads", "2"}));
  ASSERT_EQ(station.set_up(), "");
  ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never connected";
  const auto shop = lane_shop_product(station);
  ASSERT_FALSE(shop.empty());
  const auto second = station.add_connector(2);
  ASSERT_FALSE(second.empty());

  // Two charges whose sessions never began.
  std::vector<std::string> orders;
  for (const auto& args : {station.start_args("30"), station.start_args_on(second, "30")}) {
    const auto started = station.runner().call("ev_start_charging", args);
    ASSERT_TRUE(started.is_string()) << types::write_json(started);
    orders.push_back(*started.as_string());
  }

  // The service hangs on the closes' look-ups.
  LaneHeldRoute lookups;
  lookups.serve(csms, active_path, none_active);
  std::vector<std::string> closes;
  for (const auto& order : orders)
    closes.push_back(station.runner().send("close_active_order", station.close_args(order)));
  ASSERT_TRUE(station.wait_until([&] { return *lookups.seen >= 2; })) << "the closes never asked the service";

  const auto sale = station.runner().data("add_sale_order", R"({"params":{"id":null}})");
  ASSERT_TRUE(sale.as_string()) << "no sale opened";
  EXPECT_EQ(station.runner().outcome("add_item_to_order", R"({"params":{"order_id":")" + *sale.as_string() +
                                                              R"(","product_id":")" + shop + R"(","count":1}})"),
            "ok");
  EXPECT_EQ(station.runner().outcome("close_active_order",
                                     R"({"params":{"order_id":")" + *sale.as_string() +
                                         R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":"500",)"
                                         R"("delivery":0,"transaction":"","ticket":"","data":""}]}})"),
            "ok");
  for (const auto& id : closes) EXPECT_FALSE(station.runner().answered(id, 0ms)) << "an EV close answered first";

  LaneHeldRoute::release(csms, active_path, none_active);
  for (const auto& id : closes) EXPECT_TRUE(station.runner().answered(id)) << "an EV close never answered";
}

}  // namespace
}  // namespace dorvant::headless
