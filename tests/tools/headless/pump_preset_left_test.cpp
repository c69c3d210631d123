// A sale that is gone leaves no preset on its pump. Its preset is on the pump, the nozzle still
// hung up (so nothing pours), when the sale goes: released after a restart that finds it never
// poured (the core killed or stopped), closed or deleted by the till, or released by a core
// killed before its disarm reached the line. Once the line answers, the pump holds no preset for
// the next customer to pour against a sale nobody pays.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;

class PumpPresetLeft : public ::testing::TestWithParam<std::string>, protected dorvant::testing::StationChecks {
 protected:
  PumpPresetLeft() : station_(GetParam(), 500) {}

  void SetUp() override {
    station_.set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    ASSERT_TRUE(station_.start());
    ASSERT_EQ(station_.set_up(), "");
  }

  PumpStation& station() override { return station_; }
  bool pump_holds_preset() {
    const auto n = station_.pump().nozzle(1);
    return n.preset_volume != 0 || n.preset_amount != 0;
  }
  bool gone(const std::string& order) {
    return station_.stored("SELECT deleted_at IS NOT NULL OR d_move IS NOT NULL FROM orders WHERE id = '" + order +
                           "'") == "1" ||
           station_.stored(
               "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE "
               "i.order_id = '" +
               order + "' AND f.d_move IS NOT NULL") == "1";
  }

  // A 3-litre sale whose preset the pump holds, its nozzle hung up: the pump pours nothing yet.
  std::string armed_sale() {
    if (station_.runner().outcome("start_fueling", station_.preset_args("Volume", "3")) != "ok") return "";
    const auto order_id = station_.stored("SELECT id FROM orders WHERE deleted_at IS NULL ORDER BY rowid DESC LIMIT 1");
    EXPECT_TRUE(wait_for([&] { return station_.pump().nozzle(1).preset_volume == 300; }, 30s))
        << "the pump never took the sale's preset\n"
        << books();
    return order_id;
  }

  PumpStation station_;
};

// The pumps whose status does not show a preset held while the nozzle hangs up: after a restart
// nothing there proves the sale's preset is on the pump, and an unpoured sale is released (a Shelf
// or Azt pump shows it, and the sale is started there instead).
class PumpPresetLeftAtRestart : public PumpPresetLeft {};

// The core goes down with the sale's preset on the pump; the core that comes up finds the pump
// never poured it and releases the sale, and takes its preset off the pump.
TEST_P(PumpPresetLeftAtRestart, ASaleReleasedAfterARestartLeavesNoPresetOnThePump) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the core killed" : "the core stopped");
    const auto order = armed_sale();
    ASSERT_FALSE(order.empty());
    if (killed) {
      station_.kill();
    } else {
      station_.stop();
    }
    ASSERT_TRUE(station_.start());
    ASSERT_TRUE(wait_for([&] { return gone(order); }, 30s)) << "the unpoured sale is never released\n" << books();
    EXPECT_TRUE(wait_for([&] { return !pump_holds_preset(); }, 30s)) << "the released sale's preset stays on the pump\n"
                                                                     << books();
    EXPECT_EQ(station_.pump().nozzle(1).total_volume, 0u);
  }
}

// The till closes or deletes a sale its pump never poured: the close's stop (none on Genuine)
// and, on the pumps that keep a preset across a stop, a zero preset take its preset off the pump;
// so does the disarm of a nozzle whose order left the open orders unpoured.
TEST_P(PumpPresetLeft, ASaleTheTillClosesOrDeletesUnpouredLeavesNoPresetOnThePump) {
  for (const std::string command : {"close_fueling", "delete_order"}) {
    SCOPED_TRACE(command);
    const auto order = armed_sale();
    ASSERT_FALSE(order.empty());
    ASSERT_EQ(station_.runner().outcome(command, R"({"params":{"id":")" + order + R"("}})"), "ok");
    EXPECT_TRUE(wait_for([&] { return !pump_holds_preset(); }, 30s)) << "the gone sale's preset stays on the pump\n"
                                                                     << books();
    EXPECT_EQ(station_.pump().nozzle(1).total_volume, 0u);
  }
}

// The core releases the unpoured sale after a restart and is killed as it removes it, before its
// disarm has been taken (the pump ignores presets meanwhile): the next core, which finds no sale
// open on the nozzle, takes the gone sale's preset off the pump on its first answer.
TEST_P(PumpPresetLeftAtRestart, ADisarmLostToAKillIsSentByTheNextCore) {
  const auto order = armed_sale();
  ASSERT_FALSE(order.empty());
  station_.kill();
  station_.pump().refuse_presets(true);
  if (station_.start({{"DORVANT_TEST_KILL_AT", "unpoured sale removed"}})) {
    ASSERT_TRUE(wait_for([&] { return station_.runner().exited(); }, 60s)) << "the release never came\n" << books();
  }
  station_.kill();
  ASSERT_TRUE(gone(order)) << books();
  ASSERT_TRUE(pump_holds_preset()) << "the disarm was taken after all\n" << books();
  station_.pump().refuse_presets(false);
  ASSERT_TRUE(station_.start());
  EXPECT_TRUE(wait_for([&] { return !pump_holds_preset(); }, 30s)) << "the gone sale's preset stays on the pump\n"
                                                                   << books();
  EXPECT_EQ(station_.pump().nozzle(1).total_volume, 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpPresetLeft, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PumpPresetLeftAtRestart, ::testing::Values("BlueSky", "Sanki", "Genuine"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::headless
