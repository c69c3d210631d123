// Rows the central server changes that a fuel sale is priced and stocked from, on a station paired
// to the fake central server: a new sale price of the fuel, and the nozzle moved to a tank of
// another fuel. The running core reads them as soon as they are applied, as it does the same
// change made at the till: the next pour is sold at the new price and as the new tank's product,
// with no restart between.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/sync_server.hpp"
#include "tools/support/pump_station.hpp"
#include "tools/support/running_dispensers.hpp"
#include "tools/support/sync_till.hpp"

namespace dorvant::headless {
namespace sync_pump_rows {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;
using dorvant::testing::sync_figure;
using dorvant::testing::sync_text;
using types::Json;

constexpr auto kWaitBound = 90s;  // only a failing run waits so long

class SyncPumpRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    station_.set_runner_environment({{"DORVANT_SYNC_CA_FILE", server_.ca_file().string()}});
    ASSERT_TRUE(station_.start());
    ASSERT_EQ(station_.set_up(), "");
    server_.issue_setup_code("CODE-PUMP", "device-1");
    const auto paired = station_.runner().call("sync_setup_by_code",
                                               R"({"serverUrl":")" + server_.base_url() + R"(","code":"CODE-PUMP"})");
    ASSERT_EQ(sync_text(paired, "device_id"), "device-1") << types::write_json(paired);
    ASSERT_TRUE(settled());
  }

  // Connected with nothing left to send.
  bool settled() {
    return dorvant::testing::wait_draining(
        station_,
        [&] {
          return sync_text(station_.runner().data("sync_get_status"), "state") == "Connected" &&
                 types::write_json(station_.runner().data("sync_pending_count")) == "0";
        },
        kWaitBound);
  }

  // The server's copy of a row the till pushed, with `changes` made to it, sent to the till as
  // another device's change of a newer version; true once the till's file holds it.
  bool send_changed(const std::string& entity_type, const std::string& id,
                    const std::function<void(types::JsonObject&)>& changes, const std::string& applied_sql) {
    if (!server_.wait_until([&] { return server_.stored(entity_type).contains(id); })) return false;
    const auto row = server_.stored(entity_type).at(id);
    Json data = row.data;
    auto* members = data.as_object();
    if (!members) return false;
    changes(*members);
    set_member(*members, "version", Json(row.version + 1));
    set_member(*members, "device_id", Json(std::string("device-elsewhere")));
    server_.send_change(entity_type, id, data);
    return dorvant::testing::wait_draining(
        station_, [&] { return !station_.stored(applied_sql).empty(); }, kWaitBound);
  }
  static void set_member(types::JsonObject& members, const std::string& key, Json value) {
    for (auto& m : members)
      if (m.key == key) {
        m.value = std::move(value);
        return;
      }
    members.push_back({key, std::move(value)});
  }

  Json running_nozzle() { return dorvant::testing::running_nozzle(station_); }
  std::string running_sale_price() { return dorvant::testing::running_sale_price(station_); }

  // A 2 l volume sale on the nozzle, poured and billed: its line's product and price, or what
  // failed.
  struct Sold {
    std::string product;
    std::string price;
  };
  std::optional<Sold> sell_two_litres() {
    station_.pump().lift(1);
    if (const auto started = station_.runner().outcome("start_fueling", station_.preset_args("Volume", "2"));
        started != "ok") {
      ADD_FAILURE() << "start_fueling: " << started;
      return std::nullopt;
    }
    const std::string moved =
        "SELECT oi.product_id || '|' || oi.price FROM fueling_order f JOIN order_items oi ON oi.id = f.order_item_id "
        "WHERE f.d_move IS NOT NULL AND CAST(f.volume AS REAL) > 0";
    if (!dorvant::testing::wait_draining(
            station_, [&] { return !station_.stored(moved).empty(); }, kWaitBound)) {
      ADD_FAILURE() << "the pour was not completed";
      return std::nullopt;
    }
    station_.pump().hang_up(1);
    const auto row = station_.stored(moved);
    const auto bar = row.find('|');
    return Sold{row.substr(0, bar), sync_figure(row.substr(bar + 1))};
  }

  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_{dorvant::testing::make_dir(tmp_, "server")};
  PumpStation station_{"Shelf", 2000};
};

// Before, the dispensers the core keeps in memory were read from the file only at start: a price
// the server sent was in the file and on the price lists, and the pour was still sold at the old
// price until a restart.
TEST_F(SyncPumpRowsTest, APriceTheServerSendsIsThePriceOfTheNextPour) {
  const auto price_id = station_.stored("SELECT id FROM prices WHERE price_type = 'Sale'");
  ASSERT_FALSE(price_id.empty());
  ASSERT_TRUE(send_changed(
      "prices", price_id, [](types::JsonObject& m) { set_member(m, "value", Json(std::string("13000"))); },
      "SELECT id FROM prices WHERE id = '" + price_id + "' AND CAST(value AS REAL) = 13000"));
  // The running dispensers take it a moment after it is written.
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station_, [&] { return running_sale_price() == "13000.00"; }, kWaitBound))
      << running_sale_price();
  const auto sold = sell_two_litres();
  ASSERT_TRUE(sold);
  EXPECT_EQ(sold->product, station_.ids().product);
  EXPECT_EQ(sold->price, "13000.00");
}

// Before, a nozzle the server moved to another tank kept selling the old tank's fuel at its price
// until a restart, while its totaliser readings were kept as the new tank's.
TEST_F(SyncPumpRowsTest, ANozzleTheServerMovesToAnotherTankSellsThatTanksFuel) {
  std::string ai95;
  ASSERT_EQ(dorvant::testing::make_sold_product(
                station_.runner(),
                {"Litre", "l", "Fuel 95", "AI-95", "AI-95", "FuelLiquid", "4780000000951", "951", "14000"}, ai95),
            "");
  const auto tank = station_.runner().data(
      "save_tank", R"({"params":{"id":null,"name":"Tank 95","protocol":null,"address":null,)"
                   R"("server_address":null,"server_port":null,"port_name":null,"port_speed":null,)"
                   R"("product_id":")" +
                       ai95 + R"(","balance":"5000","volume_max":"20000"}})");
  const auto tank95 = sync_text(tank, "id");
  ASSERT_FALSE(tank95.empty());
  ASSERT_TRUE(settled());
  const auto nozzle = station_.ids().nozzle;
  ASSERT_TRUE(send_changed(
      "nozzles", nozzle, [&](types::JsonObject& m) { set_member(m, "tank_id", Json(tank95)); },
      "SELECT id FROM nozzles WHERE id = '" + nozzle + "' AND tank_id = '" + tank95 + "'"));
  // The move is kept on the nozzle's record of readings, and the reading the core takes after it
  // is where the new tank's pours begin (as for a move made at the till).
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station_,
      [&] {
        return !station_
                    .stored("SELECT id FROM nozzle_totaliser_readings WHERE source <> 'moved' AND tank_id = '" +
                            tank95 +
                            "' AND id > (SELECT MAX(id) FROM nozzle_totaliser_readings WHERE source = 'moved')")
                    .empty();
      },
      kWaitBound));
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station_, [&] { return sync_text(running_nozzle(), "tank_id") == tank95; }, kWaitBound));
  const auto sold = sell_two_litres();
  ASSERT_TRUE(sold);
  EXPECT_EQ(sold->product, ai95);
  EXPECT_EQ(sold->price, "14000.00");
}

}  // namespace sync_pump_rows
}  // namespace dorvant::headless
