// A sale price dated to start later, saved at the till while the core runs. Before, the running
// dispensers took a price only when it was written (or at the next start): one dated to start at
// midnight stayed off the pumps and the screens until something else was saved, and the pours
// after its start were sold at the old price.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tools/support/pump_station.hpp"
#include "tools/support/running_dispensers.hpp"

namespace dorvant::headless {
namespace price_start {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;
using dorvant::testing::running_sale_price;
using dorvant::testing::sync_figure;

constexpr auto kWaitBound = 90s;  // only a failing run waits so long

// The wall time `lead` from now, as the price form sends it.
std::string starting_in(std::chrono::seconds lead) {
  const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + lead);
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

TEST(PriceStart, APriceDatedToStartLaterIsThePriceOfThePoursAfterItsStart) {
  PumpStation station{"Shelf", 2000};
  ASSERT_TRUE(station.start());
  ASSERT_EQ(station.set_up(), "");
  std::string before = running_sale_price(station);
  // Saved a few seconds ahead of its start; where the save itself came after that start (a busy
  // machine), again with a later one.
  std::string value;
  for (auto lead = 3s;; lead *= 2) {
    ASSERT_LE(lead, 96s) << "no save came before its start";
    value = std::to_string(13000 + lead.count());
    ASSERT_EQ(station.runner().outcome("save_price", R"({"params":{"product_id":")" + station.ids().product +
                                                         R"(","price_type":"Sale","value":")" + value +
                                                         R"(","start_time":")" + starting_in(lead) + R"("}})"),
              "ok");
    const auto now = running_sale_price(station);
    if (now == before) break;
    before = now;
  }
  // Nothing is written at its start: the dispensers take it from the product's record.
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station, [&] { return running_sale_price(station) == value + ".00"; }, kWaitBound))
      << running_sale_price(station);

  station.pump().lift(1);
  ASSERT_EQ(station.runner().outcome("start_fueling", station.preset_args("Volume", "2")), "ok");
  const std::string sold =
      "SELECT oi.price FROM fueling_order f JOIN order_items oi ON oi.id = f.order_item_id "
      "WHERE f.d_move IS NOT NULL AND CAST(f.volume AS REAL) > 0";
  ASSERT_TRUE(dorvant::testing::wait_draining(
      station, [&] { return !station.stored(sold).empty(); }, kWaitBound));
  station.pump().hang_up(1);
  EXPECT_EQ(sync_figure(station.stored(sold)), value + ".00");
  EXPECT_EQ(station.stored("SELECT CAST(f.amount AS INTEGER) FROM fueling_order f WHERE f.d_move IS NOT NULL"),
            std::to_string(2 * std::stoi(value)));
}

}  // namespace price_start
}  // namespace dorvant::headless
